#include "ImageLoader/decoders/PhotoshopLayers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

constexpr int kGrey = 1, kRgb = 3;
// Channel ids besides the colours.
constexpr int kTransparency = -1, kUserMask = -2;
// Beyond this many layers a file is not a document but a trap.
constexpr int kMaxLayers = 8000;
// The visible layers' areas (and their masks') together, in canvases.
constexpr int kMaxSummedLayerAreas = 16;

// Reads big-endian fields within [0, end); a read past it answers 0 and
// marks the reader failed.
class TReader {
 public:
  TReader(const std::uint8_t* data, std::uint64_t end, std::uint64_t at) : data_(data), end_(end), at_(at) {}
  bool Has(std::uint64_t n) const { return at_ <= end_ && end_ - at_ >= n; }
  bool Failed() const { return failed_; }
  std::uint64_t At() const { return at_; }
  void Seek(std::uint64_t at) { at_ = at; }
  void Skip(std::uint64_t n) {
    if (!Has(n)) failed_ = true;
    at_ = Has(n) ? at_ + n : end_;
  }
  std::uint32_t U(int bytes) {
    if (!Has(std::uint64_t(bytes))) {
      failed_ = true;
      at_ = end_;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | data_[at_++];
    return v;
  }
  std::int32_t S32() { return std::int32_t(U(4)); }
  bool Key(const char* key) const { return Has(4) && std::memcmp(data_ + at_, key, 4) == 0; }
  std::array<char, 4> Tag() {
    std::array<char, 4> k{};
    if (Has(4)) std::memcpy(k.data(), data_ + at_, 4);
    Skip(4);
    return k;
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t end_;
  std::uint64_t at_;
  bool failed_ = false;
};

bool Is(const std::array<char, 4>& k, const char* key) { return std::memcmp(k.data(), key, 4) == 0; }

struct TRect {
  std::int64_t top = 0, left = 0, bottom = 0, right = 0;
  std::int64_t Width() const { return right - left; }
  std::int64_t Height() const { return bottom - top; }
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

TRect ReadRect(TReader& r) {
  TRect rect;
  rect.top = r.S32();
  rect.left = r.S32();
  rect.bottom = r.S32();
  rect.right = r.S32();
  return rect;
}

struct TChannel {
  int id = 0;
  std::uint64_t length = 0;  // compression field included
  std::uint64_t start = 0;   // of its compression field
};

struct TLayer {
  TRect rect;
  std::vector<TChannel> channels;
  std::array<char, 4> blend{};
  int opacity = 255, fill = 255;
  bool clipped = false, hidden = false;
  bool hasMask = false;
  TRect maskRect;
  int maskDefault = 0;
  int section = 0;  // 1, 2: a group's start (open, closed); 3: its end
  std::array<char, 4> sectionBlend{};
  bool adjustment = false;
  bool fromSettings = false;  // a fill or shape: drawn from its settings, its pixels irrelevant
  bool vectorMask = false;    // an enabled one
  bool effects = false;       // enabled layer effects
  bool artboard = false;      // a group drawn on a background of its own
};

// The keys of adjustment layers: they change what lies below them and hold
// no pixels of their own.
bool IsAdjustment(const std::array<char, 4>& k) {
  static const char* const kKeys[] = {"levl", "curv", "brit", "blnc", "hue2", "hue ", "selc", "mixr", "grdm",
                                      "phfl", "expA", "vibA", "thrs", "nvrt", "post", "blwh", "clrL", "CgEd"};
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* key) { return Is(k, key); });
}

bool IsFill(const std::array<char, 4>& k) { return Is(k, "SoCo") || Is(k, "GdFl") || Is(k, "PtFl") || Is(k, "vscg"); }

// Whether a layer-effects descriptor has its effects switched on: its
// "masterFXSwitch" item, a boolean.
bool EffectsOn(const std::uint8_t* data, std::uint64_t at, std::uint64_t n) {
  static const char kItem[] = "masterFXSwitchbool";
  const std::uint8_t* begin = data + at;
  const std::uint8_t* end = begin + n;
  const std::uint8_t* hit = std::search(begin, end, kItem, kItem + sizeof kItem - 1);
  return hit != end && hit + sizeof kItem - 1 < end && hit[sizeof kItem - 1] != 0;
}

// The tagged blocks of a layer record (or of the section's end): signature,
// key, length and data, each block's length padded to an even count.
template <typename Visit>
void ForEachBlock(const std::uint8_t* data, std::uint64_t from, std::uint64_t end, Visit visit) {
  TReader r(data, end, from);
  while (r.Has(12) && (r.Key("8BIM") || r.Key("8B64"))) {
    r.Skip(4);
    const std::array<char, 4> key = r.Tag();
    const std::uint64_t length = r.U(4);
    const std::uint64_t at = r.At();
    if (!r.Has(length)) {
      visit(key, at, end - at);
      return;
    }
    visit(key, at, length);
    r.Seek(at + length);
    // Writers pad to an even count or to four; a block follows either way.
    while (r.Has(4) && !r.Key("8BIM") && !r.Key("8B64") && r.At() < at + length + 4) r.Skip(1);
  }
}

// The layer records and where each channel's data lies. False with a
// reason when the records cannot be read at all.
bool ReadLayers(const std::uint8_t* data, std::uint64_t start, std::uint64_t end, std::vector<TLayer>& layers,
                std::string& why) {
  TReader r(data, end, start);
  const int count = std::abs(int(std::int16_t(r.U(2))));
  if (count > kMaxLayers) {
    why = "too many layers";
    return false;
  }
  layers.resize(std::size_t(count));
  for (TLayer& layer : layers) {
    layer.rect = ReadRect(r);
    const int channels = int(r.U(2));
    if (channels > 56) {
      why = "a layer of too many channels";
      return false;
    }
    for (int c = 0; c < channels; ++c) {
      TChannel ch;
      ch.id = std::int16_t(r.U(2));
      ch.length = r.U(4);
      layer.channels.push_back(ch);
    }
    if (!r.Key("8BIM")) {
      why = "damaged layer records";
      return false;
    }
    r.Skip(4);
    layer.blend = r.Tag();
    layer.opacity = int(r.U(1));
    layer.clipped = r.U(1) != 0;
    const std::uint32_t flags = r.U(1);
    layer.hidden = (flags & 0x02) != 0;
    layer.fromSettings = (flags & 0x18) == 0x18;  // "pixel data irrelevant to the appearance"
    r.Skip(1);
    const std::uint64_t extra = r.U(4);
    const std::uint64_t extraStart = r.At();
    const std::uint64_t extraEnd = std::min(end, extraStart + extra);
    TReader x(data, extraEnd, extraStart);
    const std::uint64_t maskLength = x.U(4);
    const std::uint64_t maskStart = x.At();
    if (maskLength >= 20) {
      layer.maskRect = ReadRect(x);
      layer.maskDefault = int(x.U(1));
      const std::uint32_t flags = x.U(1);
      layer.hasMask = (flags & 0x02) == 0;  // not disabled
    }
    x.Seek(maskStart);
    x.Skip(maskLength);
    x.Skip(x.U(4));  // blending ranges
    const std::uint64_t name = x.U(1);
    x.Skip((name + 4) / 4 * 4 - 1);  // a Pascal string padded to four bytes
    if (!x.Failed())
      ForEachBlock(data, x.At(), extraEnd, [&](const std::array<char, 4>& key, std::uint64_t at, std::uint64_t n) {
        TReader b(data, at + n, at);
        if (Is(key, "lsct") || Is(key, "lsdk")) {
          layer.section = int(b.U(4));
          if (b.Key("8BIM")) {
            b.Skip(4);
            layer.sectionBlend = b.Tag();
          }
        } else if (Is(key, "iOpa")) {
          if (n >= 1) layer.fill = int(b.U(1));
        } else if (IsAdjustment(key)) {
          layer.adjustment = true;
        } else if (IsFill(key)) {
          layer.fromSettings = true;
        } else if (Is(key, "vmsk") || Is(key, "vsms")) {
          b.Skip(4);  // version
          layer.vectorMask = (b.U(4) & 0x04) == 0;  // not disabled
        } else if (Is(key, "artb") || Is(key, "artd") || Is(key, "abdd")) {
          layer.artboard = true;
        } else if (Is(key, "lfx2")) {
          layer.effects = EffectsOn(data, at, n);
        }
      });
    r.Seek(extraStart);
    r.Skip(extra);
    if (r.Failed()) {
      why = "the layer records end early";
      return false;
    }
  }
  // The channels' data follows the records, layer by layer.
  std::uint64_t at = r.At();
  for (TLayer& layer : layers)
    for (TChannel& ch : layer.channels) {
      ch.start = at;
      at += ch.length;
    }
  return true;
}

// The layer and mask section: its layer information (empty when the
// document keeps it in a tagged block), then the global layer mask, then
// the document's tagged blocks.
struct TLayerSection {
  std::uint64_t info = 0, infoEnd = 0;
  std::uint64_t blocks = 0, end = 0;
};

bool ReadLayerSection(const std::uint8_t* data, std::size_t size, std::uint64_t section, TLayerSection& s) {
  TReader head(data, size, section);
  s.end = std::min<std::uint64_t>(size, section + 4 + head.U(4));
  TReader r(data, s.end, head.At());
  const std::uint64_t infoLength = r.U(4);
  s.info = r.At();
  if (r.Failed()) return false;
  s.infoEnd = std::min(s.end, s.info + infoLength);
  r.Seek(s.infoEnd);
  r.Skip(r.U(4));  // global layer mask
  s.blocks = r.Failed() ? s.end : r.At();
  return true;
}

// Where the layer records of the document lie: in the section's layer
// information, or (16-bit documents) in a tagged block after it.
bool FindLayerInfo(const std::uint8_t* data, std::size_t size, std::uint64_t section, std::uint64_t& start,
                   std::uint64_t& end) {
  TLayerSection s;
  if (!ReadLayerSection(data, size, section, s)) return false;
  if (s.infoEnd - s.info >= 2) {
    start = s.info;
    end = s.infoEnd;
    return true;
  }
  bool found = false;
  ForEachBlock(data, s.blocks, s.end, [&](const std::array<char, 4>& key, std::uint64_t at, std::uint64_t n) {
    if (!found && (Is(key, "Lr16") || Is(key, "Lr32") || Is(key, "Layr")) && n >= 2) {
      start = at;
      end = at + n;
      found = true;
    }
  });
  return found;
}

// The area of a layer (or mask) that lies on the canvas, in the layer's
// own coordinates: only those samples are kept.
struct TClip {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
  std::int64_t Area() const { return width * height; }
};

TClip ClipToCanvas(const TRect& r, std::int64_t W, std::int64_t H) {
  TClip c;
  c.left = std::max<std::int64_t>(-r.left, 0);
  c.top = std::max<std::int64_t>(-r.top, 0);
  c.width = std::max<std::int64_t>(std::min(r.right, W) - std::max<std::int64_t>(r.left, 0), 0);
  c.height = std::max<std::int64_t>(std::min(r.bottom, H) - std::max<std::int64_t>(r.top, 0), 0);
  return c;
}

// Inflates a channel's ZIP data a row at a time.
class TInflater {
 public:
  TInflater(const std::uint8_t* data, std::uint64_t size) : next_(data), left_(size) {
    started_ = ok_ = inflateInit(&z_) == Z_OK;
  }
  ~TInflater() {
    if (started_) inflateEnd(&z_);
  }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Fills out with n bytes; false (the rest 0) when the data ends first or
  // is damaged.
  bool Read(std::uint8_t* out, std::uint64_t n) {
    std::uint64_t done = 0;
    while (ok_ && done < n) {
      if (z_.avail_in == 0 && left_ > 0) {
        const uInt chunk = uInt(std::min<std::uint64_t>(left_, 1u << 30));
        z_.next_in = const_cast<Bytef*>(next_);
        z_.avail_in = chunk;
        next_ += chunk;
        left_ -= chunk;
      }
      z_.next_out = out + done;
      z_.avail_out = uInt(std::min<std::uint64_t>(n - done, 1u << 30));
      const uInt before = z_.avail_out;
      const int z = inflate(&z_, Z_NO_FLUSH);
      done += before - z_.avail_out;
      if (z == Z_STREAM_END || (z != Z_OK && z != Z_BUF_ERROR) || (z == Z_BUF_ERROR && left_ == 0 && z_.avail_in == 0))
        ok_ = false;
    }
    std::fill(out + done, out + n, std::uint8_t(0));
    return done == n;
  }

 private:
  z_stream z_{};
  const std::uint8_t* next_;
  std::uint64_t left_;
  bool started_ = false;
  bool ok_ = false;  // more may be read
};

// The samples a channel of a `w` x `h` layer holds within `clip`, at 8
// bits, into out (clip's size). Rows are decoded one at a time, so a
// channel costs one row's memory besides; rows below the clip are not
// decoded at all. False when its data ends early or is damaged (what is
// missing is 0).
bool ReadChannel(const std::uint8_t* data, std::size_t size, const TChannel& ch, std::int64_t w, std::int64_t h,
                 int depth, const TClip& clip, std::vector<std::uint8_t>& out) {
  out.assign(static_cast<std::size_t>(clip.Area()), 0);
  if (clip.Area() == 0) return true;
  // A length that cannot hold the compression field, or data past the
  // file's end, is damage found before any row is decoded.
  if (ch.length < 2 || ch.start > size || size - ch.start < ch.length) return false;
  const std::uint64_t bytesPerSample = std::uint64_t(depth / 8);
  const std::uint64_t rowBytes = std::uint64_t(w) * bytesPerSample;
  const std::uint64_t end = ch.start + ch.length;
  TReader r(data, end, ch.start);
  const int compression = int(r.U(2));
  const std::uint64_t body = r.At();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  // The row's samples within the clip into out.
  const auto keep = [&](std::int64_t y) {
    if (y < clip.top || y >= clip.top + clip.height) return;
    std::uint8_t* to = out.data() + std::uint64_t(y - clip.top) * std::uint64_t(clip.width);
    const std::uint8_t* from = row.data() + std::uint64_t(clip.left) * bytesPerSample;
    if (depth == 8) {
      std::memcpy(to, from, static_cast<std::size_t>(clip.width));
      return;
    }
    for (std::int64_t x = 0; x < clip.width; ++x)
      to[x] = std::uint8_t(((unsigned(from[2 * x]) << 8 | from[2 * x + 1]) * 255u + 32767u) / 65535u);
  };
  const std::int64_t rows = clip.top + clip.height;  // the rows that matter
  bool sound = true;
  if (compression == 0) {
    for (std::int64_t y = clip.top; y < rows; ++y) {
      const std::uint64_t at = body + std::uint64_t(y) * rowBytes;
      const std::uint64_t have = at < end ? std::min(end - at, rowBytes) : 0;
      if (have) std::memcpy(row.data(), data + at, static_cast<std::size_t>(have));
      std::fill(row.begin() + std::ptrdiff_t(have), row.end(), std::uint8_t(0));
      sound = sound && have == rowBytes;
      keep(y);
    }
  } else if (compression == 1) {
    std::uint64_t in = body + std::uint64_t(h) * 2;
    for (std::int64_t y = 0; y < rows; ++y) {
      const std::uint64_t count = r.U(2);
      if (y < clip.top) {
        in += count;
        continue;
      }
      const std::uint64_t rowEnd = std::min(end, in + count);
      std::uint64_t done = 0, at = in;
      while (done < rowBytes && at < rowEnd) {
        const int n = std::int8_t(data[at++]);
        if (n >= 0) {
          const std::uint64_t take = std::min<std::uint64_t>({std::uint64_t(n) + 1, rowEnd - at, rowBytes - done});
          std::memcpy(row.data() + done, data + at, static_cast<std::size_t>(take));
          at += std::uint64_t(n) + 1;
          done += take;
        } else if (n != -128 && at < rowEnd) {
          const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(1 - n), rowBytes - done);
          std::memset(row.data() + done, data[at++], static_cast<std::size_t>(take));
          done += take;
        }
      }
      std::fill(row.begin() + std::ptrdiff_t(done), row.end(), std::uint8_t(0));
      sound = sound && done == rowBytes && in + count <= end;
      in += count;
      keep(y);
    }
    sound = sound && !r.Failed();
  } else if (compression == 2 || compression == 3) {
    TInflater z(data + body, end - body);
    for (std::int64_t y = 0; y < rows; ++y) {
      sound = z.Read(row.data(), rowBytes) && sound;
      if (compression == 3) {  // each sample stored as its difference from the one before
        if (depth == 8) {
          for (std::int64_t x = 1; x < w; ++x) row[std::size_t(x)] = std::uint8_t(row[std::size_t(x)] + row[std::size_t(x - 1)]);
        } else {
          std::uint8_t* p = row.data();
          for (std::int64_t x = 1; x < w; ++x) {
            const unsigned v = (unsigned(p[2 * x] << 8 | p[2 * x + 1]) + unsigned(p[2 * x - 2] << 8 | p[2 * x - 1])) & 0xFFFF;
            p[2 * x] = std::uint8_t(v >> 8);
            p[2 * x + 1] = std::uint8_t(v);
          }
        }
      }
      keep(y);
    }
  } else {
    sound = false;
  }
  return sound;
}

CodecResult Refuse(const std::string& why) {
  return CodecResult::Failure(CodecStatus::UnsupportedFormat,
                              "Photoshop picture: saved without its merged picture (maximize compatibility was off), "
                              "and its layers cannot be composed: " + why);
}

// Whether each layer is hidden by a group around it, and whether a shown
// group blends on its own (which composing here does not do).
bool ApplyGroups(std::vector<TLayer>& layers, std::string& why) {
  // Records run bottom to top; a group's own record comes after what it holds.
  std::vector<bool> hiddenBy{false};
  for (std::size_t i = layers.size(); i-- > 0;) {
    TLayer& layer = layers[i];
    if (layer.section == 1 || layer.section == 2) {
      const bool hidden = hiddenBy.back() || layer.hidden;
      const bool ownBlend = !Is(layer.sectionBlend, "pass") && !Is(layer.sectionBlend, "norm") &&
                            layer.sectionBlend != std::array<char, 4>{};
      if (!hidden && (layer.opacity != 255 || layer.fill != 255 || ownBlend)) {
        why = "a group of its own opacity or blending";
        return false;
      }
      if (!hidden && layer.artboard) {
        why = "artboards are not composed";
        return false;
      }
      hiddenBy.push_back(hidden);
    } else if (layer.section == 3) {
      if (hiddenBy.size() > 1) hiddenBy.pop_back();
    } else {
      layer.hidden = layer.hidden || hiddenBy.back();
    }
  }
  return true;
}

}  // namespace

std::optional<int> PhotoshopLayerCount(const std::uint8_t* data, std::size_t size, std::uint64_t layerSection) {
  std::uint64_t start = 0, end = 0;
  if (!FindLayerInfo(data, size, layerSection, start, end)) return {};
  return int(std::int16_t(TReader(data, end, start).U(2)));
}

bool PhotoshopMergedTransparency(const std::uint8_t* data, std::size_t size, std::uint64_t layerSection) {
  if (const std::optional<int> count = PhotoshopLayerCount(data, size, layerSection); count && *count < 0) return true;
  TLayerSection s;
  if (!ReadLayerSection(data, size, layerSection, s)) return false;
  // A document of no layers whose merged picture has transparency says so
  // by a block of its own (one for each depth).
  bool said = false;
  ForEachBlock(data, s.blocks, s.end, [&](const std::array<char, 4>& key, std::uint64_t, std::uint64_t) {
    said = said || Is(key, "Mtrn") || Is(key, "Mt16") || Is(key, "Mt32");
  });
  return said;
}

CodecResult ComposePhotoshopLayers(const std::uint8_t* data, std::size_t size, const TPhotoshopCanvas& canvas,
                                   TBitmap32& bitmap) {
  bitmap.Delete();
  if (canvas.mode != kRgb && canvas.mode != kGrey) return Refuse("only RGB and grey layers are composed");
  if (canvas.depth != 8 && canvas.depth != 16) return Refuse(std::to_string(canvas.depth) + "-bit layers are not composed");
  std::uint64_t start = 0, end = 0;
  if (!FindLayerInfo(data, size, canvas.layerSection, start, end)) return Refuse("the file holds no layers");
  std::vector<TLayer> layers;
  std::string why;
  if (!ReadLayers(data, start, end, layers, why) || !ApplyGroups(layers, why)) return Refuse(why);

  const int colours = canvas.mode == kRgb ? 3 : 1;
  const std::int64_t W = canvas.width, H = canvas.height;
  // Every layer's and mask's data is decoded whole, however little of it
  // lies on the canvas: what a layer may cover is bounded by the canvas
  // (it may reach past it, as moved layers do), and so is their sum, which
  // the time to decode them follows.
  const std::int64_t mostArea = std::max<std::int64_t>(W * H * 4, 1 << 22);
  const std::int64_t mostSummedArea = W * H * kMaxSummedLayerAreas + (std::int64_t(1) << 24);
  const auto tooLarge = [&](const TRect& r) {
    return r.Width() > W * 4 + 4096 || r.Height() > H * 4 + 4096 || r.Width() * r.Height() > mostArea;
  };
  std::vector<const TLayer*> shown;
  std::int64_t summedArea = 0;
  for (const TLayer& layer : layers) {
    if (layer.hidden || layer.section != 0) continue;
    if (layer.adjustment) return Refuse("adjustment layers are not composed");
    if (layer.fromSettings) return Refuse("fill and shape layers are not composed");
    if (layer.vectorMask) return Refuse("vector masks are not drawn");
    if (layer.effects) return Refuse("layer effects are not drawn");
    if (layer.rect.Empty()) continue;
    if (layer.clipped) return Refuse("layers clipped to the layer below are not composed");
    if (!Is(layer.blend, "norm")) return Refuse("layers blended other than normally are not composed");
    if (tooLarge(layer.rect)) return Refuse("a layer far larger than the picture");
    const bool mask = layer.hasMask && !layer.maskRect.Empty();
    if (mask && tooLarge(layer.maskRect)) return Refuse("a layer mask far larger than the picture");
    summedArea += layer.rect.Width() * layer.rect.Height();
    if (mask) summedArea += layer.maskRect.Width() * layer.maskRect.Height();
    if (summedArea > mostSummedArea)
      return Refuse("its visible layers together are more than " + std::to_string(kMaxSummedLayerAreas) +
                    " times the size of the picture");
    shown.push_back(&layer);
  }
  if (shown.empty()) return Refuse("none of its layers is visible");

  if (!bitmap.SetSize(int(W), int(H))) return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory");
  std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount(), TColor32(0));
  bool damaged = false;
  // Each a plane of the layer's (or mask's) area on the canvas.
  std::vector<std::vector<std::uint8_t>> planes(static_cast<std::size_t>(colours));
  std::vector<std::uint8_t> alpha, mask;
  for (const TLayer* layer : shown) {
    const TRect& r = layer->rect;
    const TClip clip = ClipToCanvas(r, W, H);
    if (clip.Area() == 0) continue;  // wholly off the canvas
    const std::int64_t lw = r.Width(), lh = r.Height();
    const TRect& m = layer->maskRect;
    const TClip maskClip = ClipToCanvas(m, W, H);
    bool haveAlpha = false, haveMask = false;
    for (auto& p : planes) p.assign(static_cast<std::size_t>(clip.Area()), 0);
    for (const TChannel& ch : layer->channels) {
      if (ch.id >= 0 && ch.id < colours) {
        damaged |= !ReadChannel(data, size, ch, lw, lh, canvas.depth, clip, planes[std::size_t(ch.id)]);
      } else if (ch.id == kTransparency) {
        damaged |= !ReadChannel(data, size, ch, lw, lh, canvas.depth, clip, alpha);
        haveAlpha = true;
      } else if (ch.id == kUserMask && layer->hasMask && !m.Empty()) {
        damaged |= !ReadChannel(data, size, ch, m.Width(), m.Height(), canvas.depth, maskClip, mask);
        haveMask = true;
      }
    }
    const unsigned strength = unsigned(layer->opacity) * unsigned(layer->fill);  // 0..255²
    const std::int64_t top = r.top + clip.top, left = r.left + clip.left;
    const std::int64_t maskTop = m.top + maskClip.top, maskLeft = m.left + maskClip.left;
    for (std::int64_t y = top; y < top + clip.height; ++y) {
      TColor32* out = bitmap.ScanLine(int(y));
      for (std::int64_t x = left; x < left + clip.width; ++x) {
        const std::size_t i = std::size_t((y - top) * clip.width + (x - left));
        unsigned a = haveAlpha ? alpha[i] : 255u;
        a = (a * strength + 255u * 255u / 2) / (255u * 255u);
        if (haveMask) {
          const bool inside = y >= maskTop && y < maskTop + maskClip.height && x >= maskLeft &&
                              x < maskLeft + maskClip.width;
          const unsigned mv = inside ? mask[std::size_t((y - maskTop) * maskClip.width + (x - maskLeft))]
                                     : unsigned(layer->maskDefault);
          a = (a * mv + 127) / 255;
        }
        if (a == 0) continue;
        const unsigned sr = planes[0][i];
        const unsigned sg = colours == 3 ? planes[1][i] : sr;
        const unsigned sb = colours == 3 ? planes[2][i] : sr;
        const TColor32 d = out[x];
        const unsigned da = AlphaComponent(d);
        // Over: the layer's share a, what lies below the rest of the way.
        const unsigned below = da * (255 - a);  // 0..255²
        const unsigned total = a * 255 + below;
        const auto mix = [&](unsigned s, unsigned dc) { return std::uint8_t((s * a * 255 + dc * below + total / 2) / total); };
        out[x] = Color32(mix(sr, RedComponent(d)), mix(sg, GreenComponent(d)), mix(sb, BlueComponent(d)),
                         std::uint8_t((total + 127) / 255));
      }
    }
  }
  if (damaged)
    return CodecResult::Failure(CodecStatus::Partial,
                                "Photoshop picture: layer data ends early or is damaged; what is missing is transparent");
  return {};
}

}  // namespace pack
