#pragma once
// PNG decoding through libpng, straight into TBitmap32 rows.
//
// Every colour type and bit depth is decoded: palettes and greys expanded,
// tRNS turned into alpha, 16-bit samples scaled to 8 bits. Gamma and colour
// chunks are not applied: the stored values are the pixels, as in other
// batch converters, so a photo passes through unchanged. The iCCP profile
// comes back in the result, as ColorProfile.h settles it.
//
// Damaged data is read as far as it goes, with a warning (status Partial):
// a bad CRC in the image data (the data is used) or in an ancillary chunk
// (the chunk is left out), a bad checksum at the end of the image data.
// When a picture breaks off (a file cut short) after at least one row, the
// rows decoded are kept and the rest is transparent; an interlaced picture
// broken off after its first pass keeps the passes read, coarser. A damaged
// header or palette, or a picture broken off before any row, fails and the
// bitmap is left empty.
//
// Memory: no chunk may claim more than the file holds (libpng stops where
// such a chunk starts), the ancillary chunks not used here are skipped
// unread, and a chunk's decompressed data is bounded by the largest ICC
// profile taken.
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
