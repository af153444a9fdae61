#pragma once
// BMP writing: 24-bit when the picture is opaque (readable everywhere), and
// 32-bit with an alpha mask (BITMAPV5HEADER, bit fields) when any pixel is
// not, so transparency survives in readers that honour it and the colours
// stay right in those that do not. Rows bottom-up, 96 dpi.
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

CodecResult EncodeBmp(const TBitmap32& bitmap, std::vector<uint8_t>& out);

}  // namespace codecs
