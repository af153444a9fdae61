// One libFuzzer harness per reader of the image pack: RAW_FUZZ_FORMAT picks
// Targa (1), Photoshop (2), JPEG 2000 (3) or camera RAW (4). Each input is
// decoded as that format; RAW inputs are also identified, told apart from
// TIFF pictures and decoded at the size their last byte picks, as JPEG 2000
// inputs at the level it picks. The pixel
// cap is lowered so that a lying header costs little memory.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/decoders/PhotoshopDecoder.h"
#include "ImageLoader/decoders/StbDecoder.h"
#include "ImageLoader/formats/TiffRawSigns.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackFormat.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::int64_t kFuzzPixels = std::int64_t(1) << 22;

void Verify(const codecs::CodecResult& r, const TBitmap32& b) {
  // A decoder's answer and its bitmap must agree, and the cap must hold.
  if (r.Succeeded() == b.Empty()) __builtin_trap();
  if (std::int64_t(b.Width()) * b.Height() > kFuzzPixels) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap32 b;
  int w = 0, h = 0;
#if RAW_FUZZ_FORMAT == 1
  pack::ReadTargaSize(data, size, w, h);
  Verify(pack::DecodeTarga(data, size, kFuzzPixels, b), b);
#elif RAW_FUZZ_FORMAT == 2
  pack::ReadPhotoshopSize(data, size, w, h);
  Verify(pack::DecodePhotoshop(data, size, kFuzzPixels, b), b);
#elif RAW_FUZZ_FORMAT == 3
  pack::ReadJpeg2000Size(data, size, w, h);
  // Whole, or as many levels down as the last byte says.
  pack::TJpeg2000Request request;
  request.MaxPixels = kFuzzPixels;
  request.MaxScale = size > 0 ? 1 << (data[size - 1] & 3) : 1;
  Verify(pack::DecodeJpeg2000(data, size, request, b), b);
#elif RAW_FUZZ_FORMAT == 4
  const codecs::MemorySource source(data, size);
  (void)ReadTiffRawSigns(source);
  (void)pack::DetectPackFormat(source, {});
  pack::TRawIdentity id;
  (void)pack::IdentifyRawSource(source, id);
  pack::TRawDecodeOptions options;
  options.MaxPixels = kFuzzPixels;
  options.HalfSize = size > 0 && (data[size - 1] & 1);
  // The batch's decode reads the file where it lies; the buffer form is
  // LibRaw's own input.
  if (size > 0 && (data[size - 1] & 4)) Verify(pack::DecodeRawSource(source, options, b), b);
  else Verify(pack::DecodeRawBuffer(data, size, options, b), b);
  if (size > 0 && (data[size - 1] & 2)) Verify(pack::DecodeRawThumbnail(data, size, kFuzzPixels, b), b);
#else
#error "RAW_FUZZ_FORMAT must be 1 to 4"
#endif
  (void)w;
  (void)h;
  return 0;
}
