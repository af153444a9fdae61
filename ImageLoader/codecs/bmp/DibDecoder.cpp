#include "ImageLoader/codecs/bmp/DibDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteOrder.h"

namespace codecs {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5, kAlphaBitfields = 6;

CodecResult Corrupt(const std::string& why) { return CodecResult::Failure(CodecStatus::Corrupt, "BMP: " + why); }
CodecResult Unsupported(const std::string& why) {
  return CodecResult::Failure(CodecStatus::UnsupportedFormat, "BMP: " + why);
}

// Turns one bit-field of a pixel into 8 bits.
class Channel {
 public:
  explicit Channel(uint32_t mask) : mask_(mask) {
    if (!mask) return;
    shift_ = std::countr_zero(mask);
    max_ = mask >> shift_;
    if (max_ != 255 && max_ < 65536) {
      table_.resize(max_ + 1);
      for (uint32_t v = 0; v <= max_; ++v) table_[v] = uint8_t((uint64_t(v) * 255 + max_ / 2) / max_);
    }
  }
  bool Present() const { return mask_ != 0; }
  uint8_t operator()(uint32_t px) const {
    const uint32_t v = (px & mask_) >> shift_;
    if (max_ == 255) return uint8_t(v);
    if (!table_.empty()) return table_[v];
    return uint8_t((uint64_t(v) * 255 + max_ / 2) / max_);
  }

 private:
  uint32_t mask_;
  int shift_ = 0;
  uint32_t max_ = 1;
  std::vector<uint8_t> table_;
};

struct Palette {
  TColor32 colours[256];
  size_t count = 0;
};

uint64_t RowBytes(int64_t width, int bitsPerPixel) { return (uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32 * 4; }

// The bytes of `rows` rows, saturated: headers may claim sizes no file has.
uint64_t RowsBytes(int64_t width, int bitsPerPixel, int64_t rows) {
  const uint64_t row = RowBytes(width, bitsPerPixel);
  return rows > 0 && row > UINT64_MAX / 4 / uint64_t(rows) ? UINT64_MAX / 4 : row * uint64_t(rows);
}

bool IsRunLength(const DibHeader& h) {
  return h.compression == kRle4 || h.compression == kRle8 || h.compression == kDibRle24;
}

// An icon's stored height counts its colour rows and its AND mask's rows.
// Some writers store the picture's own height instead (a cursor of 1 x 1
// then says 1); an odd height is always such a one. An even one is taken
// for the picture's own only where the directory gives the same height and
// the image's bytes hold that many colour rows: others write the doubled
// height into the directory too, with a picture of half of it.
bool IconHeightIsDoubled(const DibHeader& h, int64_t iconHeight, uint64_t iconBytes) {
  if (h.height % 2 != 0) return false;
  if (h.height != iconHeight) return true;
  if (iconBytes == 0 || IsRunLength(h)) return false;
  return iconBytes < DibPaletteEnd(h) + RowsBytes(h.width, h.bitsPerPixel, h.height);
}

}  // namespace

CodecResult ParseDibHeader(const uint8_t* d, size_t size, bool icon, DibHeader& h, int64_t iconHeight,
                           uint64_t iconBytes) {
  h = DibHeader{};
  if (size < 12) return Corrupt("header cut short");
  h.headerSize = GetLE32(d);
  if (h.headerSize < 12 || h.headerSize > size) return Corrupt("header cut short");
  int64_t storedHeight;
  if (h.headerSize == 12) {
    h.width = GetLE16(d + 4);
    storedHeight = GetLE16(d + 6);
    h.bitsPerPixel = GetLE16(d + 10);
    h.paletteEntrySize = 3;
    h.os2 = true;
  } else {
    if (h.headerSize < 16) return Corrupt("header of unknown size");
    h.width = int32_t(GetLE32(d + 4));
    storedHeight = int32_t(GetLE32(d + 8));
    h.bitsPerPixel = GetLE16(d + 14);
    h.os2 = h.headerSize < 40 || h.headerSize == 64;
    if (h.headerSize >= 20) h.compression = GetLE32(d + 16);
    if (h.headerSize >= 36) h.colorsUsed = GetLE32(d + 32);
  }
  // A version 5 header may embed a colour profile ('MBED'), stored after
  // the pixels.
  if (h.headerSize >= 124 && GetLE32(d + 56) == 0x4D424544u) h.profileOffset = GetLE32(d + 112);
  if (h.os2 && h.compression == 3 && h.bitsPerPixel == 1) return Unsupported("OS/2 Huffman compression");
  if (h.os2 && h.compression == 4 && h.bitsPerPixel == 24) h.compression = kDibRle24;
  if (storedHeight == INT32_MIN) return Corrupt("invalid height");
  h.topDown = storedHeight < 0;
  h.height = storedHeight < 0 ? -storedHeight : storedHeight;
  h.paletteOffset = h.headerSize;

  if (h.compression == kJpeg || h.compression == kPng) return Unsupported("embedded JPEG or PNG data");
  if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
    if (h.bitsPerPixel != 16 && h.bitsPerPixel != 32) return Corrupt("bit fields need 16 or 32 bits a pixel");
    const size_t count = h.compression == kAlphaBitfields ? 4 : 3;
    const uint8_t* m = d + 40;
    if (h.headerSize == 40) {  // the masks follow the header
      if (size < 40 + 4 * count) return Corrupt("bit-field masks cut short");
      h.paletteOffset += 4 * count;
    } else if (h.headerSize < 40 + 4 * count) {
      return Corrupt("bit-field masks missing");
    }
    for (size_t i = 0; i < count; ++i) h.masks[i] = GetLE32(m + 4 * i);
    if (h.headerSize >= 56 && count == 3) h.masks[3] = GetLE32(d + 52);
    h.hasMasks = true;
  } else if (h.compression == kRle8) {
    if (h.bitsPerPixel != 8) return Corrupt("RLE8 with " + std::to_string(h.bitsPerPixel) + " bits a pixel");
  } else if (h.compression == kRle4) {
    if (h.bitsPerPixel != 4) return Corrupt("RLE4 with " + std::to_string(h.bitsPerPixel) + " bits a pixel");
  } else if (h.compression != kRgb && h.compression != kDibRle24) {
    return Unsupported("compression " + std::to_string(h.compression));
  }
  switch (h.bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return Corrupt(std::to_string(h.bitsPerPixel) + " bits a pixel");
  }
  if (h.width <= 0 || h.height <= 0) return Corrupt("invalid size");
  if (icon && IconHeightIsDoubled(h, iconHeight, iconBytes)) h.height /= 2;
  return {};
}

uint64_t DibPaletteEnd(const DibHeader& h) {
  const uint64_t entries = h.colorsUsed ? std::min<uint64_t>(h.colorsUsed, uint64_t(1) << 20)
                           : h.bitsPerPixel <= 8 ? uint64_t(1) << h.bitsPerPixel
                                                 : 0;
  return h.paletteOffset + entries * uint64_t(h.paletteEntrySize);
}

uint64_t DibImageBytes(const DibHeader& h, bool icon) {
  if (IsRunLength(h)) return 0;
  const uint64_t bytes = DibPaletteEnd(h) + RowsBytes(h.width, h.bitsPerPixel, h.height);
  return icon ? bytes + RowsBytes(h.width, 1, h.height) : bytes;
}

namespace {

// Rows as stored; `stored` counts from the first row in the data.
int DestRow(const DibHeader& h, int64_t stored) { return int(h.topDown ? stored : h.height - 1 - stored); }

void DecodeIndexedRow(const uint8_t* src, int width, int bpp, const Palette& pal, TColor32* out,
                      bool& badIndex) {
  const unsigned perByte = 8 / unsigned(bpp), mask = (1u << bpp) - 1;
  for (int x = 0; x < width; ++x) {
    const unsigned shift = 8 - unsigned(bpp) * (unsigned(x) % perByte + 1);
    const unsigned index = (src[unsigned(x) / perByte] >> shift) & mask;
    if (index < pal.count) {
      out[x] = pal.colours[index];
    } else {
      out[x] = 0xFF000000u;
      badIndex = true;
    }
  }
}

// Run-length data into the (zero-filled) bitmap. Answers false when nothing
// at all could be decoded.
bool DecodeRle(const DibHeader& h, const uint8_t* d, size_t size, size_t pos, const Palette& pal,
               TBitmap32& bmp, bool& damaged, bool& badIndex) {
  const bool rle4 = h.compression == kRle4;
  const bool rle24 = h.compression == kDibRle24;
  // Many writers encode each row to its padded length (a whole number of
  // 32-bit words, as uncompressed rows are stored); those pixels are dropped
  // without counting as damage.
  const int64_t paddedWidth = (h.width * h.bitsPerPixel + 31) / 32 * 32 / h.bitsPerPixel;
  int64_t x = 0, y = 0;
  bool done = false, wrote = false;
  // A palette index, or (RLE24) the pixel's B, G, R bytes.
  auto put = [&](uint32_t value) {
    if (y >= h.height || x >= paddedWidth) {
      damaged = true;  // a run past the row's padded end or below the last row
    } else if (x < h.width) {
      TColor32* px = bmp.ScanLine(DestRow(h, y)) + x;
      if (rle24) {
        *px = 0xFF000000u | value;
      } else if (value < pal.count) {
        *px = pal.colours[value];
      } else {
        *px = 0xFF000000u;
        badIndex = true;
      }
      wrote = true;
    }
    ++x;
  };
  const auto bgr = [&](size_t at) { return uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 1]) << 8 | d[at]; };
  while (!done && pos + 2 <= size && y < h.height) {
    const unsigned n = d[pos], c = d[pos + 1];
    if (n > 0 && rle24) {  // a count, then one pixel of three bytes
      if (pos + 4 > size) {
        damaged = true;
        break;
      }
      const uint32_t value = bgr(pos + 1);
      pos += 4;
      for (unsigned i = 0; i < n; ++i) put(value);
      continue;
    }
    pos += 2;
    if (n > 0) {
      for (unsigned i = 0; i < n; ++i) put(rle4 ? ((i & 1) ? c & 15 : c >> 4) : c);
      continue;
    }
    if (c == 0) {  // end of line
      x = 0;
      ++y;
    } else if (c == 1) {  // end of bitmap
      done = true;
    } else if (c == 2) {  // move
      if (pos + 2 > size) break;
      x += d[pos];
      y += d[pos + 1];
      pos += 2;
      if (x > h.width || y > h.height) damaged = true;
    } else {  // c literal pixels, padded to an even number of bytes
      const size_t bytes = rle4 ? (c + 1) / 2 : rle24 ? size_t(c) * 3 : c;
      if (pos + bytes > size) {
        damaged = true;
        break;
      }
      for (unsigned i = 0; i < c; ++i)
        put(rle24  ? bgr(pos + 3 * i)
            : rle4 ? ((i & 1) ? d[pos + i / 2] & 15 : d[pos + i / 2] >> 4)
                   : d[pos + i]);
      pos += (bytes + 1) & ~size_t(1);
    }
  }
  // Writers may leave out the final end-of-bitmap; a picture filled to its
  // last row is complete anyway.
  if (!done && y < h.height && !(y == h.height - 1 && x >= h.width)) damaged = true;
  return wrote;
}

// Applies an icon's AND mask: set bits are transparent.
void ApplyAndMask(const DibHeader& h, const uint8_t* d, size_t size, size_t pos, TBitmap32& bmp) {
  const size_t stride = size_t((h.width + 31) / 32) * 4;
  for (int64_t row = 0; row < h.height; ++row) {
    const size_t at = pos + size_t(row) * stride;
    if (at + stride > size) break;  // no mask for the rest: opaque
    TColor32* out = bmp.ScanLine(DestRow(h, row));
    for (int64_t x = 0; x < h.width; ++x)
      if (d[at + size_t(x) / 8] & (0x80 >> (x % 8))) out[x] = 0;
  }
}

}  // namespace

DecodeResult DecodeDib(const uint8_t* d, size_t size, size_t pixelOffset, bool icon, TBitmap32& bmp,
                       const DecodeOptions& options, int64_t iconHeight) {
  DecodeResult result;
  result.info.format = icon ? ImageFormat::Ico : ImageFormat::Bmp;
  DibHeader h;
  if (CodecResult r = ParseDibHeader(d, size, icon, h, iconHeight, size); !r) {
    bmp.Delete();
    result.status = r.status;
    result.reason = r.reason;
    return result;
  }
  result.info.width = int(std::min<int64_t>(h.width, INT32_MAX));
  result.info.height = int(std::min<int64_t>(h.height, INT32_MAX));
  if (CodecResult r = CheckDecodeSize(h.width, h.height, options, result.info.format); !r) {
    bmp.Delete();
    result.status = r.status;
    result.reason = r.reason;
    return result;
  }
  const int width = int(h.width), height = int(h.height);

  // Palette: as many entries as declared and present before the pixels.
  Palette pal;
  const size_t defaultEntries = h.bitsPerPixel <= 8 ? (size_t(1) << h.bitsPerPixel) : 0;
  // The palette takes the room it declares, even where a true-colour picture
  // carries one only as a display hint.
  const size_t declared = h.colorsUsed ? std::min<size_t>(h.colorsUsed, size_t(1) << 20) : defaultEntries;
  const size_t paletteEnd = size_t(DibPaletteEnd(h));
  const size_t entries = std::min(declared, defaultEntries);
  const bool rle = IsRunLength(h);
  const uint64_t stride = RowBytes(h.width, h.bitsPerPixel);
  // An offset that cannot be right is a writer's slip: the pixels then
  // follow the palette. One into the palette is taken as such a slip only
  // when the whole picture fits after the palette; otherwise the palette
  // may be shorter than declared, and the offset right.
  const bool fitsAfterPalette = !rle && paletteEnd < size && (size - paletteEnd) / stride >= uint64_t(h.height);
  if (pixelOffset == 0 || pixelOffset < h.paletteOffset || pixelOffset >= size ||
      (pixelOffset < paletteEnd && fitsAfterPalette))
    pixelOffset = paletteEnd;
  if (pixelOffset >= size) {
    bmp.Delete();
    result.status = CodecStatus::Corrupt;
    result.reason = "BMP: no pixel data";
    return result;
  }
  const size_t paletteLimit = pixelOffset;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = h.paletteOffset + i * size_t(h.paletteEntrySize);
    if (at + 3 > paletteLimit) break;
    pal.colours[i] = Color32(d[at + 2], d[at + 1], d[at]);
    pal.count = i + 1;
  }

  bool damaged = false, badIndex = false;
  const size_t dataBytes = size - pixelOffset;
  const int64_t rowsPresent = rle ? h.height : int64_t(std::min<uint64_t>(dataBytes / stride, uint64_t(h.height)));
  if (!rle && rowsPresent == 0) {
    bmp.Delete();
    result.status = CodecStatus::Corrupt;
    result.reason = "BMP: no pixel data";
    return result;
  }
  const bool zeroFill = rle || rowsPresent < h.height;
  if (CodecResult r = AllocateBitmap(bmp, width, height, zeroFill); !r) {
    bmp.Delete();
    result.status = r.status;
    result.reason = r.reason;
    return result;
  }
  if (rowsPresent < h.height) damaged = true;

  bool alphaSeen = false;  // a non-zero alpha byte among 32-bit pixels
  bool alphaChannel = false;
  if (rle) {
    if (!DecodeRle(h, d, size, pixelOffset, pal, bmp, damaged, badIndex)) {
      bmp.Delete();
      result.status = CodecStatus::Corrupt;
      result.reason = "BMP: no pixel data";
      return result;
    }
  } else if (h.bitsPerPixel <= 8) {
    for (int64_t row = 0; row < rowsPresent; ++row)
      DecodeIndexedRow(d + pixelOffset + row * stride, width, h.bitsPerPixel, pal, bmp.ScanLine(DestRow(h, row)),
                       badIndex);
  } else if (h.bitsPerPixel == 24) {
    for (int64_t row = 0; row < rowsPresent; ++row) {
      const uint8_t* s = d + pixelOffset + row * stride;
      TColor32* out = bmp.ScanLine(DestRow(h, row));
      for (int x = 0; x < width; ++x, s += 3) out[x] = Color32(s[2], s[1], s[0]);
    }
  } else if (h.bitsPerPixel == 32 && (!h.hasMasks || (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 &&
                                                      h.masks[2] == 0xFF && (h.masks[3] == 0xFF000000u || h.masks[3] == 0)))) {
    // The common layout: B, G, R, then alpha (or an unused byte) — TBitmap32's own.
    alphaChannel = !h.hasMasks || h.masks[3] != 0;
    TColor32 any = 0;
    for (int64_t row = 0; row < rowsPresent; ++row) {
      TColor32* out = bmp.ScanLine(DestRow(h, row));
      std::memcpy(out, d + pixelOffset + row * stride, size_t(width) * 4);
      if (alphaChannel)
        for (int x = 0; x < width; ++x) any |= out[x];
      else
        for (int x = 0; x < width; ++x) out[x] |= 0xFF000000u;
    }
    alphaSeen = (any >> 24) != 0;
  } else {
    // 16 bits, or 32 bits with unusual masks.
    const uint32_t m16[4] = {0x7C00, 0x03E0, 0x001F, 0};
    const uint32_t* m = h.hasMasks ? h.masks : (h.bitsPerPixel == 16 ? m16 : nullptr);
    const Channel r(m[0]), g(m[1]), b(m[2]), a(m[3]);
    alphaChannel = a.Present();
    uint8_t anyAlpha = 0;
    for (int64_t row = 0; row < rowsPresent; ++row) {
      const uint8_t* s = d + pixelOffset + row * stride;
      TColor32* out = bmp.ScanLine(DestRow(h, row));
      for (int x = 0; x < width; ++x) {
        const uint32_t px = h.bitsPerPixel == 16 ? GetLE16(s + 2 * x) : GetLE32(s + 4 * x);
        const uint8_t alpha = alphaChannel ? a(px) : 255;
        anyAlpha |= alpha;
        out[x] = Color32(r(px), g(px), b(px), alpha);
      }
    }
    alphaSeen = anyAlpha != 0;
  }

  if (alphaChannel && !alphaSeen) {
    // An alpha byte that is 0 everywhere is an unused byte: the picture is opaque.
    for (int64_t row = 0; row < rowsPresent; ++row) {
      TColor32* out = bmp.ScanLine(DestRow(h, row));
      for (int x = 0; x < width; ++x) out[x] |= 0xFF000000u;
    }
  }
  if (icon && !rle && !(alphaChannel && alphaSeen)) {
    // Some writers put an embedded profile where the mask belongs, without
    // the mask: its bytes are no mask.
    const size_t maskStart = pixelOffset + size_t(stride) * size_t(h.height);
    const size_t maskEnd = h.profileOffset >= maskStart && h.profileOffset < size ? size_t(h.profileOffset) : size;
    ApplyAndMask(h, d, maskEnd, maskStart, bmp);
  }

  if (damaged || badIndex) {
    result.status = CodecStatus::Partial;
    result.reason = damaged ? (rle ? "BMP: run-length data damaged or cut short; the rest is transparent"
                                   : "BMP: pixel data cut short after " + std::to_string(rowsPresent) +
                                         " rows; the rest is transparent")
                            : "BMP: palette indices beyond the palette (shown black)";
  }
  return result;
}

}  // namespace codecs
