#include "ImageLoader/codecs/bmp/Os2Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/bmp/DibDecoder.h"

namespace codecs {

namespace {

constexpr size_t kFileHeader = 14;   // type, size, hot spot x and y, pixel offset
constexpr size_t kArrayHeader = 14;  // "BA", size, next array header, display size
constexpr size_t kMaxArrayEntries = 1024;

bool Is(const uint8_t* p, const char* type) { return p[0] == type[0] && p[1] == type[1]; }
bool IsIconType(const uint8_t* p) { return Is(p, "IC") || Is(p, "PT") || Is(p, "CI") || Is(p, "CP"); }
bool IsColourIcon(const uint8_t* p) { return Is(p, "CI") || Is(p, "CP"); }
// OS/2 1.x (12 bytes) and 2.x (16 to 64) info headers; Windows' 40 lies within.
bool IsInfoSize(uint32_t n) { return n == 12 || (n >= 16 && n <= 64); }

// One picture of the file: a bitmap, or an icon's mask and colour bitmaps.
struct Picture {
  uint64_t at = 0;        // its (first) file header
  uint64_t colourAt = 0;  // a colour icon's second file header
  char kind[2] = {};
  int64_t width = 0, height = 0;
  int depth = 0;
};

// The size of a bitmap's headers and palette, from its file header on.
uint64_t HeadersAndPalette(const DibHeader& h) {
  const uint64_t entries = h.colorsUsed ? h.colorsUsed : h.bitsPerPixel <= 8 ? 1u << h.bitsPerPixel : 0;
  return kFileHeader + h.paletteOffset + entries * uint64_t(h.paletteEntrySize);
}

// Reads the header of the bitmap whose file header is at `at`.
bool ReadBitmapHeader(const ByteSource& src, uint64_t at, DibHeader& h) {
  uint8_t head[kFileHeader + 64] = {};
  const size_t got = src.ReadAt(at, head, sizeof head);
  if (got < kFileHeader + 12 || !IsInfoSize(GetLE32(head + kFileHeader))) return false;
  return ParseDibHeader(head + kFileHeader, got - kFileHeader, false, h).Succeeded();
}

// The picture whose file header is at `at`; false when it cannot be read.
bool ReadPicture(const ByteSource& src, uint64_t at, Picture& p) {
  uint8_t type[2];
  if (!src.ReadExact(at, type, 2)) return false;
  p = Picture{};
  p.at = at;
  p.kind[0] = char(type[0]);
  p.kind[1] = char(type[1]);
  DibHeader h;
  if (!ReadBitmapHeader(src, at, h)) return false;
  if (Is(type, "BM")) {
    p.width = h.width;
    p.height = h.height;
    p.depth = h.bitsPerPixel;
    return true;
  }
  if (!IsIconType(type)) return false;
  // The mask: one bit a pixel, twice the icon's height.
  if (h.bitsPerPixel != 1 || h.compression != 0 || h.height < 2 || h.height % 2) return false;
  p.width = h.width;
  p.height = h.height / 2;
  p.depth = 1;
  if (!IsColourIcon(type)) return true;
  p.colourAt = at + HeadersAndPalette(h);
  uint8_t second[2];
  DibHeader colour;
  if (!src.ReadExact(p.colourAt, second, 2) || !IsColourIcon(second) || !ReadBitmapHeader(src, p.colourAt, colour))
    return false;
  p.depth = colour.bitsPerPixel;
  return true;
}

// Every readable picture of the file, the one to show first.
CodecResult ListPictures(const ByteSource& src, std::vector<Picture>& out) {
  out.clear();
  uint8_t head[2];
  if (!src.ReadExact(0, head, 2)) return CodecResult::Failure(CodecStatus::Corrupt, "OS/2 bitmap: header missing");
  if (Is(head, "BA")) {
    uint64_t at = 0;
    for (size_t n = 0; n < kMaxArrayEntries; ++n) {
      uint8_t array[kArrayHeader];
      if (!src.ReadExact(at, array, sizeof array) || !Is(array, "BA")) break;
      Picture p;
      if (ReadPicture(src, at + kArrayHeader, p)) out.push_back(p);
      const uint64_t next = GetLE32(array + 6);
      if (next <= at) break;  // the end of the chain, or a chain that loops
      at = next;
    }
  } else {
    Picture p;
    if (ReadPicture(src, 0, p)) out.push_back(p);
  }
  std::erase_if(out, [](const Picture& p) { return p.width <= 0 || p.height <= 0; });
  std::stable_sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) {
    const int64_t areaA = std::min<int64_t>(a.width, 1 << 30) * std::min<int64_t>(a.height, 1 << 30);
    const int64_t areaB = std::min<int64_t>(b.width, 1 << 30) * std::min<int64_t>(b.height, 1 << 30);
    if (areaA != areaB) return areaA > areaB;
    return a.depth > b.depth;
  });
  if (out.empty()) return CodecResult::Failure(CodecStatus::Corrupt, "OS/2 bitmap: no readable picture");
  return {};
}

// The bitmap whose file header is at `at`, its pixels where the header says
// (offsets count from the start of the file).
DecodeResult DecodeBitmapAt(const uint8_t* data, size_t size, uint64_t at, TBitmap32& bitmap,
                            const DecodeOptions& options) {
  const uint64_t dib = at + kFileHeader;
  const uint64_t pixels = GetLE32(data + at + 10);
  return DecodeDib(data + dib, size - size_t(dib), pixels > dib ? size_t(pixels - dib) : 0, false, bitmap, options);
}

DecodeResult DecodeIcon(const uint8_t* data, size_t size, const Picture& p, TBitmap32& bitmap,
                        const DecodeOptions& options) {
  DecodeResult result;
  result.info = {ImageFormat::Bmp, int(std::min<int64_t>(p.width, INT32_MAX)),
                 int(std::min<int64_t>(p.height, INT32_MAX))};
  if (CodecResult r = CheckDecodeSize(p.width, p.height, options, ImageFormat::Bmp); !r) {
    static_cast<CodecResult&>(result) = r;
    return result;
  }
  if (p.colourAt) {
    DecodeResult colour = DecodeBitmapAt(data, size, p.colourAt, bitmap, options);
    if (!colour.Succeeded()) {
      colour.info.format = ImageFormat::Bmp;
      return colour;
    }
    static_cast<CodecResult&>(result) = colour;
  } else {
    if (CodecResult r = AllocateBitmap(bitmap, int(p.width), int(p.height), false); !r) {
      static_cast<CodecResult&>(result) = r;
      return result;
    }
    bitmap.Clear(0xFF000000u);
  }
  // The masks: stored bottom-up, the XOR rows first, then the AND rows.
  const uint64_t stride = uint64_t((p.width + 31) / 32) * 4;
  const uint64_t masks = GetLE32(data + p.at + 10);
  const int w = int(std::min<int64_t>(p.width, bitmap.Width()));
  const int h = int(std::min<int64_t>(p.height, bitmap.Height()));
  bool maskMissing = false;
  for (int y = 0; y < h; ++y) {
    const uint64_t stored = uint64_t(p.height - 1 - y);
    const uint64_t xorAt = masks + stored * stride, andAt = masks + (uint64_t(p.height) + stored) * stride;
    if (andAt + stride > size || xorAt + stride > size) {
      maskMissing = true;  // the rows without a mask stay opaque
      continue;
    }
    TColor32* out = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      if (data[andAt + size_t(x) / 8] & bit)
        out[x] = 0;
      else if (data[xorAt + size_t(x) / 8] & bit)
        out[x] ^= 0x00FFFFFFu;
    }
  }
  if (maskMissing && result.status == CodecStatus::Ok) {
    result.status = CodecStatus::Partial;
    result.reason = "OS/2 icon: its mask is cut short; the rows without it are opaque";
  }
  return result;
}

}  // namespace

bool IsOs2Picture(const uint8_t* d, size_t n) {
  if (!d) return false;
  if (n >= kArrayHeader + kFileHeader + 4 && Is(d, "BA"))
    return (Is(d + kArrayHeader, "BM") || IsIconType(d + kArrayHeader)) &&
           IsInfoSize(GetLE32(d + kArrayHeader + kFileHeader));
  return n >= kFileHeader + 4 && IsIconType(d) && IsInfoSize(GetLE32(d + kFileHeader));
}

DecodeResult DecodeOs2Picture(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  MemorySource src(data, data ? size : 0);
  std::vector<Picture> pictures;
  if (CodecResult r = ListPictures(src, pictures); !r) {
    bitmap.Delete();
    DecodeResult result = r;
    result.info.format = ImageFormat::Bmp;
    return result;
  }
  DecodeResult first;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    const bool plain = Is(reinterpret_cast<const uint8_t*>(p.kind), "BM");
    DecodeResult r =
        plain ? DecodeBitmapAt(data, size, p.at, bitmap, options) : DecodeIcon(data, size, p, bitmap, options);
    r.info.format = ImageFormat::Bmp;
    if (r.Succeeded()) return r;
    if (i == 0) first = r;
  }
  bitmap.Delete();
  return first;
}

CodecResult ReadOs2PictureInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Bmp, 0, 0};
  std::vector<Picture> pictures;
  if (CodecResult r = ListPictures(source, pictures); !r) return r;
  if (pictures[0].width > INT32_MAX || pictures[0].height > INT32_MAX)
    return CodecResult::Failure(CodecStatus::TooLarge, "OS/2 bitmap: too large");
  info.width = int(pictures[0].width);
  info.height = int(pictures[0].height);
  return {};
}

}  // namespace codecs
