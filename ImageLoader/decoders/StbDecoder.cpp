#include "ImageLoader/decoders/StbDecoder.h"

#include "ImageLoader/decoders/DecodeLimits.h"
#include "ImageLoader/decoders/StbImage.h"

#include <algorithm>
#include <memory>
#include <string>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

CodecResult Fail(CodecStatus status, const std::string& reason) { return CodecResult::Failure(status, reason); }

// stb's R, G, B, A bytes into the bitmap's B, G, R, A pixels.
CodecResult Decode(const std::uint8_t* data, std::size_t size, TBitmap32& bitmap, bool partial) {
  int w = 0, h = 0;
  std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> pixels(stb::LoadTargaRgba(data, size, w, h), stb::Free);
  if (!pixels) return Fail(CodecStatus::Corrupt, std::string("Targa picture: ") + stb::Reason());
  if (!bitmap.SetSizeUninitialized(w, h)) return Fail(CodecStatus::OutOfMemory, "out of memory for a Targa picture");
  const std::uint8_t* p = pixels.get();
  TColor32* out = bitmap.Bits();
  for (std::size_t i = 0, n = bitmap.PixelCount(); i < n; ++i, p += 4) out[i] = Color32(p[0], p[1], p[2], p[3]);
  if (partial) return Fail(CodecStatus::Partial, "Targa picture: the data ends early");
  return {};
}

}  // namespace

bool ReadTargaSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (size < 18 || !stb::TargaInfo(data, size, width, height)) return false;
  return true;
}

CodecResult DecodeTarga(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, TBitmap32& bitmap) {
  bitmap.Delete();
  if (!data || size < 18) return Fail(CodecStatus::Corrupt, "Targa picture: the file is too short");
  int w = 0, h = 0;
  if (!stb::TargaInfo(data, size, w, h))
    return Fail(CodecStatus::Corrupt, "Targa picture: unsupported or damaged header");
  if (CodecResult r = CheckPictureSize(w, h, maxPixels, "Targa"); !r) return r;
  const int type = data[2];
  const bool indexed = data[1] == 1;
  const std::uint64_t paletteBytes = indexed ? std::uint64_t(Le16(data + 5)) * ((data[7] + 7u) / 8u) : 0;
  const std::uint64_t header = 18u + data[0] + paletteBytes;
  const std::uint64_t pixelBytes = (data[16] + 7u) / 8u;
  const std::uint64_t pixels = std::uint64_t(w) * std::uint64_t(h);
  bool partial = false;
  if (type >= 9) {
    // Every run or packet covers at most 128 pixels.
    if (size < header + (pixels + 127) / 128 * (1 + pixelBytes))
      return Fail(CodecStatus::Corrupt, "Targa picture: the data ends early");
  } else {
    if (size < header + pixelBytes * std::uint64_t(w))
      return Fail(CodecStatus::Corrupt, "Targa picture: the data ends early");
    partial = size < header + pixelBytes * pixels;
  }
  const CodecResult r = Decode(data, size, bitmap, partial);
  if (!r.Succeeded()) {
    bitmap.Delete();
    return r;
  }
  // Pixels stored right to left (image descriptor bit 4): stb reads every
  // row left to right.
  if (data[17] & 0x10)
    for (int y = 0; y < bitmap.Height(); ++y) std::reverse(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
  return r;
}

}  // namespace pack
