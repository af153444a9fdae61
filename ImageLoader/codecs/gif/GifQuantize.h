#pragma once
// Reducing a 32-bit picture to a palette of at most 256 colours for GIF.
//
// A picture with few enough colours keeps them exactly. Otherwise the palette
// comes from a median cut over a 5-bit-per-channel histogram, refined by two
// rounds of k-means, and pixels are matched to it (optionally with
// Floyd-Steinberg error diffusion, in serpentine order). GIF knows no partial
// transparency: pixels with alpha below kGifOpaqueAlpha all take one reserved
// transparent entry, every other pixel is opaque and matched on its colour
// alone. A picture with no pixel below it gets no transparent entry.
#include <cstdint>
#include <vector>

#include "core/bitmap/Bitmap32.h"

namespace codecs {

// The lowest alpha that stays opaque in a GIF: a soft edge is cut at half, as
// common tools do, rather than every faint pixel becoming solid.
inline constexpr uint32_t kGifOpaqueAlpha = 128;

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;    // one index per pixel, rows top-down
  std::vector<uint32_t> palette;  // 0x00RRGGBB; at least 2 entries, at most 256
  int transparentIndex = -1;      // -1: no pixel is transparent
};

IndexedImage QuantizeBitmap(const TBitmap32& bitmap, bool dither);

}  // namespace codecs
