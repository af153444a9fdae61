// GIF: first-frame composition on the logical screen, transparency,
// interlacing, damaged data; the writer's palette and transparent key.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/gif/GifInput.h"
#include "ImageLoader/codecs/gif/GifOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

struct Frame {
  int left, top, width, height;
  bool interlace = false;
  int transparent = -1;
  std::vector<uint8_t> indices;  // rows top-down
  int localColours = 0;          // a local colour table of this many entries
};

// A GIF with a global table of `colours` entries (entry i = (i*40, 255-i*40, i)).
std::vector<uint8_t> MakeGif(int screenW, int screenH, int colours, const std::vector<Frame>& frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* d, int n) {
    auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
    v->insert(v->end(), d, d + n);
    return n;
  }, &err);
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> c(static_cast<size_t>(colours));
  for (int i = 0; i < colours; ++i) c[size_t(i)] = {GifByteType(i * 40), GifByteType(255 - i * 40), GifByteType(i)};
  ColorMapObject* map = GifMakeMapObject(colours, c.data());
  EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map);
  for (const Frame& f : frames) {
    if (f.transparent >= 0) {
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    ColorMapObject* local = nullptr;
    if (f.localColours) {
      std::vector<GifColorType> lc(size_t(f.localColours), GifColorType{7, 7, 7});
      local = GifMakeMapObject(f.localColours, lc.data());
    }
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
    std::vector<int> order;
    if (f.interlace) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order)
      EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width)), f.width);
    if (local) GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

TColor32 Global(int i) { return Color32(uint8_t(i * 40), uint8_t(255 - i * 40), uint8_t(i)); }  // wraps

std::vector<uint8_t> Pattern(int w, int h, int colours) {
  std::vector<uint8_t> v(size_t(w) * size_t(h));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 3 + i / size_t(w)) % size_t(colours));
  return v;
}

TEST(GifDecode, FirstFrameOnTheLogicalScreenWithTransparency) {
  Frame first{2, 3, 4, 2, false, 1, {0, 1, 2, 3, 3, 2, 1, 0}};
  Frame second{0, 0, 10, 8, false, -1, std::vector<uint8_t>(80, 2)};
  const std::vector<uint8_t> file = MakeGif(10, 8, 4, {first, second});
  TBitmap32 b;
  const DecodeResult r = DecodeGif(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  ASSERT_EQ(b.Width(), 10);
  ASSERT_EQ(b.Height(), 8);
  EXPECT_EQ(b.ScanLine(0)[0], 0u);  // off the frame: transparent
  EXPECT_EQ(b.ScanLine(3)[2], Global(0));
  EXPECT_EQ(b.ScanLine(3)[3], 0u);  // the transparent index
  EXPECT_EQ(b.ScanLine(4)[2], Global(3));
  EXPECT_EQ(b.ScanLine(4)[5], Global(0));
  EXPECT_EQ(b.ScanLine(5)[2], 0u);
  MemorySource ms(file.data(), file.size());
  ImageInfo info;
  ASSERT_TRUE(ReadGifInfo(ms, info).Succeeded());
  EXPECT_EQ(info.width, 10);
  EXPECT_EQ(info.height, 8);
}

TEST(GifDecode, InterlacedRowsAndLocalColourTable) {
  Frame f{0, 0, 5, 11, true, -1, Pattern(5, 11, 4)};
  std::vector<uint8_t> file = MakeGif(5, 11, 4, {f});
  TBitmap32 b;
  ASSERT_EQ(DecodeGif(file.data(), file.size(), b).status, CodecStatus::Ok);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(b.ScanLine(y)[x], Global(f.indices[size_t(y * 5 + x)])) << x << "," << y;
  f.interlace = false;
  f.localColours = 4;
  file = MakeGif(5, 11, 4, {f});
  ASSERT_EQ(DecodeGif(file.data(), file.size(), b).status, CodecStatus::Ok);
  EXPECT_EQ(b.ScanLine(3)[3], Color32(7, 7, 7));
}

TEST(GifDecode, FrameLargerThanTheScreenSetsTheSize) {
  Frame f{3, 3, 6, 4, false, -1, Pattern(6, 4, 2)};
  const std::vector<uint8_t> file = MakeGif(4, 4, 2, {f});
  TBitmap32 b;
  ASSERT_EQ(DecodeGif(file.data(), file.size(), b).status, CodecStatus::Ok);
  EXPECT_EQ(b.Width(), 6);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(b.ScanLine(0)[0], Global(f.indices[0]));
  MemorySource ms(file.data(), file.size());
  ImageInfo info;
  ASSERT_TRUE(ReadGifInfo(ms, info).Succeeded());
  EXPECT_EQ(info.width, 6);
}

// The fault: a frame whose data holds no pixel (the 26-byte GIF of one
// pixel, its data an empty chain) was refused as "no readable picture
// data", where vips shows a transparent pixel; so was a frame of 12337 x 1
// on a screen of 0 x 0. The frame draws nothing: the picture is the
// transparent screen, the frame's size where the screen is empty.
TEST(GifDecode, AFrameWithoutPixelsLeavesTheScreenTransparent) {
  const auto gif = [](int screenW, int screenH, int w, int h, std::vector<uint8_t> data) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screenW), uint8_t(screenW >> 8),
                              uint8_t(screenH), uint8_t(screenH >> 8), 0, 0, 0};
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2});
    if (!data.empty()) g.push_back(uint8_t(data.size()));
    g.insert(g.end(), data.begin(), data.end());
    g.insert(g.end(), {0, 0x3B});
    return g;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
  } cases[] = {
      {"one pixel, no data at all", gif(1, 1, 1, 1, {}), 1, 1},
      {"an empty screen, a frame of 12337 x 1", gif(0, 0, 12337, 1, {}), 12337, 1},
      {"a clear code, then the end code", gif(3, 2, 3, 2, {0x2C}), 3, 2},  // codes 4 and 5 in 3 bits
  };
  ASSERT_EQ(cases[0].file.size(), 26u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 b;
    const DecodeResult r = DecodeGif(c.file.data(), c.file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    EXPECT_TRUE(std::all_of(b.Bits(), b.Bits() + b.PixelCount(), [](TColor32 p) { return p == 0; }));
    MemorySource ms(c.file.data(), c.file.size());
    ImageInfo info;
    ASSERT_TRUE(ReadGifInfo(ms, info).Succeeded());
    EXPECT_EQ(info.width, c.width);
  }
  // Data that breaks off before its first pixel is still nothing to show.
  std::vector<uint8_t> cut = gif(4, 4, 4, 4, {0x2C});
  cut.resize(cut.size() - 2);
  TBitmap32 b;
  EXPECT_EQ(DecodeGif(cut.data(), cut.size(), b).status, CodecStatus::Corrupt);
  EXPECT_TRUE(b.Empty());
}

TEST(GifDecode, DamagedData) {
  // Index 3 against a table of 2 entries: black, and reported. The file is
  // written with 4 entries, then its table cut to 2.
  Frame bad{0, 0, 4, 4, false, -1, {0, 1, 0, 1, 0, 3, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}};
  std::vector<uint8_t> file = MakeGif(4, 4, 4, {bad});
  file[10] = uint8_t(file[10] & ~7);
  file.erase(file.begin() + 13 + 6, file.begin() + 13 + 12);
  TBitmap32 b;
  DecodeResult r = DecodeGif(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_EQ(b.ScanLine(1)[1], 0xFF000000u);
  EXPECT_EQ(b.ScanLine(1)[0], Global(0));

  // A frame cut off partway: the rows decoded stay. giflib reads whole data
  // sub-blocks (255 bytes), so the frame must span several of them.
  Frame big{0, 0, 64, 64, false, -1, std::vector<uint8_t>(64 * 64)};
  uint32_t seed = 12345;
  for (auto& v : big.indices) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 28);
  file = MakeGif(64, 64, 16, {big});
  file.resize(file.size() * 2 / 3);
  r = DecodeGif(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_EQ(b.ScanLine(0)[0], Global(big.indices[0]));
  EXPECT_EQ(b.ScanLine(63)[63], 0u);

  // Cut inside the header: nothing to show.
  file.resize(20);
  r = DecodeGif(file.data(), file.size(), b);
  EXPECT_EQ(r.status, CodecStatus::Corrupt);
  EXPECT_TRUE(b.Empty());
}

// LZW data as encoders write it: codes `startBits` wide after an optional
// clear code, a table growing up to 2^maxBits codes, then either a clear
// code or (deferred clear) the full table kept to the end.
struct LzwStyle {
  int startBits = 3;
  int maxBits = 12;
  bool clearWhenFull = true;
  bool startWithClear = true;
  bool endWithEoi = true;
};

std::vector<uint8_t> Lzw(const std::vector<uint8_t>& pixels, const LzwStyle& style) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int held = 0;
  int bits = style.startBits;
  const auto put = [&](unsigned code) {
    acc |= uint64_t(code) << held;
    for (held += bits; held >= 8; held -= 8, acc >>= 8) out.push_back(uint8_t(acc));
  };
  const unsigned clear = 1u << (style.startBits - 1), eoi = clear + 1;
  std::map<std::pair<unsigned, unsigned>, unsigned> codes;  // (prefix code, index) -> code
  unsigned next = 0;
  const auto reset = [&] {
    codes.clear();
    next = clear + 2;
    bits = style.startBits;
  };
  reset();
  if (style.startWithClear) put(clear);
  int prefix = -1;
  for (uint8_t v : pixels) {
    if (prefix < 0) {
      prefix = v;
      continue;
    }
    if (const auto it = codes.find({unsigned(prefix), v}); it != codes.end()) {
      prefix = int(it->second);
      continue;
    }
    if (next < (1u << style.maxBits)) codes[{unsigned(prefix), v}] = next++;
    put(unsigned(prefix));
    prefix = v;
    if (next == (1u << bits) + 1) ++bits;
    if (next == (1u << style.maxBits) && style.clearWhenFull) {
      put(clear);
      reset();
    }
  }
  put(unsigned(prefix));
  if (style.endWithEoi) put(eoi);
  if (held > 0) out.push_back(uint8_t(acc));
  return out;
}

// A GIF of one frame coded as `style` says, with a global table of
// `colours` entries (none when 0).
std::vector<uint8_t> RawGif(int w, int h, const std::vector<uint8_t>& pixels, int colours, const LzwStyle& style) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  int bits = 0;
  while ((2 << bits) < colours) ++bits;
  g.push_back(colours ? uint8_t(0x80 | bits) : 0);
  g.push_back(0);
  g.push_back(0);
  for (int i = 0; colours && i < (2 << bits); ++i) {
    const TColor32 c = Global(i);
    g.insert(g.end(), {RedComponent(c), GreenComponent(c), BlueComponent(c)});
  }
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
  g.push_back(uint8_t(style.startBits - 1));
  const std::vector<uint8_t> data = Lzw(pixels, style);
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    g.push_back(uint8_t(n));
    g.insert(g.end(), data.begin() + long(i), data.begin() + long(i + n));
  }
  g.push_back(0);
  g.push_back(0x3B);
  return g;
}

std::vector<uint8_t> Noise(int w, int h, int colours) {
  std::vector<uint8_t> v(size_t(w) * size_t(h));
  uint32_t seed = 1;
  for (auto& p : v) p = uint8_t(((seed = seed * 1103515245u + 12345u) >> 16) % unsigned(colours));
  return v;
}

// The fault: giflib refuses a minimum code size above 8, so a file coded
// with 12-bit codes from its first code (as some encoders write them) was
// refused although common readers show it. The table's limit, reached with
// and without a clear code, and the other freedoms encoders take, decode
// exactly.
TEST(GifDecode, EveryWayEncodersUseTheCodeLimit) {
  const int w = 300, h = 300;
  const std::vector<uint8_t> pixels = Noise(w, h, 2);
  struct Case {
    const char* what;
    LzwStyle style;
  } cases[] = {
      {"clear code at the 4096-code limit", {}},
      {"table kept full (deferred clear)", {3, 12, false}},
      {"12-bit codes from the start", {12, 12}},
      {"large codes for two colours", {8, 12}},
      {"many clears (8-bit limit)", {3, 8}},
      {"no first clear, no end code", {3, 12, true, false, false}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = RawGif(w, h, pixels, 2, c.style);
    TBitmap32 b;
    const DecodeResult r = DecodeGif(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
    ASSERT_EQ(b.Width(), w) << c.what;
    int wrong = 0;
    for (int i = 0; i < w * h; ++i) wrong += b.Bits()[i] != Global(pixels[size_t(i)]);
    EXPECT_EQ(wrong, 0) << c.what;
  }
  // 256 colours fill the table much sooner.
  const std::vector<uint8_t> many = Noise(64, 64, 256);
  for (bool clear : {true, false}) {
    const std::vector<uint8_t> file = RawGif(64, 64, many, 256, {9, 12, clear});
    TBitmap32 b;
    ASSERT_EQ(DecodeGif(file.data(), file.size(), b).status, CodecStatus::Ok) << clear;
    EXPECT_EQ(b.ScanLine(63)[63], Global(many.back()));
  }
  // Codes of 13 bits would be needed for a minimum size of 12: refused.
  std::vector<uint8_t> file = RawGif(8, 8, Noise(8, 8, 2), 2, {3, 12});
  file[13 + 6 + 10] = 12;
  TBitmap32 b;
  EXPECT_EQ(DecodeGif(file.data(), file.size(), b).status, CodecStatus::Corrupt);
  EXPECT_TRUE(b.Empty());
}

// The fault: a minimum code size of 0, which no coding has, was refused
// ("invalid code size 0") though common readers show such files. It reads
// as the smallest size a GIF's coding starts from, 2 (3-bit codes).
TEST(GifDecode, AMinimumCodeSizeOfZeroReadsAsTheSmallest) {
  const int w = 40, h = 30;
  for (int colours : {2, 4}) {
    const std::vector<uint8_t> pixels = Noise(w, h, colours);
    std::vector<uint8_t> file = RawGif(w, h, pixels, colours, {3, 12});
    const size_t codeSize = 13 + 3 * size_t(colours) + 10;
    ASSERT_EQ(file[codeSize], 2);
    file[codeSize] = 0;
    TBitmap32 b;
    const DecodeResult r = DecodeGif(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << colours << " colours: " << r.reason;
    ASSERT_EQ(b.Width(), w);
    int wrong = 0;
    for (int i = 0; i < w * h; ++i) wrong += b.Bits()[i] != Global(pixels[size_t(i)]);
    EXPECT_EQ(wrong, 0) << colours << " colours";
  }
}

// The fault: a file with neither a global nor a local colour table was
// refused ("frame without a colour table"); the coding leaves the table to
// the reader, and common readers show a grey ramp.
TEST(GifDecode, NoColourTableShowsAGreyRamp) {
  const std::vector<uint8_t> pixels = Pattern(7, 5, 4);
  const std::vector<uint8_t> file = RawGif(7, 5, pixels, 0, {3, 12});
  TBitmap32 b;
  const DecodeResult r = DecodeGif(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  for (int i = 0; i < 35; ++i) {
    const auto v = uint8_t(pixels[size_t(i)] * 85);  // four entries: 0, 85, 170, 255
    ASSERT_EQ(b.Bits()[i], Color32(v, v, v)) << i;
  }
}

// A code the table cannot hold yet breaks the data off: what came before
// stays, the rest is transparent.
TEST(GifDecode, ACodeBeyondTheTableKeepsWhatCameBefore) {
  const int w = 16, h = 16;
  const std::vector<uint8_t> pixels = Pattern(w, h, 4);
  std::vector<uint8_t> file = RawGif(w, h, pixels, 4, {3, 12});
  // Half way into the data, every byte set: 3-bit and 4-bit codes of all
  // ones name codes no table of that size holds yet... or the end code.
  const size_t data = 13 + 12 + 10 + 1 + 1;
  for (size_t i = data + 12; i < file.size() - 2; ++i) file[i] = 0xFF;
  TBitmap32 b;
  const DecodeResult r = DecodeGif(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_EQ(b.ScanLine(0)[0], Global(pixels[0]));
  EXPECT_EQ(b.ScanLine(h - 1)[w - 1], 0u);
}

TEST(GifEncode, FewColoursRoundTripExactly) {
  TBitmap32 src = test::MakeFlat(40, 30, 50);
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodeGif(src, {}, file).Succeeded());
  TBitmap32 back;
  ASSERT_EQ(DecodeGif(file.data(), file.size(), back).status, CodecStatus::Ok);
  EXPECT_EQ(test::MaxChannelDiff(src, back), 0);

  // Alpha 0 becomes the transparent key; black stays black and opaque.
  for (int x = 0; x < 10; ++x) src.ScanLine(0)[x] = 0x00123456u;
  src.ScanLine(1)[0] = 0xFF000000u;
  ASSERT_TRUE(EncodeGif(src, {}, file).Succeeded());
  ASSERT_EQ(DecodeGif(file.data(), file.size(), back).status, CodecStatus::Ok);
  EXPECT_EQ(back.ScanLine(0)[3], 0u);
  EXPECT_EQ(back.ScanLine(1)[0], 0xFF000000u);
  EXPECT_EQ(back.ScanLine(5)[5], src.ScanLine(5)[5]);
}

TEST(GifEncode, PhotosAreQuantisedWithAndWithoutDithering) {
  TBitmap32 src = test::MakePhoto(120, 90, 11, true);
  src.ScanLine(60)[60] = 0xFF000000u;  // pure black among transparent-capable pixels
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither);
    std::vector<uint8_t> file;
    GifEncodeOptions opt;
    opt.dither = dither;
    ASSERT_TRUE(EncodeGif(src, opt, file).Succeeded());
    TBitmap32 back;
    ASSERT_EQ(DecodeGif(file.data(), file.size(), back).status, CodecStatus::Ok);
    ASSERT_EQ(back.Width(), 120);
    EXPECT_EQ(back.ScanLine(0)[0], 0u);  // alpha 0 corner
    EXPECT_EQ(AlphaComponent(back.ScanLine(60)[60]), 255);
    // The alpha ramp is cut at half: below 128 transparent, above opaque.
    EXPECT_EQ(AlphaComponent(back.ScanLine(60)[40]), 0);    // alpha 85
    EXPECT_EQ(AlphaComponent(back.ScanLine(60)[80]), 255);  // alpha 171
    // Compare the opaque pixels only.
    TBitmap32 a, b;
    a.Assign(src);
    b.Assign(back);
    for (size_t i = 0; i < a.PixelCount(); ++i)
      if (AlphaComponent(a.Bits()[i]) < 128) a.Bits()[i] = b.Bits()[i] = 0;
    EXPECT_GT(test::Psnr(a, b), dither ? 28.0 : 30.0);
  }
}

// The transparent index a GIF's first frame declares, -1 for none.
int TransparentIndexOf(const std::vector<uint8_t>& file) {
  struct Reader {
    const std::vector<uint8_t>* data;
    size_t at = 0;
  } reader{&file};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, [](GifFileType* g, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(g->UserData);
    const int take = int(std::min(size_t(n), r->data->size() - r->at));
    std::memcpy(out, r->data->data() + r->at, size_t(take));
    r->at += size_t(take);
    return take;
  }, &err);
  if (!gif) return -2;
  int index = -2;
  GraphicsControlBlock gcb;
  if (DGifSlurp(gif) == GIF_OK)
    index = DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
  DGifCloseFile(gif, &err);
  return index;
}

// GIF has one transparent entry and no partial transparency: a soft edge (a
// drop shadow, anti-aliased text) is cut at half, as other tools do, instead
// of every faint pixel turning into a solid one.
TEST(GifEncode, SoftAlphaIsCutAtHalf) {
  // A black shadow fading out over 256 columns, under a few opaque colours;
  // and the same over a photo, which takes the quantiser's path.
  TBitmap32 flat(256, 4), photo = test::MakePhoto(256, 4, 3, false);
  flat.Clear(Color32(200, 40, 40));
  for (TBitmap32* src : {&flat, &photo})
    for (int x = 0; x < 256; ++x) src->ScanLine(1)[x] = Color32(0, 0, 0, uint8_t(x));
  for (TBitmap32* src : {&flat, &photo})
    for (bool dither : {false, true}) {
      SCOPED_TRACE(testing::Message() << (src == &flat ? "flat" : "photo") << " dither " << dither);
      std::vector<uint8_t> file;
      GifEncodeOptions opt;
      opt.dither = dither;
      ASSERT_TRUE(EncodeGif(*src, opt, file).Succeeded());
      TBitmap32 back;
      ASSERT_EQ(DecodeGif(file.data(), file.size(), back).status, CodecStatus::Ok);
      for (int x = 0; x < 256; ++x) {
        const TColor32 p = back.ScanLine(1)[x];
        if (x < 128) {
          ASSERT_EQ(AlphaComponent(p), 0) << x;
        } else {
          ASSERT_EQ(AlphaComponent(p), 255) << x;
          ASSERT_LE(RedComponent(p) + GreenComponent(p) + BlueComponent(p), 30) << x;  // still the shadow's black
        }
      }
      EXPECT_EQ(AlphaComponent(back.ScanLine(0)[10]), 255);
    }

  // Nothing below half: every pixel opaque and no transparent entry at all.
  for (int x = 0; x < 256; ++x) flat.ScanLine(1)[x] = Color32(0, 0, 0, uint8_t(128 + x / 2));
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodeGif(flat, {}, file).Succeeded());
  EXPECT_EQ(TransparentIndexOf(file), NO_TRANSPARENT_COLOR);
  TBitmap32 back;
  ASSERT_EQ(DecodeGif(file.data(), file.size(), back).status, CodecStatus::Ok);
  EXPECT_EQ(back.ScanLine(1)[0], 0xFF000000u);
  // One pixel below it brings the entry in.
  flat.ScanLine(3)[3] = Color32(9, 9, 9, 127);
  ASSERT_TRUE(EncodeGif(flat, {}, file).Succeeded());
  EXPECT_GE(TransparentIndexOf(file), 0);
}

}  // namespace
}  // namespace codecs
