#pragma once
// TIFF writing through libtiff: 8-bit RGB, or RGBA with unassociated alpha
// (TBitmap32's own straight alpha) when any pixel is not opaque; LZW with
// the horizontal predictor by default (read by every TIFF reader), 96 dpi.
//
// Metadata, in either of two forms:
// - tags for the picture's directory (IFD0) and for EXIF and GPS
//   sub-directories, given as (tag, type, count, value bytes) and set
//   through libtiff, which converts them to its own types for the fields it
//   knows (rationals pass through a float); a tag libtiff does not know is
//   written as given, one whose type or count libtiff cannot take is skipped;
// - a ready TIFF structure (exifBlock: our own EXIF writer's, with its
//   sub-directories and values), written byte for byte: it becomes the start
//   of the file, at the offsets it was built for, and its IFD0 entries join
//   the picture's directory. The file takes its byte order.
// Either way, tags that describe the picture's own samples and layout (size,
// samples, compression, strips, colourimetry of the samples, the ICC
// profile, sub-directory pointers, ...) are the encoder's and skipped when
// given. The ICC profile of the pixels is given on its own (iccProfile).
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

// One directory entry. `type` is the TIFF field type (1 BYTE, 2 ASCII,
// 3 SHORT, 4 LONG, 5 RATIONAL, 6 SBYTE, 7 UNDEFINED, 8 SSHORT, 9 SLONG,
// 10 SRATIONAL, 11 FLOAT, 12 DOUBLE); `count` the number of values (for
// ASCII the bytes including the final zero); `value` the values in host byte
// order (a rational is two 32-bit numbers, numerator first).
struct TiffTag {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;
};

enum class TiffCompression : uint8_t { Lzw, Deflate, None };

struct TiffEncodeOptions {
  TiffCompression compression = TiffCompression::Lzw;
  std::vector<TiffTag> ifd0;
  std::vector<TiffTag> exif;  // written as the EXIF sub-directory when not empty
  std::vector<TiffTag> gps;   // written as the GPS sub-directory when not empty
  // A TIFF structure ("II*\0" or "MM\0*", IFD0 at its offset 4, entries
  // pointing within it); empty for none. A structure that does not read as
  // one fails the encode with InvalidArgument.
  std::vector<uint8_t> exifBlock;
  // The ICC profile of the pixels (tag 34675), written as it is; empty for
  // none. One over kMaxIccProfileBytes (ColorProfile.h) is left out.
  std::vector<uint8_t> iccProfile;
};

CodecResult EncodeTiff(const TBitmap32& bitmap, const TiffEncodeOptions& options,
                       std::vector<uint8_t>& out);

}  // namespace codecs
