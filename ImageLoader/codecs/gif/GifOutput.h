#pragma once
// GIF writing through giflib: one frame, GIF89a, with a palette from
// GifQuantize.h. Pixels with alpha below 128 become the transparent entry,
// marked in a graphic control extension; the others are written opaque.
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

struct GifEncodeOptions {
  // Error diffusion when the picture has more colours than a palette holds:
  // smooth gradients instead of bands.
  bool dither = true;
};

CodecResult EncodeGif(const TBitmap32& bitmap, const GifEncodeOptions& options,
                      std::vector<uint8_t>& out);

}  // namespace codecs
