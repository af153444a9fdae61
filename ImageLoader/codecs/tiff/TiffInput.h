#pragma once
// TIFF decoding through libtiff: the first directory (page).
//
// 8- and 16-bit greyscale and RGB pictures, their samples interleaved or in
// separate planes, in strips or tiles and with any compression, are read
// directly, keeping unassociated alpha exactly (16-bit samples are rounded to
// 8 bits). Every other variant (palette, 1 to 4 bits, YCbCr, CMYK, ...) goes
// through libtiff's RGBA reader. Associated (premultiplied) alpha is turned
// into TBitmap32's straight alpha. The Orientation tag is not applied: rows
// come out as stored, and the caller turns the picture by the EXIF
// orientation as for every other format.
//
// Damaged data: in the direct path, rows, strips or tiles that cannot be
// read are transparent and the rest is kept (status Partial) as long as
// something could be read; in libtiff's RGBA path any damage fails the
// decode. On failure the bitmap is left empty.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

DecodeResult DecodeTiff(const uint8_t* data, size_t size, TBitmap32& bitmap,
                        const DecodeOptions& options = {});

// Size from the first directory; reads only what the directory needs.
CodecResult ReadTiffInfo(const ByteSource& source, ImageInfo& info);

}  // namespace codecs
