#include "ImageLoader/decoders/PhotoshopDecoder.h"

#include "ImageLoader/codecs/SrgbConversion.h"
#include "ImageLoader/decoders/DecodeLimits.h"
#include "ImageLoader/decoders/PhotoshopLayers.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

CodecResult Fail(CodecStatus status, const std::string& reason) {
  return CodecResult::Failure(status, "Photoshop picture: " + reason);
}

enum TMode : int {
  mdBitmap = 0,
  mdGrey = 1,
  mdIndexed = 2,
  mdRgb = 3,
  mdCmyk = 4,
  mdMultichannel = 7,
  mdDuotone = 8,
  mdLab = 9,
};

constexpr int kIccProfile = 0x040F, kTransparentIndex = 0x0417, kVersionInfo = 0x0421;

// The data of image resource `id`, or none.
struct TBlock {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
};

TBlock FindResource(const std::uint8_t* data, std::size_t size, std::uint64_t resources, int id) {
  const std::uint64_t end = std::min<std::uint64_t>(size, resources + 4 + Be32(data + resources));
  std::uint64_t at = resources + 4;
  while (at + 7 <= end && Be32(data + at) == 0x3842494Du) {  // "8BIM"
    const int blockId = Be16(data + at + 4);
    const std::uint64_t name = 1u + data[at + 6];
    at += 6 + name + (name & 1);
    if (at + 4 > end) break;
    const std::uint64_t length = Be32(data + at);
    at += 4;
    if (blockId == id) return {data + at, std::min<std::uint64_t>(length, end - std::min(at, end))};
    at += length + (length & 1);
  }
  return {};
}

// False when the file's version information says its merged picture is not
// real: saved without "maximize compatibility", the file keeps the picture
// in its layers only and the merged one is blank.
bool HasMergedPicture(const std::uint8_t* data, std::size_t size, std::uint64_t resources) {
  const TBlock version = FindResource(data, size, resources, kVersionInfo);
  return !(version.data && version.size >= 5 && version.data[4] == 0);
}

// Where the rows of each channel's data lie, and their decoding.
class TChannelRows {
 public:
  TChannelRows(const std::uint8_t* data, std::size_t size, std::uint64_t rowBytes, std::int64_t height)
      : data_(data), size_(size), rowBytes_(rowBytes), height_(height) {}

  void Raw(std::uint64_t start) { start_ = start; }
  // Run-length data: a table of every row's byte count (all channels of
  // the file), then the rows. Offsets are kept for the first `used` channels.
  void RunLength(std::uint64_t table, int channels, int used) {
    rle_ = true;
    offsets_.resize(std::size_t(used) * std::size_t(height_));
    counts_.resize(offsets_.size());
    std::uint64_t at = table + std::uint64_t(channels) * std::uint64_t(height_) * 2;
    for (std::size_t row = 0; row < offsets_.size(); ++row) {
      offsets_[row] = at;
      counts_[row] = Be16(data_ + table + 2 * row);
      at += counts_[row];
    }
  }

  // Row y of channel c into `out` (rowBytes bytes); false when its data is
  // missing or damaged, the rest then filled with `fill`.
  bool Row(int c, std::int64_t y, std::uint8_t* out, std::uint8_t fill) const {
    if (!rle_) {
      const std::uint64_t at = start_ + (std::uint64_t(c) * std::uint64_t(height_) + std::uint64_t(y)) * rowBytes_;
      const std::uint64_t have = at < size_ ? std::min<std::uint64_t>(size_ - at, rowBytes_) : 0;
      if (have) std::copy(data_ + at, data_ + at + have, out);
      std::fill(out + have, out + rowBytes_, fill);
      return have == rowBytes_;
    }
    const std::size_t row = std::size_t(c) * std::size_t(height_) + std::size_t(y);
    const std::uint64_t at = offsets_[row];
    const std::uint64_t end = std::min<std::uint64_t>(at + counts_[row], size_);
    std::uint64_t in = at, done = 0;
    bool sound = at + counts_[row] <= size_;
    // PackBits: a count n, then n + 1 bytes as they are (n >= 0) or one
    // byte 1 - n times (n < 0; -128 is nothing).
    while (done < rowBytes_ && in < end) {
      const int n = std::int8_t(data_[in++]);
      if (n >= 0) {
        const std::uint64_t take = std::min<std::uint64_t>({std::uint64_t(n) + 1, end - in, rowBytes_ - done});
        if (take < std::uint64_t(n) + 1) sound = false;
        std::copy(data_ + in, data_ + in + take, out + done);
        in += std::uint64_t(n) + 1;
        done += take;
      } else if (n != -128) {
        if (in >= end) break;
        const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(1 - n), rowBytes_ - done);
        if (take < std::uint64_t(1 - n)) sound = false;
        std::fill(out + done, out + done + take, data_[in++]);
        done += take;
      }
    }
    std::fill(out + done, out + rowBytes_, fill);
    return sound && done == rowBytes_;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t rowBytes_;
  std::int64_t height_;
  std::uint64_t start_ = 0;
  bool rle_ = false;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint32_t> counts_;
};

// A row of one channel as 16-bit samples.
void ToSamples(const std::uint8_t* row, int depth, std::int64_t width, std::uint16_t* out) {
  for (std::int64_t x = 0; x < width; ++x) {
    if (depth == 8)
      out[x] = std::uint16_t(row[x] * 257);
    else if (depth == 16)
      out[x] = Be16(row + 2 * x);
    else  // one bit: set is black
      out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 65535;
  }
}

// A colour stored blended over `white` with alpha `a`: the colour back
// (clamped: a pixel no such blend explains comes out at the nearest end).
std::uint16_t Unmatte(std::uint16_t stored, std::uint16_t alpha, std::uint16_t white) {
  const std::int64_t v = std::int64_t(white) - (std::int64_t(white) - stored) * 65535 / alpha;
  return std::uint16_t(std::clamp<std::int64_t>(v, 0, 65535));
}

std::uint8_t To8(std::uint16_t v) { return std::uint8_t((std::uint32_t(v) * 255 + 32767) / 65535); }

int ColourChannels(int mode) {
  switch (mode) {
    case mdRgb:
    case mdLab: return 3;
    case mdCmyk: return 4;
    default: return 1;
  }
}

const char* ModeName(int mode) {
  switch (mode) {
    case mdBitmap: return "bitmap";
    case mdGrey: return "grey";
    case mdIndexed: return "indexed";
    case mdRgb: return "RGB";
    case mdCmyk: return "CMYK";
    case mdMultichannel: return "multichannel";
    case mdDuotone: return "duotone";
    case mdLab: return "L*a*b*";
    default: return "unknown";
  }
}

}  // namespace

bool ReadPhotoshopSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (size < 26 || Be32(data) != 0x38425053u) return false;
  const std::uint32_t h = Be32(data + 14), w = Be32(data + 18);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
  width = int(w);
  height = int(h);
  return true;
}

CodecResult DecodePhotoshop(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, TBitmap32& bitmap) {
  bitmap.Delete();
  if (!data || size < 26 || Be32(data) != 0x38425053u) return Fail(CodecStatus::Corrupt, "not a Photoshop file");
  if (Be16(data + 4) != 1) return Fail(CodecStatus::UnsupportedFormat, "large documents (PSB) are not supported");
  const int channels = Be16(data + 12);
  const std::int64_t h = Be32(data + 14), w = Be32(data + 18);
  const int depth = Be16(data + 22), mode = Be16(data + 24);
  if (channels < 1 || channels > 56) return Fail(CodecStatus::Corrupt, "bad channel count");
  if (CodecResult r = CheckPictureSize(w, h, maxPixels, "Photoshop"); !r) return r;
  if (mode == mdMultichannel || (mode != mdBitmap && mode != mdGrey && mode != mdIndexed && mode != mdRgb &&
                                 mode != mdCmyk && mode != mdDuotone && mode != mdLab))
    return Fail(CodecStatus::UnsupportedFormat, std::string(ModeName(mode)) + " pictures are not supported");
  if (depth == 32) return Fail(CodecStatus::UnsupportedFormat, "32 bits per channel (HDR) are not supported");
  if ((mode == mdBitmap) != (depth == 1) || (depth != 1 && depth != 8 && depth != 16) ||
      (mode == mdIndexed && depth != 8))
    return Fail(CodecStatus::Corrupt, std::to_string(depth) + " bits per channel in a " + ModeName(mode) + " picture");
  const int colours = ColourChannels(mode);
  if (channels < colours)
    return Fail(CodecStatus::Corrupt, std::string(ModeName(mode)) + " picture with " + std::to_string(channels) +
                                          " channels");

  // Colour mode data, image resources, layers: each a 32-bit length and its bytes.
  std::uint64_t at = 26, colourData = 0, resources = 0, layerSection = 0;
  for (int section = 0; section < 3; ++section) {
    if (size < at + 4) return Fail(CodecStatus::Corrupt, "the file ends early");
    if (section == 0) colourData = at;
    if (section == 1) resources = at;
    if (section == 2) layerSection = at;
    at += 4 + std::uint64_t(Be32(data + at));
  }
  // Without its merged picture (blank, or a file of layers that ends before
  // any image data) the document's picture lies in its layers.
  const std::optional<int> layers = PhotoshopLayerCount(data, size, layerSection);
  if (!HasMergedPicture(data, size, resources) || (size < at + 2 && layers && *layers != 0))
    return ComposePhotoshopLayers(data, size, {w, h, depth, mode, layerSection}, bitmap);
  if (size < at + 2) return Fail(CodecStatus::Corrupt, "the file ends early");
  // The first extra channel is the composite's transparency only when the
  // document says so (PhotoshopLayers.h); otherwise (no layer section, or
  // a document on a background) it is a saved selection or a spot colour,
  // and the picture is opaque.
  const bool transparent = channels > colours && mode != mdIndexed && mode != mdBitmap &&
                           PhotoshopMergedTransparency(data, size, layerSection);
  const int used = colours + (transparent ? 1 : 0);

  const int compression = Be16(data + at);
  at += 2;
  const std::uint64_t rest = size - at;
  const std::uint64_t rowBytes = depth == 1 ? (std::uint64_t(w) + 7) / 8 : std::uint64_t(w) * std::uint64_t(depth / 8);
  TChannelRows rows(data, size, rowBytes, h);
  if (compression == 0) {
    if (rest < rowBytes) return Fail(CodecStatus::Corrupt, "the data ends early");
    rows.Raw(at);
  } else if (compression == 1) {
    const std::uint64_t table = std::uint64_t(h) * std::uint64_t(channels) * 2;
    // A row needs at least one two-byte packet per 128 bytes.
    const std::uint64_t least = std::uint64_t(h) * std::uint64_t(used) * ((rowBytes + 127) / 128) * 2;
    if (rest < table + least) return Fail(CodecStatus::Corrupt, "the data ends early");
    rows.RunLength(at, channels, used);
  } else {
    return Fail(CodecStatus::UnsupportedFormat, "compression " + std::to_string(compression) + " is not supported");
  }

  // What the colours need besides the samples.
  std::vector<TColor32> palette;
  int transparentIndex = -1;
  if (mode == mdIndexed) {
    if (Be32(data + colourData) < 768) return Fail(CodecStatus::Corrupt, "indexed picture without its colour table");
    const std::uint8_t* table = data + colourData + 4;
    for (int i = 0; i < 256; ++i) palette.push_back(Color32(table[i], table[256 + i], table[512 + i]));
    const TBlock index = FindResource(data, size, resources, kTransparentIndex);
    if (index.data && index.size >= 2) transparentIndex = Be16(index.data);
  }
  std::optional<codecs::SrgbConversion> convert;
  if (mode == mdCmyk) {
    const TBlock icc = FindResource(data, size, resources, kIccProfile);
    convert.emplace(codecs::SrgbConversion::FromCmyk(icc.data, std::size_t(icc.size)));
  } else if (mode == mdLab) {
    convert.emplace(codecs::SrgbConversion::FromLab());
  }

  if (!bitmap.SetSizeUninitialized(int(w), int(h))) return Fail(CodecStatus::OutOfMemory, "out of memory");
  // The byte that fills missing data: black colours, neutral a and b,
  // opaque alpha.
  const auto fillOf = [&](int c) -> std::uint8_t {
    if (c >= colours || mode == mdBitmap) return 0xFF;
    return mode == mdLab && c > 0 ? 0x80 : 0x00;
  };
  // White, as the composite's matte: no ink for CMYK (stored inverted).
  const auto whiteOf = [&](int c) -> std::uint16_t { return mode == mdLab && c > 0 ? 0x8080 : 65535; };
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
  std::vector<std::vector<std::uint16_t>> samples(static_cast<std::size_t>(used),
                                                  std::vector<std::uint16_t>(static_cast<std::size_t>(w)));
  std::vector<std::uint16_t> interleaved(convert ? std::size_t(w) * std::size_t(colours) : 0);
  bool damaged = false;
  for (std::int64_t y = 0; y < h; ++y) {
    for (int c = 0; c < used; ++c) {
      damaged |= !rows.Row(c, y, raw.data(), fillOf(c));
      if (mode == mdIndexed)
        std::copy(raw.begin(), raw.begin() + w, samples[0].begin());
      else
        ToSamples(raw.data(), depth, w, samples[std::size_t(c)].data());
    }
    TColor32* out = bitmap.ScanLine(int(y));
    if (transparent)
      for (std::int64_t x = 0; x < w; ++x) {
        const std::uint16_t a = samples[std::size_t(colours)][std::size_t(x)];
        if (a == 0 || a == 65535) continue;
        for (int c = 0; c < colours; ++c) {
          std::uint16_t& v = samples[std::size_t(c)][std::size_t(x)];
          v = Unmatte(v, a, whiteOf(c));
        }
      }
    if (convert) {
      for (std::int64_t x = 0; x < w; ++x)
        for (int c = 0; c < colours; ++c) {
          const std::uint16_t v = samples[std::size_t(c)][std::size_t(x)];
          // Photoshop stores CMYK inverted (the most ink at 0).
          interleaved[std::size_t(x) * std::size_t(colours) + std::size_t(c)] = mode == mdCmyk ? 65535 - v : v;
        }
      convert->Convert(interleaved.data(), out, std::size_t(w));
    } else {
      for (std::int64_t x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(x);
        if (mode == mdIndexed) {
          const int index = samples[0][i];
          out[x] = index == transparentIndex ? 0 : palette[std::size_t(index)];
        } else if (mode == mdRgb) {
          out[x] = Color32(To8(samples[0][i]), To8(samples[1][i]), To8(samples[2][i]));
        } else {
          const std::uint8_t v = To8(samples[0][i]);
          out[x] = Color32(v, v, v);
        }
      }
    }
    if (transparent)
      for (std::int64_t x = 0; x < w; ++x)
        out[x] = (out[x] & 0x00FFFFFFu) | std::uint32_t(To8(samples[std::size_t(colours)][std::size_t(x)])) << 24;
  }
  if (damaged) return Fail(CodecStatus::Partial, "the data ends early or is damaged; what is missing is black");
  return {};
}

}  // namespace pack
