#pragma once
// PNG decoding through libpng, straight into TBitmap32 rows.
//
// Every colour type and bit depth is decoded: palettes and greys expanded,
// tRNS turned into alpha, 16-bit samples scaled to 8 bits. Gamma and colour
// chunks are not applied: the stored values are the pixels, as in other
// batch converters, so a photo passes through unchanged. The iCCP profile
// comes back in the result, as ColorProfile.h settles it.
//
// Damaged data: when a non-interlaced picture breaks off (truncated file,
// bad checksum in the image data) after at least one row, the rows decoded
// are kept and the rest is transparent (status Partial). Otherwise, and for
// interlaced pictures, a damaged file fails and the bitmap is left empty.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

DecodeResult DecodePng(const uint8_t* data, size_t size, TBitmap32& bitmap,
                       const DecodeOptions& options = {});

// Size from the IHDR chunk.
CodecResult ReadPngInfo(const ByteSource& source, ImageInfo& info);

}  // namespace codecs
