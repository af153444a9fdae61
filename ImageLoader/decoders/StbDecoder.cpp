#include "ImageLoader/decoders/StbDecoder.h"

#include "ImageLoader/decoders/DecodeLimits.h"
#include "ImageLoader/decoders/StbImage.h"
#include "ImageLoader/decoders/TargaLayout.h"

#include <algorithm>
#include <memory>
#include <string>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

CodecResult Fail(CodecStatus status, const std::string& reason) { return CodecResult::Failure(status, reason); }

// stb's R, G, B, A bytes into the bitmap's B, G, R, A pixels; the pixels
// the data does not reach transparent.
CodecResult Decode(const TTargaLayout& t, const std::uint8_t* data, std::size_t size, std::uint64_t present,
                   TBitmap32& bitmap) {
  int w = 0, h = 0;
  const auto segments = TargaSegments(t, data, size);
  std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> pixels(stb::LoadTargaRgba(segments, w, h), stb::Free);
  if (!pixels) return Fail(CodecStatus::Corrupt, std::string("Targa picture: ") + stb::Reason());
  if (!bitmap.SetSizeUninitialized(w, h)) return Fail(CodecStatus::OutOfMemory, "out of memory for a Targa picture");
  const std::uint8_t* p = pixels.get();
  TColor32* out = bitmap.Bits();
  const std::size_t n = bitmap.PixelCount();
  for (std::size_t i = 0; i < n; ++i, p += 4) out[i] = Color32(p[0], p[1], p[2], p[3]);
  if (present >= n) return {};
  // Pixel k of the data lies in stored row k / w, which stb turned upright.
  for (std::uint64_t k = present; k < n; ++k) {
    const std::uint64_t row = k / std::uint64_t(w);
    const std::uint64_t y = t.BottomUp ? std::uint64_t(h) - 1 - row : row;
    out[y * std::uint64_t(w) + k % std::uint64_t(w)] = 0;
  }
  return Fail(CodecStatus::Partial, "Targa picture: the data ends early; the rest is transparent");
}

}  // namespace

bool ReadTargaSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  TTargaLayout t;
  if (!ReadTargaLayout(data, size, t)) return false;
  width = t.Width;
  height = t.Height;
  return true;
}

CodecResult DecodeTarga(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, TBitmap32& bitmap) {
  bitmap.Delete();
  if (!data || size < 18) return Fail(CodecStatus::Corrupt, "Targa picture: the file is too short");
  TTargaLayout t;
  if (!ReadTargaLayout(data, size, t)) return Fail(CodecStatus::Corrupt, "Targa picture: unsupported or damaged header");
  if (CodecResult r = CheckPictureSize(t.Width, t.Height, maxPixels, "Targa"); !r) return r;
  const std::uint64_t pixels = std::uint64_t(t.Width) * std::uint64_t(t.Height);
  // Before anything is allocated: the file must hold data for a row at
  // least, or (run-length) for the fewest packets that cover the picture.
  const std::uint64_t least =
      t.RunLength ? (pixels + 127) / 128 * (1 + t.PixelBytes) : t.PixelBytes * std::uint64_t(t.Width);
  if (size < t.DataStart || size - t.DataStart < least)
    return Fail(CodecStatus::Corrupt, "Targa picture: the data ends early");
  const std::uint64_t present = TargaPixelsPresent(t, data, size);
  if (present == 0) return Fail(CodecStatus::Corrupt, "Targa picture: no readable picture data");
  const CodecResult r = Decode(t, data, size, present, bitmap);
  if (!r.Succeeded()) {
    bitmap.Delete();
    return r;
  }
  // Pixels stored right to left: stb reads every row left to right.
  if (t.RightToLeft)
    for (int y = 0; y < bitmap.Height(); ++y) std::reverse(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
  return r;
}

}  // namespace pack
