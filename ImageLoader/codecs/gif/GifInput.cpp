#include "ImageLoader/codecs/gif/GifInput.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/gif/GifLzw.h"

namespace codecs {

namespace {

DecodeResult Failure(CodecStatus status, std::string reason, TBitmap32& bitmap) {
  bitmap.Delete();
  DecodeResult r = CodecResult::Failure(status, std::move(reason));
  r.info.format = ImageFormat::Gif;
  return r;
}

// Where the first frame lands: the canvas and the frame's place on it.
struct Layout {
  int64_t canvasWidth, canvasHeight;
  int64_t left, top;
};

Layout PlaceFrame(int64_t screenW, int64_t screenH, int64_t left, int64_t top, int64_t w, int64_t h) {
  if (screenW <= 0 || screenH <= 0 || w > screenW || h > screenH) return {w, h, 0, 0};
  return {screenW, screenH, left, top};
}

// The blocks of a GIF file held in memory.
class Blocks {
 public:
  Blocks(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t n) const { return pos_ <= size_ && size_ - pos_ >= n; }
  const uint8_t* At() const { return data_ + pos_; }
  void Skip(size_t n) { pos_ += n; }
  // A chain of data sub-blocks, ended by an empty one. `out`, when given,
  // gets their bytes joined. False when the file ends inside the chain
  // (what came is still in `out`).
  bool SubBlocks(std::vector<uint8_t>* out) {
    for (;;) {
      if (!Has(1)) return false;
      const size_t n = data_[pos_++];
      if (n == 0) return true;
      const size_t take = std::min(n, size_ - pos_);
      if (out) out->insert(out->end(), data_ + pos_, data_ + pos_ + take);
      pos_ += take;
      if (take < n) return false;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A colour table of `entries` entries, read into `lut`; false when the file
// ends inside it.
bool ReadColourTable(Blocks& in, int entries, TColor32 (&lut)[256]) {
  if (!in.Has(size_t(entries) * 3)) return false;
  const uint8_t* p = in.At();
  for (int i = 0; i < entries; ++i, p += 3) lut[i] = Color32(p[0], p[1], p[2]);
  in.Skip(size_t(entries) * 3);
  return true;
}

// Writes the decoded indices row by row onto the canvas, interlaced rows in
// their passes' order.
class FrameWriter final : public GifPixelSink {
 public:
  FrameWriter(TBitmap32& canvas, const Layout& at, int width, int height, bool interlaced, const TColor32* lut,
              const bool* known)
      : canvas_(canvas), at_(at), width_(width), height_(height), interlaced_(interlaced), lut_(lut),
        known_(known) {}

  void Put(const uint16_t* indices, size_t count) override {
    while (count > 0 && row_ < height_) {
      const size_t take = std::min(count, size_t(width_) - filled_);
      std::copy(indices, indices + take, line_.begin() + long(filled_));
      filled_ += take;
      indices += take;
      count -= take;
      if (filled_ == size_t(width_)) Flush();
    }
  }

  // The pixels of a row the data broke off in.
  void FlushPartRow() {
    if (filled_ > 0 && row_ < height_) Flush();
  }
  bool BadIndex() const { return badIndex_; }

 private:
  // The frame row that the n-th stored row is.
  int FrameRow(int n) const {
    if (!interlaced_) return n;
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      const int rows = height_ > kStart[pass] ? (height_ - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
      if (n < rows) return kStart[pass] + n * kStep[pass];
      n -= rows;
    }
    return height_;  // not reached: n < height_
  }

  void Flush() {
    const int64_t cy = at_.top + FrameRow(row_);
    if (cy >= 0 && cy < at_.canvasHeight) {
      TColor32* out = canvas_.ScanLine(int(cy));
      const int64_t x0 = std::max<int64_t>(0, -at_.left);
      const int64_t x1 = std::min<int64_t>(int64_t(filled_), at_.canvasWidth - at_.left);
      for (int64_t x = x0; x < x1; ++x) {
        const uint16_t index = line_[size_t(x)];
        out[at_.left + x] = index < 256 ? lut_[index] : 0xFF000000u;
        badIndex_ |= index >= 256 || !known_[index];
      }
    }
    ++row_;
    filled_ = 0;
  }

  TBitmap32& canvas_;
  const Layout at_;
  const int width_, height_;
  const bool interlaced_;
  const TColor32* lut_;
  const bool* known_;
  std::vector<uint16_t> line_ = std::vector<uint16_t>(size_t(std::max(width_, 1)));
  int row_ = 0;  // stored rows written
  size_t filled_ = 0;
  bool badIndex_ = false;
};

}  // namespace

DecodeResult DecodeGif(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  Blocks in(data, data ? size : 0);
  if (!in.Has(13) || std::memcmp(in.At(), "GIF", 3) != 0)
    return Failure(CodecStatus::Corrupt, "GIF: header missing or cut short", bitmap);
  const uint8_t* screen = in.At();
  const int screenW = GetLE16(screen + 6), screenH = GetLE16(screen + 8);
  const uint8_t screenFlags = screen[10];
  in.Skip(13);
  TColor32 global[256] = {};
  const int globalEntries = (screenFlags & 0x80) ? 2 << (screenFlags & 7) : 0;
  if (globalEntries && !ReadColourTable(in, globalEntries, global))
    return Failure(CodecStatus::Corrupt, "GIF: colour table cut short", bitmap);

  int transparent = -1;
  for (;;) {
    if (!in.Has(1)) return Failure(CodecStatus::Corrupt, "GIF file ends before its picture", bitmap);
    const uint8_t kind = *in.At();
    in.Skip(1);
    if (kind == 0x2C) break;
    if (kind == 0x3B) return Failure(CodecStatus::Corrupt, "GIF file holds no picture", bitmap);
    if (kind != 0x21) return Failure(CodecStatus::Corrupt, "GIF: damaged data (unknown block)", bitmap);
    if (!in.Has(1)) return Failure(CodecStatus::Corrupt, "GIF file ends before its picture", bitmap);
    const uint8_t label = *in.At();
    in.Skip(1);
    std::vector<uint8_t> body;
    if (!in.SubBlocks(label == 0xF9 ? &body : nullptr))
      return Failure(CodecStatus::Corrupt, "GIF file ends inside an extension", bitmap);
    // Graphic control: flags, delay, transparent index. The last one before
    // the picture is the picture's.
    if (label == 0xF9 && body.size() >= 4) transparent = (body[0] & 1) ? body[3] : -1;
  }

  if (!in.Has(9)) return Failure(CodecStatus::Corrupt, "GIF: image descriptor cut short", bitmap);
  const uint8_t* desc = in.At();
  const int frameLeft = GetLE16(desc), frameTop = GetLE16(desc + 2);
  const int fw = GetLE16(desc + 4), fh = GetLE16(desc + 6);
  const uint8_t frameFlags = desc[8];
  in.Skip(9);
  const Layout at = PlaceFrame(screenW, screenH, frameLeft, frameTop, fw, fh);
  DecodeResult result;
  result.info = {ImageFormat::Gif, int(at.canvasWidth), int(at.canvasHeight)};
  if (CodecResult r = CheckDecodeSize(at.canvasWidth, at.canvasHeight, options, ImageFormat::Gif); !r)
    return Failure(r.status, r.reason, bitmap);
  // The frame is decoded whole even where it lies off the screen.
  if (fw > 0 && fh > 0)
    if (CodecResult r = CheckDecodeSize(fw, fh, options, ImageFormat::Gif); !r)
      return Failure(r.status, r.reason, bitmap);

  TColor32 lut[256] = {};
  bool known[256] = {};
  int entries = 0;
  if (frameFlags & 0x80) {
    entries = 2 << (frameFlags & 7);
    if (!ReadColourTable(in, entries, lut)) return Failure(CodecStatus::Corrupt, "GIF: colour table cut short", bitmap);
  } else if (globalEntries) {
    entries = globalEntries;
    std::copy(global, global + 256, lut);
  }
  if (!in.Has(1)) return Failure(CodecStatus::Corrupt, "GIF file ends before its picture data", bitmap);
  // A size of 0 is none the coding has: common readers still show such
  // files, and it is taken for the smallest size a GIF's coding starts
  // from (2).
  const int minCodeSize = *in.At() == 0 ? 2 : *in.At();
  in.Skip(1);
  if (!GifLzwCodeSizeValid(minCodeSize))
    return Failure(CodecStatus::Corrupt, "GIF: invalid code size " + std::to_string(minCodeSize), bitmap);
  if (entries == 0) {
    // No colour table at all: the coding allows a table of the reader's
    // own; common readers show the indices as a grey ramp.
    entries = 1 << std::min(minCodeSize, 8);
    for (int i = 0; i < entries; ++i) {
      const auto v = uint8_t(entries > 1 ? i * 255 / (entries - 1) : 0);
      lut[i] = Color32(v, v, v);
    }
  }
  for (int i = 0; i < entries; ++i) known[i] = true;
  for (int i = entries; i < 256; ++i) lut[i] = 0xFF000000u;
  if (transparent >= 0 && transparent < 256) {
    lut[transparent] = 0;
    known[transparent] = true;
  }

  std::vector<uint8_t> lzw;
  const bool dataWhole = in.SubBlocks(&lzw);
  if (CodecResult r = AllocateBitmap(bitmap, int(at.canvasWidth), int(at.canvasHeight), true); !r)
    return Failure(r.status, r.reason, bitmap);
  const uint64_t pixels = uint64_t(fw) * uint64_t(fh);
  if (pixels == 0) return result;
  FrameWriter writer(bitmap, at, fw, fh, (frameFlags & 0x40) != 0, lut, known);
  const GifLzwResult decoded = DecodeGifLzw(lzw.data(), lzw.size(), minCodeSize, pixels, writer);
  writer.FlushPartRow();
  if (decoded.pixels < pixels) {
    // A frame whose whole data holds no pixel (none at all, or an end code
    // straight away: the smallest GIFs there are) draws nothing: the screen
    // stays transparent, as common readers show it.
    if (decoded.pixels == 0 && dataWhole && decoded.end != GifLzwEnd::BadCode) return result;
    if (decoded.pixels == 0) return Failure(CodecStatus::Corrupt, "GIF: no readable picture data", bitmap);
    const char* why = decoded.end == GifLzwEnd::BadCode ? "damaged"
                      : dataWhole                       ? "ended early"
                                                        : "cut short";
    result.status = CodecStatus::Partial;
    result.reason = std::string("GIF data ") + why + " after " + std::to_string(decoded.pixels / uint64_t(fw)) +
                    " rows; the rest is transparent";
  } else if (writer.BadIndex()) {
    result.status = CodecStatus::Partial;
    result.reason = "GIF pixel indices beyond the colour table (shown black)";
  }
  return result;
}

namespace {

// Skips a chain of data sub-blocks; answers the position after it, or 0.
uint64_t SkipSubBlocks(const ByteSource& src, uint64_t pos) {
  for (;;) {
    uint8_t n;
    if (!src.ReadExact(pos, &n, 1)) return 0;
    pos += 1 + n;
    if (n == 0) return pos;
  }
}

}  // namespace

CodecResult ReadGifInfo(const ByteSource& src, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Gif, 0, 0};
  uint8_t head[13];
  if (!src.ReadExact(0, head, sizeof head) || std::memcmp(head, "GIF8", 4) != 0)
    return CodecResult::Failure(CodecStatus::Corrupt, "GIF: header missing");
  const int screenW = GetLE16(head + 6), screenH = GetLE16(head + 8);
  uint64_t pos = 13;
  if (head[10] & 0x80) pos += 3u * (2u << (head[10] & 7));
  for (;;) {
    uint8_t kind;
    if (!src.ReadExact(pos, &kind, 1)) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: no picture");
    if (kind == 0x21) {
      pos = SkipSubBlocks(src, pos + 2);
      if (!pos) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: damaged extension");
      continue;
    }
    if (kind != 0x2C) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: no picture");
    uint8_t d[9];
    if (!src.ReadExact(pos + 1, d, sizeof d)) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: no picture");
    const Layout at = PlaceFrame(screenW, screenH, GetLE16(d), GetLE16(d + 2), GetLE16(d + 4), GetLE16(d + 6));
    if (at.canvasWidth <= 0 || at.canvasHeight <= 0)
      return CodecResult::Failure(CodecStatus::Corrupt, "GIF: picture of invalid size");
    info.width = int(at.canvasWidth);
    info.height = int(at.canvasHeight);
    return {};
  }
}

}  // namespace codecs
