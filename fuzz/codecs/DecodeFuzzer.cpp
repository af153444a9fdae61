// One libFuzzer harness per decoder: CODEC_FUZZ_FORMAT picks the format.
// Each input is decoded as that format and its header read; a JPEG is also
// decoded at the reduced scale its last byte picks. The pixel cap is lowered
// so that a lying header costs little memory.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/bmp/BmpInput.h"
#include "ImageLoader/codecs/gif/GifInput.h"
#include "ImageLoader/codecs/ico/IcoInput.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/codecs/png/PngInput.h"
#include "ImageLoader/codecs/tiff/TiffInput.h"

using namespace codecs;

namespace {

// libpng rejects a chunk whose checksum does not match, so nearly every
// mutation would die there; the harness repairs the checksums first so the
// mutations reach the decoder.
std::vector<uint8_t> WithPngChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> v(data, data + size);
  size_t pos = 8;
  while (pos + 12 <= v.size()) {
    const uint32_t len = uint32_t(v[pos]) << 24 | uint32_t(v[pos + 1]) << 16 | uint32_t(v[pos + 2]) << 8 | v[pos + 3];
    if (len > v.size() - pos - 12) break;
    const uint32_t crc = uint32_t(crc32(0, v.data() + pos + 4, 4 + len));
    uint8_t* c = v.data() + pos + 8 + len;
    c[0] = uint8_t(crc >> 24);
    c[1] = uint8_t(crc >> 16);
    c[2] = uint8_t(crc >> 8);
    c[3] = uint8_t(crc);
    pos += 12 + len;
  }
  return v;
}

void Verify(const DecodeResult& r, const TBitmap32& bmp) {
  // A decoder's answer and its bitmap must agree.
  if (r.Succeeded() == bmp.Empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeOptions opt;
  opt.maxPixels = 1 << 22;
  TBitmap32 bmp;
  MemorySource src(data, size);
  ImageInfo info;
#if CODEC_FUZZ_FORMAT == 1
  Verify(DecodeJpeg(data, size, bmp, opt), bmp);
  if (size > 0) {
    opt.scaleDenominator = 1 << (data[size - 1] & 3);
    Verify(DecodeJpeg(data, size, bmp, opt), bmp);
  }
  (void)ReadJpegInfo(src, info);
#elif CODEC_FUZZ_FORMAT == 2
  Verify(DecodePng(data, size, bmp, opt), bmp);
  const std::vector<uint8_t> fixed = WithPngChecksums(data, size);
  Verify(DecodePng(fixed.data(), fixed.size(), bmp, opt), bmp);
  (void)ReadPngInfo(src, info);
#elif CODEC_FUZZ_FORMAT == 3
  Verify(DecodeGif(data, size, bmp, opt), bmp);
  (void)ReadGifInfo(src, info);
#elif CODEC_FUZZ_FORMAT == 4
  Verify(DecodeTiff(data, size, bmp, opt), bmp);
  (void)ReadTiffInfo(src, info);
#elif CODEC_FUZZ_FORMAT == 5
  Verify(DecodeBmp(data, size, bmp, opt), bmp);
  (void)ReadBmpInfo(src, info);
#elif CODEC_FUZZ_FORMAT == 6
  Verify(DecodeIco(data, size, bmp, opt), bmp);
  (void)ReadIcoInfo(src, info);
#else
#error "CODEC_FUZZ_FORMAT must name a format"
#endif
  return 0;
}
