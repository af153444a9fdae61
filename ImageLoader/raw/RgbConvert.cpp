/*
 * Copies packed RGB buffers into a bitmap, placing each pixel by the orientation; both entry
 * points share one template, differing only in stride and channel reader.
 */
#include "ImageLoader/raw/RgbConvert.h"

namespace {

// Where buffer pixel (x, y) of a W x H buffer lands in the bitmap.
template <typename PixelFn>
bool Convert(TBitmap32& bitmap, const std::uint8_t* buffer, std::size_t size, int orientation, int w, int h,
             std::size_t bytesPerPixel, PixelFn pixel) {
  // Dividing avoids overflow: 100 bytes at 3 a pixel and width 10 allow 3 rows.
  if (!buffer || !BitmapSizeAllowed(w, h) || size / bytesPerPixel / std::size_t(w) < std::size_t(h)) {
    bitmap.Delete();
    return false;
  }
  const bool quarter = orientation == 6 || orientation == 8;
  // Quarter turns swap the sides: a 4 x 2 buffer fills a 2 x 4 bitmap.
  if (!bitmap.SetSizeUninitialized(quarter ? h : w, quarter ? w : h)) return false;
  const int bw = bitmap.Width();
  TColor32* out = bitmap.Bits();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = buffer + std::size_t(y) * std::size_t(w) * bytesPerPixel;
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (orientation) {
        case 3: dx = w - 1 - x, dy = h - 1 - y; break;
        // Pixel (0, 0) of a 4 x 2 buffer lands at (1, 0), the top-right corner.
        case 6: dx = h - 1 - y, dy = x; break;
        case 8: dx = y, dy = w - 1 - x; break;
        default: break;
      }
      out[std::size_t(dy) * std::size_t(bw) + std::size_t(dx)] = pixel(row + std::size_t(x) * bytesPerPixel);
    }
  }
  return true;
}

}  // namespace

TColor32 RgbToColor32(const std::uint8_t* p) { return Color32(p[0], p[1], p[2]); }

// Bytes 1, 3 and 5 are the high bytes of the little-endian channels.
TColor32 Rgb16ToColor32(const std::uint8_t* p) { return Color32(p[1], p[3], p[5]); }

bool ConvertRgb8(TBitmap32& Bitmap, const std::uint8_t* Buffer, std::size_t Size, int Orientation, int Width,
                 int Height) {
  return Convert(Bitmap, Buffer, Size, Orientation, Width, Height, 3, RgbToColor32);
}

bool ConvertRgb16(TBitmap32& Bitmap, const std::uint8_t* Buffer, std::size_t Size, int Orientation, int Width,
                  int Height) {
  return Convert(Bitmap, Buffer, Size, Orientation, Width, Height, 6, Rgb16ToColor32);
}
