/*
 * OS/2 pictures are recognised first and handed to their own reader. Anything else must start with
 * 'BM' and hold the 14-byte file header plus the smallest (12-byte) DIB header. DecodeBmp passes
 * the rest to DecodeDib, with the pixel offset made relative to the DIB header. ReadBmpInfo parses
 * only the headers to get the size.
 */
#include "ImageLoader/codecs/bmp/BmpInput.h"

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/bmp/DibDecoder.h"
#include "ImageLoader/codecs/bmp/Os2Bitmap.h"

namespace codecs {

namespace {
constexpr size_t kFileHeader = 14;
}

DecodeResult DecodeBmp(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  if (IsOs2Picture(data, size)) return DecodeOs2Picture(data, size, bitmap, options);
  if (!data || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') {
    bitmap.Delete();
    DecodeResult r = CodecResult::Failure(CodecStatus::Corrupt, "BMP: file header missing");
    r.info.format = ImageFormat::Bmp;
    return r;
  }
  // The pixel offset of the file header counts from the file's start; a
  // value pointing into the headers is ignored (the pixels then follow the
  // palette).
  const uint32_t offBits = GetLE32(data + 10);
  // Example: offBits 54 becomes 40, just past a 40-byte info header; 14 or less becomes 0, which
  // DecodeDib treats as "after the palette".
  const size_t pixelOffset = offBits > kFileHeader ? offBits - kFileHeader : 0;
  return DecodeDib(data + kFileHeader, size - kFileHeader, pixelOffset, false, bitmap, options);
}

CodecResult ReadBmpInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Bmp, 0, 0};
  // Room for the file header and a version 5 header; a shorter file reads fewer bytes, counted in
  // `got`.
  uint8_t head[kFileHeader + 124] = {};
  const size_t got = source.ReadAt(0, head, sizeof head);
  if (IsOs2Picture(head, got)) return ReadOs2PictureInfo(source, info);
  if (got < kFileHeader + 12 || head[0] != 'B' || head[1] != 'M')
    return CodecResult::Failure(CodecStatus::Corrupt, "BMP: file header missing");
  DibHeader h;
  if (CodecResult r = ParseDibHeader(head + kFileHeader, got - kFileHeader, false, h); !r) return r;
  if (h.width > INT32_MAX || h.height > INT32_MAX) return CodecResult::Failure(CodecStatus::TooLarge, "BMP: too large");
  info.width = int(h.width);
  info.height = int(h.height);
  return {};
}

}  // namespace codecs
