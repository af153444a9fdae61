#pragma once
// TIFF decoding through libtiff: the first directory (page).
//
// Grey (1 to 32 bits, integer or floating point), RGB, CMYK, CIE L*a*b* (8
// and 16 bits) and palette pictures of more than 8 bits, their samples
// interleaved or in separate planes, in strips or tiles and with any
// compression, are read by our own path (TiffSamples.h says how samples
// become pixels), keeping unassociated alpha exactly; CMYK through the
// file's ICC profile when it has one, L*a*b* with its white point adapted.
// Every other variant (palette pictures of up to 8 bits, YCbCr, old-style
// JPEG, ...) goes through libtiff's RGBA reader. Associated
// (premultiplied) alpha is turned into TBitmap32's straight alpha. The
// Orientation tag is not applied: rows come out as stored, and the caller
// turns the picture by the EXIF orientation as for every other format. The
// ICC profile (tag 34675) comes back in the result as ColorProfile.h settles
// it; a CMYK or L*a*b* picture's is used up by its conversion.
//
// Group 3 faxes written without end-of-line codes are read as their runs
// are (TiffFax.h); YCbCr in planes with subsampled chroma by our own
// reader too (TiffYCbCrPlanes.h).
//
// Damaged data is read on past, as libtiff's own tools read it with
// stop-on-error off, and reported (status Partial, the first error in the
// reason): in our path the rows, strips or tiles that cannot be read are
// transparent, bar the fax row in which the data breaks off, kept as the
// fax decoder filled it; libtiff's RGBA reader keeps whatever it decoded
// of a damaged strip (a fax whose last line is cut short). A file of which
// nothing can be read fails, and the bitmap is left empty.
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
