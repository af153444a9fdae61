#pragma once
// Decoding a picture held in memory by what its content is (PackFormat.h):
// camera RAW through the RAW plug-in (LibRaw), Targa and Photoshop through
// stb_image, JPEG 2000 through OpenJPEG, and the common formats through the
// codec layer. The file name serves only the Targa test.
//
// Status as the codec layer's: Ok or Partial (a damaged picture, whole in
// size) leave a picture in the bitmap; anything else leaves it empty with a
// reason for the event log.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/CodecResult.h"
#include "ImageLoader/raw/PackFormat.h"
#include "core/bitmap/Bitmap32.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace pack {

// Which readers a caller lets decode.
enum TPackReaders : unsigned {
  prCameraRaw = 1u << 0,
  prPhotoshop = 1u << 1,
  prJpeg2000 = 1u << 2,
  prTarga = 1u << 3,
  prCommon = 1u << 4,
  prAll = 0x1Fu,
};

struct TPackDecodeOptions {
  bool HalfSizeRaw = false;  // camera RAW at half size
  // JPEG 2000 at a lower resolution level: the largest reduction (a power
  // of two) not above Jpeg2000Scale that keeps at least the minimum size
  // (Jpeg2000Decoder.h). 1: whole.
  int Jpeg2000Scale = 1;
  int MinWidth = 0;
  int MinHeight = 0;
  std::int64_t MaxPixels = kMaxBitmapPixels;
  unsigned Readers = prAll;
};

struct TPackDecodeResult : codecs::CodecResult {
  TPackFormat Format = TPackFormat::Unknown;
  // A JPEG 2000 picture decoded reduced: the reduction, and the picture's
  // own size.
  int Scale = 1;
  int StoredWidth = 0;
  int StoredHeight = 0;

  TPackDecodeResult() = default;
  TPackDecodeResult(const codecs::CodecResult& r, TPackFormat f) : codecs::CodecResult(r), Format(f) {}
};

TPackDecodeResult DecodePackPicture(const std::uint8_t* data, std::size_t size, const QString& fileName,
                                    const TPackDecodeOptions& options, TBitmap32& bitmap);

// A picture known to be camera RAW, read where its bytes lie (the file is
// never in memory whole); answers as DecodePackPicture.
TPackDecodeResult DecodePackRaw(const codecs::ByteSource& source, const TPackDecodeOptions& options,
                                TBitmap32& bitmap);

}  // namespace pack
