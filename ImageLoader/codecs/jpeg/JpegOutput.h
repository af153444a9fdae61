#pragma once
// JPEG encoding through libjpeg-turbo, reading the TBitmap32 rows in place.
//
// Alpha is not stored: the colour bytes are encoded as they are. Chroma is
// subsampled 4:2:0 below quality 90 and kept whole (4:4:4) from 90 up, as
// image editors do for their high settings; Huffman tables are optimised for
// every picture (smaller files, same pixels). A JFIF header is written unless
// turned off, followed by the caller's marker segments in the given order
// (the EXIF and XMP blocks of the metadata writer) and the ICC profile
// (APP2 "ICC_PROFILE" segments, as many as it takes).
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

enum class ChromaSubsampling : uint8_t { Auto, S420, S422, S444 };

// One marker segment to write after SOI (and the JFIF segment): `marker` is
// 0xE0..0xEF (APPn) or 0xFE (comment); `data` is the payload without the
// length field, at most 65533 bytes.
struct JpegMarker {
  uint8_t marker = 0xE1;
  std::vector<uint8_t> data;
};

struct JpegEncodeOptions {
  int quality = 92;  // clamped to kQualityMin..kQualityMax (QualityRange.h)
  ChromaSubsampling subsampling = ChromaSubsampling::Auto;
  bool optimizeCoding = true;
  bool writeJfif = true;
  std::vector<JpegMarker> markers;
  // The ICC profile of the pixels, written as it is; empty for none. One
  // over kMaxIccProfileBytes (ColorProfile.h) is left out.
  std::vector<uint8_t> iccProfile;
};

// Where, in the file EncodeJpeg writes, the payload of the first of
// options.markers begins: after SOI, the JFIF segment when written, and the
// segment's marker and length.
inline int64_t JpegFirstMarkerPayloadOffset(const JpegEncodeOptions& options) {
  return 2 + (options.writeJfif ? 18 : 0) + 4;
}

// Largest side a JPEG can hold.
constexpr int kMaxJpegSide = 65500;

CodecResult EncodeJpeg(const TBitmap32& bitmap, const JpegEncodeOptions& options,
                       std::vector<uint8_t>& out);

}  // namespace codecs
