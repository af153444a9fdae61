// Photoshop documents saved without their merged picture: their layers are
// composed (visibility, groups, transparency, opacity, fill, masks; raw,
// run-length and ZIP channel data; 16-bit layers in their tagged block), or
// the file is refused with a reason where composing would show it wrongly.
#include "ImageLoader/decoders/PhotoshopDecoder.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using codecs::CodecStatus;

namespace {

constexpr int kW = 6, kH = 4;

void Put16(QByteArray& b, int v) {
  b += char((v >> 8) & 0xFF);
  b += char(v & 0xFF);
}
void Put32(QByteArray& b, std::int64_t v) {
  for (int shift : {24, 16, 8, 0}) b += char((v >> shift) & 0xFF);
}

struct Rect {
  int top = 0, left = 0, bottom = kH, right = kW;
};

struct Layer {
  Rect rect;
  std::vector<int> colour;  // one value a colour channel (0..255, or 0..65535 at 16 bits)
  std::vector<int> alpha;   // the transparency channel, row by row over rect; empty: none
  std::string blend = "norm";
  int opacity = 255, fill = 255;
  bool hidden = false, clipped = false, adjustment = false;
  int section = -1;  // a section divider block of this type (1 group, 3 its end)
  bool hasMask = false, maskDisabled = false;
  Rect maskRect;
  int maskDefault = 0;
  int compression = 0;  // of every channel: 0 raw, 1 run-length, 2 ZIP, 3 ZIP with prediction
  std::vector<std::pair<const char*, QByteArray>> blocks;  // further tagged blocks: key, data
};

// Blocks of the kinds composing must not pass over: a vector mask (on or
// off), layer effects (switched on or off), a solid colour fill.
QByteArray VectorMask(bool disabled) { return QByteArray("\0\0\0\3\0\0\0", 7) + char(disabled ? 4 : 0); }
QByteArray Effects(bool on) { return QByteArray("\0\0\0\16masterFXSwitchbool", 22) + char(on ? 1 : 0) + '\0'; }
const QByteArray kFill("\0\0\0\20", 4);

struct Doc {
  int mode = 3;  // RGB; 1 grey
  int depth = 8;
  std::vector<Layer> layers;  // bottom to top
  bool imageData = true;      // a blank merged picture after the layers (false: the file ends)
};

// The samples of rows `rows` x `cols`, big-endian at 16 bits.
QByteArray Encode(const std::vector<int>& samples, int rows, int cols, int depth, int compression) {
  const int bytes = depth / 8;
  std::vector<QByteArray> lines;
  for (int y = 0; y < rows; ++y) {
    QByteArray line;
    int previous = 0;
    for (int x = 0; x < cols; ++x) {
      const int v = samples[std::size_t(y * cols + x)];
      const int stored = compression == 3 ? (v - previous) & (depth == 16 ? 0xFFFF : 0xFF) : v;
      previous = v;
      if (bytes == 2) Put16(line, stored); else line += char(stored);
    }
    lines.push_back(line);
  }
  QByteArray out;
  Put16(out, compression);
  if (compression == 0) {
    for (const QByteArray& l : lines) out += l;
  } else if (compression == 1) {
    QByteArray packed;
    for (const QByteArray& l : lines) {  // literal packets of up to 128 bytes
      QByteArray p;
      for (int at = 0; at < l.size(); at += 128) {
        const int n = std::min<int>(128, int(l.size()) - at);
        p += char(n - 1);
        p += l.mid(at, n);
      }
      Put16(out, int(p.size()));
      packed += p;
    }
    out += packed;
  } else {
    QByteArray all;
    for (const QByteArray& l : lines) all += l;
    std::vector<Bytef> z(compressBound(uLong(all.size())));
    uLongf n = uLongf(z.size());
    EXPECT_EQ(compress(z.data(), &n, reinterpret_cast<const Bytef*>(all.constData()), uLong(all.size())), Z_OK);
    out += QByteArray(reinterpret_cast<const char*>(z.data()), qsizetype(n));
  }
  return out;
}

QByteArray Block(const char* key, const QByteArray& data) {
  QByteArray b("8BIM");
  b += key;
  Put32(b, data.size());
  b += data;
  if (b.size() % 2) b += '\0';
  return b;
}

QByteArray Bytes(const Doc& d) {
  const int colours = d.mode == 3 ? 3 : d.mode == 4 ? 4 : 1;
  QByteArray records, channelData;
  for (const Layer& l : d.layers) {
    const int rows = l.rect.bottom - l.rect.top, cols = l.rect.right - l.rect.left;
    std::vector<std::pair<int, QByteArray>> channels;
    for (std::size_t c = 0; c < l.colour.size(); ++c)
      channels.emplace_back(int(c), Encode(std::vector<int>(std::size_t(rows * cols), l.colour[c]), rows, cols,
                                           d.depth, l.compression));
    if (!l.alpha.empty()) channels.emplace_back(-1, Encode(l.alpha, rows, cols, d.depth, l.compression));
    if (l.hasMask) {
      const int mr = l.maskRect.bottom - l.maskRect.top, mc = l.maskRect.right - l.maskRect.left;
      channels.emplace_back(-2, Encode(std::vector<int>(std::size_t(mr * mc), d.depth == 16 ? 65535 : 255), mr, mc,
                                       d.depth, l.compression));
    }
    for (int v : {l.rect.top, l.rect.left, l.rect.bottom, l.rect.right}) Put32(records, v);
    Put16(records, int(channels.size()));
    for (const auto& [id, bytes] : channels) {
      Put16(records, id & 0xFFFF);
      Put32(records, bytes.size());
      channelData += bytes;
    }
    records += "8BIM";
    records += QByteArray(l.blend.c_str(), 4);
    records += char(l.opacity);
    records += char(l.clipped ? 1 : 0);
    records += char(l.hidden ? 0x0A : 0x08);
    records += '\0';
    QByteArray extra;
    if (l.hasMask) {
      Put32(extra, 20);
      for (int v : {l.maskRect.top, l.maskRect.left, l.maskRect.bottom, l.maskRect.right}) Put32(extra, v);
      extra += char(l.maskDefault);
      extra += char(l.maskDisabled ? 0x02 : 0);
      extra += QByteArray(2, '\0');
    } else {
      Put32(extra, 0);
    }
    Put32(extra, 0);  // blending ranges
    extra += QByteArray("\x05group\0\0", 8);  // a name, padded to four
    if (l.section >= 0) {
      QByteArray s;
      Put32(s, l.section);
      s += "8BIMpass";
      extra += Block("lsct", s);
    }
    if (l.fill != 255) extra += Block("iOpa", QByteArray(1, char(l.fill)) + QByteArray(3, '\0'));
    if (l.adjustment) extra += Block("levl", QByteArray(2, '\0'));
    for (const auto& [key, data] : l.blocks) extra += Block(key, data);
    Put32(records, extra.size());
    records += extra;
  }
  QByteArray info;
  Put16(info, int(d.layers.size()));
  info += records + channelData;
  if (info.size() % 2) info += '\0';

  QByteArray b("8BPS");
  Put16(b, 1);
  b += QByteArray(6, '\0');
  Put16(b, colours);
  Put32(b, kH);
  Put32(b, kW);
  Put16(b, d.depth);
  Put16(b, d.mode);
  Put32(b, 0);  // colour mode data
  // Version information: the merged picture is not real.
  const QByteArray version = QByteArray("\0\0\0\1\0\0\0\0\0", 9);
  QByteArray resources("8BIM");
  Put16(resources, 0x0421);
  resources += QByteArray(2, '\0');
  Put32(resources, version.size());
  resources += version + '\0';
  Put32(b, resources.size());
  b += resources;
  QByteArray section;
  if (d.depth == 16) {  // as Photoshop keeps 16-bit layers: in a tagged block
    Put32(section, 0);
    Put32(section, 0);  // global layer mask
    section += Block("Lr16", info);
  } else {
    Put32(section, info.size());
    section += info;
    Put32(section, 0);
  }
  Put32(b, section.size());
  b += section;
  if (d.imageData) {
    Put16(b, 0);
    b += QByteArray(colours * kW * kH * (d.depth / 8), char(0xFF));  // blank white
  }
  return b;
}

codecs::CodecResult Decode(const Doc& d, TBitmap32& b) {
  const QByteArray bytes = Bytes(d);
  return pack::DecodePhotoshop(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                               kMaxBitmapPixels, b);
}

Layer Full(std::vector<int> colour) {
  Layer l;
  l.colour = std::move(colour);
  return l;
}

const std::vector<int> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

struct Probe {
  int x, y;
  TColor32 want;
};

// The fault: a document saved without its merged picture was refused,
// though its layers hold the picture. They are now composed as shown.
TEST(PhotoshopLayers, VisibleLayersAreComposed) {
  const TColor32 red = Color32(255, 0, 0), green = Color32(0, 255, 0), blue = Color32(0, 0, 255);
  std::vector<std::pair<const char*, Doc>> docs;
  std::vector<std::vector<Probe>> probes;
  const auto add = [&](const char* what, Doc d, std::vector<Probe> p) {
    docs.emplace_back(what, std::move(d));
    probes.push_back(std::move(p));
  };
  {
    Doc d;
    Layer top = Full(kBlue);
    top.rect = {-2, -2, 2, 3};  // partly off the canvas
    d.layers = {Full(kRed), top};
    add("opaque layers, bottom to top", d, {{0, 0, blue}, {2, 1, blue}, {3, 1, red}, {0, 2, red}});
    for (int compression : {1, 2, 3}) {
      for (Layer& l : d.layers) l.compression = compression;
      add(compression == 1 ? "run-length channels" : "ZIP channels", d, {{0, 0, blue}, {3, 1, red}});
    }
    d.imageData = false;
    add("no image data at all", d, {{0, 0, blue}, {3, 3, red}});
  }
  {
    Doc d;
    Layer hidden = Full(kBlue);
    hidden.hidden = true;
    Layer end = Full({});
    end.rect = {0, 0, 0, 0};
    end.section = 3;
    Layer group = end;
    group.section = 1;
    group.hidden = true;
    d.layers = {Full(kRed), hidden, end, Full(kGreen), group};
    add("a hidden layer, a hidden group", d, {{0, 0, red}, {5, 3, red}});
    d.layers[4].hidden = false;
    add("a shown group", d, {{0, 0, green}});
  }
  {
    Doc d;
    Layer half = Full(kBlue);
    half.opacity = 128;
    d.layers = {Full(kRed), half};
    add("opacity", d, {{1, 1, Color32(127, 0, 128)}});
    d.layers[1].opacity = 255;
    d.layers[1].fill = 128;
    add("fill opacity", d, {{1, 1, Color32(127, 0, 128)}});
    d.layers[1].fill = 255;
    d.layers[1].alpha.assign(kW * kH, 128);
    d.layers[1].alpha[0] = 0;
    add("transparency", d, {{1, 1, Color32(127, 0, 128)}, {0, 0, red}});
    d.layers = {half};
    add("nothing below", d, {{1, 1, Color32(0, 0, 255, 128)}});
  }
  {
    Doc d;
    Layer masked = Full(kBlue);
    masked.hasMask = true;
    masked.maskRect = {0, 0, 2, 3};  // shows through the mask there, hidden elsewhere (default 0)
    d.layers = {Full(kRed), masked};
    add("layer mask", d, {{0, 0, blue}, {2, 1, blue}, {3, 1, red}, {0, 2, red}});
    d.layers[1].maskDisabled = true;
    add("layer mask disabled", d, {{3, 1, blue}, {0, 2, blue}});
    d.layers[1].blocks = {{"vmsk", VectorMask(true)}, {"lfx2", Effects(false)}};
    add("vector mask disabled, effects switched off", d, {{3, 1, blue}, {0, 2, blue}});
  }
  {
    Doc d;
    d.mode = 1;
    d.depth = 16;
    Layer top = Full({0x8080});
    top.rect = {0, 0, 2, kW};
    top.compression = 3;
    d.layers = {Full({65535}), top};
    d.layers[0].compression = 1;
    add("16-bit grey", d, {{0, 0, Color32(128, 128, 128)}, {0, 3, Color32(255, 255, 255)}});
    d.layers[1].blend = "mul ";
    d.layers[1].hidden = true;
    add("a hidden layer blended otherwise", d, {{0, 0, Color32(255, 255, 255)}});
  }
  for (std::size_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE(docs[i].first);
    TBitmap32 b;
    const codecs::CodecResult r = Decode(docs[i].second, b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), kW);
    ASSERT_EQ(b.Height(), kH);
    for (const Probe& p : probes[i]) EXPECT_EQ(b.PixelPtr(p.x, p.y)[0], p.want) << p.x << "," << p.y;
  }
}

// What composing here would show wrongly is refused with a reason, never
// shown as a blank or half-made picture.
TEST(PhotoshopLayers, WhatCannotBeComposedIsRefusedWithAReason) {
  const auto over = [](const std::function<void(Layer&)>& change) {
    Doc d;
    d.layers = {Full(kRed), Full(kBlue)};
    change(d.layers[1]);
    return d;
  };
  Doc cmyk;
  cmyk.mode = 4;
  cmyk.layers = {Full({0, 0, 0, 0})};
  Doc artboard;
  Layer end = Full({}), board = Full({});
  end.rect = board.rect = {0, 0, 0, 0};
  end.section = 3;
  board.section = 1;
  board.blocks = {{"artb", QByteArray(4, '\0')}};
  artboard.layers = {end, Full(kRed), board};
  Doc none;
  none.layers = {Full(kRed)};
  none.layers[0].hidden = true;
  const struct {
    const char* what;
    Doc doc;
    const char* reason;
  } cases[] = {
      {"multiply", over([](Layer& l) { l.blend = "mul "; }), "blended other than normally"},
      {"clipped", over([](Layer& l) { l.clipped = true; }), "clipped"},
      {"adjustment", over([](Layer& l) { l.adjustment = true; }), "adjustment"},
      {"fill", over([](Layer& l) { l.blocks = {{"SoCo", kFill}}; l.rect = {0, 0, 0, 0}; }), "fill and shape"},
      {"vector mask", over([](Layer& l) { l.blocks = {{"vmsk", VectorMask(false)}}; }), "vector masks"},
      {"effects", over([](Layer& l) { l.blocks = {{"lfx2", Effects(true)}}; }), "layer effects"},
      {"CMYK", cmyk, "RGB and grey"},
      {"artboard", artboard, "artboards"},
      {"nothing visible", none, "none of its layers is visible"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 b;
    const codecs::CodecResult r = Decode(c.doc, b);
    EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat);
    EXPECT_NE(r.reason.find("merged picture"), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_TRUE(b.Empty());
  }
}

// What composing costs is bounded by the canvas: only the area of a layer
// (or mask) on the canvas is kept, a layer or mask may cover at most four
// canvases (with a margin for small ones), and the visible layers and
// masks together at most sixteen (with a margin of 16 megapixels): a file
// of a few megabytes of ZIP data could otherwise make the decoder inflate
// and compose gigapixels. Beyond that the file is refused with a reason.
TEST(PhotoshopLayers, ComposingIsBoundedByTheCanvas) {
  const TColor32 red = Color32(255, 0, 0), blue = Color32(0, 0, 255);
  for (int compression : {0, 1, 2, 3}) {
    SCOPED_TRACE(compression);
    Doc d;
    Layer wide = Full(kBlue);
    wide.rect = {-3, -5, kH + 2, kW + 4};  // past every side
    wide.hasMask = true;
    wide.maskRect = {-1, -2, 2, 3};  // shows the top-left corner, off the canvas too
    wide.compression = compression;
    d.layers = {Full(kRed), wide};
    d.layers[0].compression = compression;
    TBitmap32 b;
    const codecs::CodecResult r = Decode(d, b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    for (const Probe& p : {Probe{0, 0, blue}, Probe{2, 1, blue}, Probe{3, 0, red}, Probe{0, 2, red},
                           Probe{kW - 1, kH - 1, red}})
      EXPECT_EQ(b.PixelPtr(p.x, p.y)[0], p.want) << p.x << "," << p.y;
  }
  // Layers without channels: the bounds are checked before any data is read.
  const auto layers = [](int count, Rect rect) {
    Doc d;
    for (int i = 0; i < count; ++i) {
      Layer l = Full({});
      l.rect = rect;
      d.layers.push_back(l);
    }
    return d;
  };
  Doc bigMask = layers(1, Rect{});
  bigMask.layers[0].hasMask = true;
  bigMask.layers[0].maskRect = {0, 0, 1500, 3000};  // each side within bounds, its area not
  const struct {
    const char* what;
    Doc doc;
    const char* reason;  // empty: composed
  } cases[] = {
      {"three layers of four megapixels", layers(3, {0, 0, 2048, 2048}), ""},
      {"five layers of four megapixels", layers(5, {0, 0, 2048, 2048}), "more than 16 times the size"},
      {"a layer of more than four megapixels", layers(1, {0, 0, 2049, 2048}), "layer far larger"},
      {"a mask of more than four megapixels", bigMask, "mask far larger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 b;
    const codecs::CodecResult r = Decode(c.doc, b);
    if (!*c.reason) {
      EXPECT_TRUE(r.Succeeded()) << r.reason;
      EXPECT_EQ(b.Width(), kW);
      continue;
    }
    EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_TRUE(b.Empty());
  }
}

// Layer data cut short or scrambled anywhere: a picture with what could be
// read, or a refusal with a reason; never anything in between.
TEST(PhotoshopLayers, DamagedLayerDataFailsOrLoadsPartly) {
  Doc d;
  Layer masked = Full(kBlue);
  masked.rect = {1, 1, 4, 5};
  masked.alpha.assign(12, 200);
  masked.hasMask = true;
  masked.maskRect = {0, 0, 3, 3};
  masked.compression = 1;
  Layer zip = Full(kGreen);
  zip.compression = 3;
  zip.rect = {2, 0, 4, 6};
  d.layers = {Full(kRed), masked, zip};
  d.imageData = false;
  const QByteArray whole = Bytes(d);
  const auto check = [](const QByteArray& bytes, const std::string& what) {
    TBitmap32 b;
    const codecs::CodecResult r = pack::DecodePhotoshop(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                        std::size_t(bytes.size()), kMaxBitmapPixels, b);
    if (r.Succeeded()) {
      EXPECT_FALSE(b.Empty()) << what;
      if (r.status == CodecStatus::Partial) {
        EXPECT_FALSE(r.reason.empty()) << what;
      }
    } else {
      EXPECT_TRUE(b.Empty()) << what;
      EXPECT_FALSE(r.reason.empty()) << what;
    }
  };
  for (qsizetype cut = 0; cut < whole.size(); ++cut) check(whole.left(cut), "cut at " + std::to_string(cut));
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    QByteArray bytes = whole;
    for (int i = 0; i <= round % 6; ++i) bytes[qsizetype(rng() % std::uint32_t(bytes.size()))] = char(rng());
    check(bytes, "round " + std::to_string(round));
  }
}

}  // namespace
