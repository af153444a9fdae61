/*
 * ApplyBorder builds a new canvas that is the picture's size plus the four border widths. It fills
 * the border with the border colour, copies in whatever part of the picture falls inside the
 * canvas, and flattens that part over the same colour. Finally it moves the canvas into the bitmap
 * and puts back the bitmap's own drawing properties.
 */
#include "engine/effects/Border.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/bitmap/Color32.h"
#include "engine/effects/Effects.h"
#include "engine/effects/Flatten.h"

void ApplyBorder(TBitmap32& bitmap, const TBorderInfo& border) {
  // The sizes are summed in 64 bits so that large or negative widths cannot overflow. For example,
  // a 100-pixel picture with Left -30 and Right 10 gives a width of 80.
  const int64_t width = int64_t(border.Left) + bitmap.Width() + border.Right;
  const int64_t height = int64_t(border.Top) + bitmap.Height() + border.Bottom;
  // Results that are zero, negative or over the cap throw before the bitmap is touched.
  if (!BitmapSizeAllowed(width, height))
    throw EEffectError(QStringLiteral("A border of %1, %2, %3, %4 pixels gives a picture of %5 x %6 pixels")
                           .arg(border.Left)
                           .arg(border.Top)
                           .arg(border.Right)
                           .arg(border.Bottom)
                           .arg(width)
                           .arg(height));
  TBitmap32 canvas;
  // The size already passed the check, so a failure here can only mean memory ran out.
  if (!canvas.SetSizeUninitialized(int(width), int(height))) throw std::bad_alloc();
  const TColor32 colour = WinColorToColor32(border.Color);

  // One pass over the canvas: border colour, or the picture blended by its
  // alpha over that colour. Negative widths cut the picture.
  const int64_t left = border.Left, top = border.Top;
  // [x0, x1) are the canvas columns the picture covers. In the example above, x0 = 0 and x1 =
  // min(80, 70) = 70, and copying starts at picture column 30.
  const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(width, left + bitmap.Width());
  const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(height, top + bitmap.Height());
  for (int64_t y = 0; y < height; ++y) {
    TColor32* row = canvas.ScanLine(int(y));
    // Rows outside the picture, and rows of a picture cut away entirely from the sides, are filled
    // with the border colour.
    if (y < y0 || y >= y1 || x0 >= x1) {
      std::fill(row, row + width, colour);
      continue;
    }
    std::fill(row, row + x0, colour);
    std::fill(row + x1, row + width, colour);
    const size_t n = size_t(x1 - x0);
    std::memcpy(row + x0, bitmap.PixelPtr(int(x0 - left), int(y - top)), n * sizeof(TColor32));
    FlattenPixels(row + x0, n, colour, TDrawMode::dmBlend, 255);
  }

  // The picture takes the canvas's size and pixels, not its properties.
  const TDrawMode drawMode = bitmap.DrawMode;
  const uint8_t masterAlpha = bitmap.MasterAlpha;
  const TCombineMode combineMode = bitmap.CombineMode;
  const TResampler resampler = bitmap.Resampler;
  // The move releases the old pixels and replaces the bitmap's properties, which is why they are
  // saved first.
  bitmap = std::move(canvas);
  bitmap.DrawMode = drawMode;
  bitmap.MasterAlpha = masterAlpha;
  bitmap.CombineMode = combineMode;
  bitmap.Resampler = resampler;
}
