#include "engine/effects/Border.h"

#include <utility>

#include "engine/bitmap/Blend.h"
#include "engine/bitmap/Color32.h"
#include "engine/effects/Effects.h"

void ApplyBorder(TBitmap32& bitmap, const TBorderInfo& border) {
  const int64_t width = int64_t(border.Left) + bitmap.Width() + border.Right;
  const int64_t height = int64_t(border.Top) + bitmap.Height() + border.Bottom;
  if (!BitmapSizeAllowed(width, height))
    throw EEffectError(QStringLiteral("A border of %1, %2, %3, %4 pixels gives a picture of %5 x %6 pixels")
                           .arg(border.Left)
                           .arg(border.Top)
                           .arg(border.Right)
                           .arg(border.Bottom)
                           .arg(width)
                           .arg(height));
  TBitmap32 canvas;
  if (!canvas.SetSizeUninitialized(int(width), int(height))) throw std::bad_alloc();
  canvas.Clear(WinColorToColor32(border.Color));
  // The canvas is opaque, so blending by the picture's alpha alone is right.
  BlockTransfer(canvas, border.Left, border.Top, canvas.BoundsRect(), bitmap, bitmap.BoundsRect(),
                TDrawMode::dmBlend, TCombineMode::cmBlend, 255);

  // The picture takes the canvas's size and pixels, not its properties.
  const TDrawMode drawMode = bitmap.DrawMode;
  const uint8_t masterAlpha = bitmap.MasterAlpha;
  const TCombineMode combineMode = bitmap.CombineMode;
  TResampler resampler = bitmap.Resampler;
  bitmap = std::move(canvas);
  bitmap.DrawMode = drawMode;
  bitmap.MasterAlpha = masterAlpha;
  bitmap.CombineMode = combineMode;
  bitmap.Resampler = std::move(resampler);
}
