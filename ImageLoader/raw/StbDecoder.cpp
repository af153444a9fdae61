#include "ImageLoader/raw/StbDecoder.h"

#include "ImageLoader/raw/DecodeLimits.h"
#include "ImageLoader/raw/StbImage.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

CodecResult Fail(CodecStatus status, const std::string& reason) { return CodecResult::Failure(status, reason); }

// A Photoshop composite with transparency stores each colour blended over
// white; this gives the colour back (clamped: a pixel no white matte
// explains comes out black rather than wrapped).
std::uint8_t Unmatte(std::uint8_t colour, std::uint8_t alpha) {
  const int v = 255 - ((255 - colour) * 255 + alpha / 2) / alpha;
  return std::uint8_t(std::clamp(v, 0, 255));
}

// The Photoshop document's layer count, when the file holds its layer
// information; nothing otherwise (no layer section, or the 16-bit form that
// keeps it elsewhere).
std::optional<int> PhotoshopLayerCount(const std::uint8_t* data, std::size_t size, std::uint64_t layerSection) {
  if (size < layerSection + 10 || Be32(data + layerSection) < 6 || Be32(data + layerSection + 4) < 2) return {};
  return int(std::int16_t(Be16(data + layerSection + 8)));
}

// False when the file's version information says its merged picture is not
// real: saved without "maximize compatibility", the file keeps the picture
// in its layers only and the merged one is blank.
bool PhotoshopHasMergedPicture(const std::uint8_t* data, std::size_t size, std::uint64_t resources) {
  const std::uint64_t end = std::min<std::uint64_t>(size, resources + 4 + Be32(data + resources));
  std::uint64_t at = resources + 4;
  while (at + 7 <= end && Be32(data + at) == 0x3842494Du) {  // "8BIM"
    const int id = Be16(data + at + 4);
    const std::uint64_t name = 1u + data[at + 6];
    at += 6 + name + (name & 1);
    if (at + 4 > end) break;
    const std::uint64_t length = Be32(data + at);
    at += 4;
    if (id == 0x0421 && length >= 5 && at + 5 <= end) return data[at + 4] != 0;
    at += length + (length & 1);
  }
  return true;
}

enum class TExtraChannel { Alpha, MattedAlpha, Ignored };

// stb's R, G, B, A bytes into the bitmap's B, G, R, A pixels.
CodecResult Decode(const std::uint8_t* data, std::size_t size, TBitmap32& bitmap, const char* format,
                   bool partial, bool photoshop = false, TExtraChannel fourth = TExtraChannel::Alpha) {
  int w = 0, h = 0;
  std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> pixels(
      photoshop ? stb::LoadPhotoshopRgba(data, size, w, h) : stb::LoadTargaRgba(data, size, w, h), stb::Free);
  if (!pixels) return Fail(CodecStatus::Corrupt, std::string(format) + " picture: " + stb::Reason());
  if (!bitmap.SetSizeUninitialized(w, h))
    return Fail(CodecStatus::OutOfMemory, std::string("out of memory for a ") + format + " picture");
  const std::uint8_t* p = pixels.get();
  TColor32* out = bitmap.Bits();
  for (std::size_t i = 0, n = bitmap.PixelCount(); i < n; ++i, p += 4) {
    const std::uint8_t a = fourth == TExtraChannel::Ignored ? 255 : p[3];
    if (fourth == TExtraChannel::MattedAlpha && a != 0 && a != 255)
      out[i] = Color32(Unmatte(p[0], a), Unmatte(p[1], a), Unmatte(p[2], a), a);
    else
      out[i] = Color32(p[0], p[1], p[2], a);
  }
  if (partial)
    return Fail(CodecStatus::Partial, std::string(format) + " picture: the data ends early");
  return {};
}

}  // namespace

bool ReadTargaSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (size < 18 || !stb::TargaInfo(data, size, width, height)) return false;
  return true;
}

bool ReadPhotoshopSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (size < 26 || Be32(data) != 0x38425053u) return false;
  const std::uint32_t h = Be32(data + 14), w = Be32(data + 18);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
  width = int(w);
  height = int(h);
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
  const CodecResult r = Decode(data, size, bitmap, "Targa", partial);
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

CodecResult DecodePhotoshop(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, TBitmap32& bitmap) {
  bitmap.Delete();
  if (!data || size < 26 || Be32(data) != 0x38425053u)
    return Fail(CodecStatus::Corrupt, "Photoshop picture: not a Photoshop file");
  if (Be16(data + 4) != 1)
    return Fail(CodecStatus::UnsupportedFormat, "Photoshop picture: large documents (PSB) are not supported");
  const int channels = Be16(data + 12);
  const std::int64_t h = Be32(data + 14), w = Be32(data + 18);
  const int depth = Be16(data + 22), mode = Be16(data + 24);
  if (channels < 1 || channels > 56) return Fail(CodecStatus::Corrupt, "Photoshop picture: bad channel count");
  if (CodecResult r = CheckPictureSize(w, h, std::min<std::int64_t>(maxPixels, std::int64_t(stb::kMaxSide) * stb::kMaxSide),
                                       "Photoshop");
      !r)
    return r;
  if (w > stb::kMaxSide || h > stb::kMaxSide)
    return Fail(CodecStatus::TooLarge, "Photoshop picture: a side is over " + std::to_string(stb::kMaxSide) + " pixels");
  if (depth != 8 && depth != 16)
    return Fail(CodecStatus::UnsupportedFormat,
                "Photoshop picture: " + std::to_string(depth) + " bits per channel are not supported");
  if (mode != 3 || channels < 3 || channels > 16)
    return Fail(CodecStatus::UnsupportedFormat, "Photoshop picture: only RGB pictures are supported");

  // Colour mode data, image resources, layers: each a 32-bit length and its bytes.
  std::uint64_t at = 26, resources = 0, layerSection = 0;
  for (int section = 0; section < 3; ++section) {
    if (size < at + 4) return Fail(CodecStatus::Corrupt, "Photoshop picture: the file ends early");
    if (section == 1) resources = at;
    if (section == 2) layerSection = at;
    at += 4 + std::uint64_t(Be32(data + at));
  }
  if (!PhotoshopHasMergedPicture(data, size, resources))
    return Fail(CodecStatus::UnsupportedFormat,
                "Photoshop picture: saved without its merged picture (maximize compatibility was off)");
  // A fourth channel is the composite's transparency only when the layers
  // say so by a negative count; beside layers counted as usual (a document
  // on a background) it is a saved selection, and the picture is opaque.
  const std::optional<int> layers = PhotoshopLayerCount(data, size, layerSection);
  const TExtraChannel fourth = channels < 4             ? TExtraChannel::Alpha
                               : layers && *layers >= 0 ? TExtraChannel::Ignored
                                                        : TExtraChannel::MattedAlpha;
  if (size < at + 2) return Fail(CodecStatus::Corrupt, "Photoshop picture: the file ends early");
  const int compression = Be16(data + at);
  at += 2;
  const std::uint64_t rest = size - at;
  const std::uint64_t used = std::uint64_t(std::min(channels, 4));
  const std::uint64_t sampleBytes = std::uint64_t(depth / 8);
  bool partial = false;
  if (compression == 0) {
    const std::uint64_t need = std::uint64_t(w) * std::uint64_t(h) * used * sampleBytes;
    if (rest < std::uint64_t(w) * sampleBytes) return Fail(CodecStatus::Corrupt, "Photoshop picture: the data ends early");
    partial = rest < need;
  } else if (compression == 1) {
    const std::uint64_t table = std::uint64_t(h) * std::uint64_t(channels) * 2;
    // A row of w bytes needs at least one two-byte packet per 128 bytes.
    const std::uint64_t least = std::uint64_t(h) * used * ((std::uint64_t(w) + 127) / 128) * 2;
    if (rest < table + least) return Fail(CodecStatus::Corrupt, "Photoshop picture: the data ends early");
    std::uint64_t counted = 0;
    for (std::uint64_t row = 0; row < std::uint64_t(h) * used; ++row) counted += Be16(data + at + 2 * row);
    partial = rest < table + counted;
    if (depth == 16)
      return Fail(CodecStatus::UnsupportedFormat, "Photoshop picture: compressed 16-bit pictures are not supported");
  } else {
    return Fail(CodecStatus::UnsupportedFormat, "Photoshop picture: compression " + std::to_string(compression) +
                                                    " is not supported");
  }
  const CodecResult r = Decode(data, size, bitmap, "Photoshop", partial, true, fourth);
  if (!r.Succeeded()) bitmap.Delete();
  return r;
}

}  // namespace pack
