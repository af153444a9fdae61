#pragma once
// Reducing a 32-bit picture to a palette of at most 256 colours for GIF.
//
// A picture with few enough colours keeps them exactly. Otherwise the palette
// comes from a median cut over a 5-bit-per-channel histogram, refined by two
// rounds of k-means, and pixels are matched to it (optionally with
// Floyd-Steinberg error diffusion, in serpentine order). Pixels with alpha 0
// all take one reserved transparent entry; every other pixel is matched on
// its colour alone.
#include <cstdint>
#include <vector>

#include "engine/bitmap/Bitmap32.h"

namespace codecs {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;    // one index per pixel, rows top-down
  std::vector<uint32_t> palette;  // 0x00RRGGBB; at least 2 entries, at most 256
  int transparentIndex = -1;      // -1: no pixel is transparent
};

IndexedImage QuantizeBitmap(const TBitmap32& bitmap, bool dither);

}  // namespace codecs
