#pragma once
// BMP files: our own reader (DibDecoder.h says which variants and how damage
// is handled), and OS/2's bitmap arrays, icons and pointers (Os2Bitmap.h).
// On failure the bitmap is left empty.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

DecodeResult DecodeBmp(const uint8_t* data, size_t size, TBitmap32& bitmap,
                       const DecodeOptions& options = {});

CodecResult ReadBmpInfo(const ByteSource& source, ImageInfo& info);

}  // namespace codecs
