#pragma once
// PNG encoding through libpng: 8-bit RGBA, or RGB when every pixel is opaque;
// with the pixels' ICC profile (iCCP) when given one. libpng checks the
// profile first: one it finds unsound (not RGB, a length that disagrees
// with its header) is left out, and the picture written all the same.
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

struct PngEncodeOptions {
  int compressionLevel = 6;  // zlib 0..9
  // The ICC profile of the pixels; empty for none.
  std::vector<uint8_t> iccProfile;
};

CodecResult EncodePng(const TBitmap32& bitmap, const PngEncodeOptions& options,
                      std::vector<uint8_t>& out);

}  // namespace codecs
