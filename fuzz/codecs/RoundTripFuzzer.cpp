// Any input through the format dispatch; a small picture that decodes is then
// written in every output format and read back, which must succeed with the
// same size (and, for the lossless formats, the same pixels).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ImageLoader/codecs/Codec.h"

using namespace codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeOptions opt;
  opt.maxPixels = 1 << 22;
  TBitmap32 bmp;
  const DecodeResult r = DecodeImage(data, size, bmp, opt);
  MemorySource src(data, size);
  ImageInfo info;
  (void)ReadImageInfo(src, info);
  if (!r.Succeeded() || bmp.PixelCount() > (1u << 14)) return 0;

  EncodeOptions enc;
  enc.jpeg.quality = size > 0 ? 1 + data[0] % 100 : 90;
  enc.gif.dither = size > 1 && (data[1] & 1);
  for (ImageFormat f : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::Tiff, ImageFormat::Bmp}) {
    std::vector<uint8_t> out;
    if (!EncodeImage(f, bmp, enc, out).Succeeded()) __builtin_trap();
    TBitmap32 back;
    const DecodeResult again = DecodeImage(out.data(), out.size(), back, opt);
    if (again.status != CodecStatus::Ok || back.Width() != bmp.Width() || back.Height() != bmp.Height())
      __builtin_trap();
    const bool lossless = f == ImageFormat::Png || f == ImageFormat::Tiff || f == ImageFormat::Bmp;
    // A 32-bit BMP whose alpha is 0 everywhere reads as opaque (writers that
    // leave the byte unused mean that); only then may the pixels differ.
    TColor32 anyAlpha = 0;
    for (size_t i = 0; i < bmp.PixelCount(); ++i) anyAlpha |= bmp.Bits()[i];
    const bool allTransparent = (anyAlpha >> 24) == 0;
    if (lossless && !(f == ImageFormat::Bmp && allTransparent)) {
      // Fully transparent pixels keep their colour in these formats too.
      if (std::memcmp(back.Bits(), bmp.Bits(), bmp.ByteCount()) != 0) __builtin_trap();
    }
  }
  return 0;
}
