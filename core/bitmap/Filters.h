#pragma once
// Colour filters over whole bitmaps. dst takes src's size; dst may be src
// itself (the filters then work in place). False, leaving dst empty, when
// memory runs out.
#include <cstdint>

#include "core/bitmap/Bitmap32.h"

// Luminance of a pixel: (61 x red + 174 x green + 21 x blue) div 256.
inline constexpr uint8_t Intensity(TColor32 c) {
  return uint8_t((61 * ((c >> 16) & 0xFF) + 174 * ((c >> 8) & 0xFF) + 21 * (c & 0xFF)) >> 8);
}

// Red, green and blue each become 255 minus themselves; alpha is kept.
bool InvertRGB(TBitmap32& dst, const TBitmap32& src);

// Red, green and blue each become the pixel's Intensity; alpha is kept with
// preserveAlpha, else set to 255.
bool ColorToGrayscale(TBitmap32& dst, const TBitmap32& src, bool preserveAlpha = false);
