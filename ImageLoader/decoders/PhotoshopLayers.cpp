#include "ImageLoader/decoders/PhotoshopLayers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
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

// Where the layer records of the document lie: in the section's layer
// information, or (16-bit documents) in a tagged block after it.
bool FindLayerInfo(const std::uint8_t* data, std::size_t size, std::uint64_t section, std::uint64_t& start,
                   std::uint64_t& end) {
  TReader head(data, size, section);
  const std::uint64_t sectionEnd = std::min<std::uint64_t>(size, section + 4 + head.U(4));
  TReader r(data, sectionEnd, head.At());
  const std::uint64_t infoLength = r.U(4);
  const std::uint64_t info = r.At();
  if (r.Failed()) return false;
  if (infoLength >= 2) {
    start = info;
    end = std::min(sectionEnd, info + infoLength);
    return true;
  }
  r.Seek(info + infoLength);
  r.Skip(r.U(4));  // global layer mask
  bool found = false;
  if (!r.Failed())
    ForEachBlock(data, r.At(), sectionEnd, [&](const std::array<char, 4>& key, std::uint64_t at, std::uint64_t n) {
      if (!found && (Is(key, "Lr16") || Is(key, "Layr")) && n >= 2) {
        start = at;
        end = at + n;
        found = true;
      }
    });
  return found;
}

// One channel's samples at 8 bits, `w` x `h` of them; false when its data
// ends early or is damaged (what is missing is 0).
bool ReadChannel(const std::uint8_t* data, std::size_t size, const TChannel& ch, std::int64_t w, std::int64_t h,
                 int depth, std::vector<std::uint8_t>& out) {
  const std::uint64_t rowBytes = std::uint64_t(w) * std::uint64_t(depth / 8);
  const std::uint64_t total = rowBytes * std::uint64_t(h);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(total), 0);
  const std::uint64_t end = std::min<std::uint64_t>(size, ch.start + ch.length);
  bool sound = ch.start + ch.length <= size && ch.length >= 2;
  TReader r(data, end, ch.start);
  const int compression = int(r.U(2));
  const std::uint64_t body = r.At();
  if (compression == 0) {
    const std::uint64_t have = end > body ? std::min(end - body, total) : 0;
    if (have) std::memcpy(raw.data(), data + body, static_cast<std::size_t>(have));
    sound = sound && have == total;
  } else if (compression == 1) {
    std::uint64_t in = body + std::uint64_t(h) * 2;
    for (std::int64_t y = 0; y < h; ++y) {
      const std::uint64_t count = r.U(2);
      const std::uint64_t rowEnd = std::min(end, in + count);
      std::uint8_t* row = raw.data() + std::uint64_t(y) * rowBytes;
      std::uint64_t done = 0, at = in;
      while (done < rowBytes && at < rowEnd) {
        const int n = std::int8_t(data[at++]);
        if (n >= 0) {
          const std::uint64_t take = std::min<std::uint64_t>({std::uint64_t(n) + 1, rowEnd - at, rowBytes - done});
          std::memcpy(row + done, data + at, static_cast<std::size_t>(take));
          at += std::uint64_t(n) + 1;
          done += take;
        } else if (n != -128 && at < rowEnd) {
          const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(1 - n), rowBytes - done);
          std::memset(row + done, data[at++], static_cast<std::size_t>(take));
          done += take;
        }
      }
      sound = sound && done == rowBytes && in + count <= end;
      in += count;
    }
    sound = sound && !r.Failed();
  } else if (compression == 2 || compression == 3) {
    uLongf got = uLongf(total);
    const int z = end > body ? uncompress(raw.data(), &got, data + body, uLong(end - body)) : Z_DATA_ERROR;
    sound = sound && z == Z_OK && got == total;
    if (compression == 3)  // each sample stored as its difference from the one before
      for (std::int64_t y = 0; y < h; ++y) {
        std::uint8_t* row = raw.data() + std::uint64_t(y) * rowBytes;
        if (depth == 8) {
          for (std::int64_t x = 1; x < w; ++x) row[x] = std::uint8_t(row[x] + row[x - 1]);
        } else {
          for (std::int64_t x = 1; x < w; ++x) {
            const unsigned v = (unsigned(row[2 * x] << 8 | row[2 * x + 1]) +
                                unsigned(row[2 * x - 2] << 8 | row[2 * x - 1])) & 0xFFFF;
            row[2 * x] = std::uint8_t(v >> 8);
            row[2 * x + 1] = std::uint8_t(v);
          }
        }
      }
  } else {
    sound = false;
  }
  out.resize(static_cast<std::size_t>(std::uint64_t(w) * std::uint64_t(h)));
  if (depth == 8) {
    out.swap(raw);
  } else {
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = std::uint8_t(((unsigned(raw[2 * i]) << 8 | raw[2 * i + 1]) * 255u + 32767u) / 65535u);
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
  std::vector<const TLayer*> shown;
  for (const TLayer& layer : layers) {
    if (layer.hidden || layer.section != 0) continue;
    if (layer.adjustment) return Refuse("adjustment layers are not composed");
    if (layer.fromSettings) return Refuse("fill and shape layers are not composed");
    if (layer.vectorMask) return Refuse("vector masks are not drawn");
    if (layer.effects) return Refuse("layer effects are not drawn");
    if (layer.rect.Empty()) continue;
    if (layer.clipped) return Refuse("layers clipped to the layer below are not composed");
    if (!Is(layer.blend, "norm")) return Refuse("layers blended other than normally are not composed");
    // A layer beyond the cap would take more memory than the picture may.
    if (layer.rect.Width() > W * 4 + 4096 || layer.rect.Height() > H * 4 + 4096 ||
        layer.rect.Width() * layer.rect.Height() > std::max<std::int64_t>(W * H * 4, 1 << 22))
      return Refuse("a layer far larger than the picture");
    shown.push_back(&layer);
  }
  if (shown.empty()) return Refuse("none of its layers is visible");

  if (!bitmap.SetSize(int(W), int(H))) return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory");
  std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount(), TColor32(0));
  bool damaged = false;
  std::vector<std::vector<std::uint8_t>> planes(static_cast<std::size_t>(colours));
  std::vector<std::uint8_t> alpha, mask;
  for (const TLayer* layer : shown) {
    const TRect& r = layer->rect;
    const std::int64_t lw = r.Width(), lh = r.Height();
    bool haveAlpha = false, haveMask = false;
    for (auto& p : planes) p.assign(static_cast<std::size_t>(lw * lh), 0);
    for (const TChannel& ch : layer->channels) {
      if (ch.id >= 0 && ch.id < colours) {
        damaged |= !ReadChannel(data, size, ch, lw, lh, canvas.depth, planes[std::size_t(ch.id)]);
      } else if (ch.id == kTransparency) {
        damaged |= !ReadChannel(data, size, ch, lw, lh, canvas.depth, alpha);
        haveAlpha = true;
      } else if (ch.id == kUserMask && layer->hasMask && !layer->maskRect.Empty() &&
                 layer->maskRect.Width() <= W * 4 + 4096 && layer->maskRect.Height() <= H * 4 + 4096) {
        damaged |= !ReadChannel(data, size, ch, layer->maskRect.Width(), layer->maskRect.Height(), canvas.depth, mask);
        haveMask = true;
      }
    }
    const unsigned strength = unsigned(layer->opacity) * unsigned(layer->fill);  // 0..255²
    const TRect& m = layer->maskRect;
    for (std::int64_t y = std::max<std::int64_t>(r.top, 0); y < std::min(r.bottom, H); ++y) {
      TColor32* out = bitmap.ScanLine(int(y));
      for (std::int64_t x = std::max<std::int64_t>(r.left, 0); x < std::min(r.right, W); ++x) {
        const std::size_t i = std::size_t((y - r.top) * lw + (x - r.left));
        unsigned a = haveAlpha ? alpha[i] : 255u;
        a = (a * strength + 255u * 255u / 2) / (255u * 255u);
        if (haveMask) {
          const bool inside = y >= m.top && y < m.bottom && x >= m.left && x < m.right;
          const unsigned mv =
              inside ? mask[std::size_t((y - m.top) * m.Width() + (x - m.left))] : unsigned(layer->maskDefault);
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
