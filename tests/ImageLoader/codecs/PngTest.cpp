// PNG: every colour type and bit depth, transparency, interlacing, damaged
// data, and the writer's choice between RGB and RGBA.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/png/PngInput.h"
#include "ImageLoader/codecs/png/PngOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

struct PngLayout {
  PngLayout(int ct, int d, bool il = false, std::vector<png_color> pal = {}, std::vector<uint8_t> palAlpha = {},
          bool key = false)
      : colorType(ct), depth(d), interlace(il), palette(std::move(pal)), paletteAlpha(std::move(palAlpha)),
        greyKey(key) {}
  int colorType;
  int depth;
  bool interlace;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS for a palette
  bool greyKey;                       // tRNS: grey value 0 (or RGB 0,0,0) is transparent
};

int Channels(int ct) {
  switch (ct) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
  }
}

// The sample stored at (x, y) for channel c: a pattern that covers the range.
unsigned Sample(int x, int y, int c, int depth) {
  const unsigned max = (1u << depth) - 1;
  return (unsigned(x * 37 + y * 11 + c * 53) * (depth == 16 ? 1009u : 1u)) % (max + 1);
}

std::vector<uint8_t> WritePng(const PngLayout& s, int w, int h) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, s.depth, s.colorType,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  if (s.greyKey) {
    png_color_16 key{};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int ch = Channels(s.colorType);
  const size_t rowBytes = (size_t(w) * ch * s.depth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        const unsigned v = Sample(x, y, c, s.depth);
        const size_t bit = (size_t(x) * ch + c) * s.depth;
        if (s.depth == 16) {
          rows[y][bit / 8] = uint8_t(v >> 8);
          rows[y][bit / 8 + 1] = uint8_t(v);
        } else if (s.depth == 8) {
          rows[y][bit / 8] = uint8_t(v);
        } else {
          rows[y][bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
        }
      }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What a decoder must give for (x, y) of WritePng's picture.
TColor32 Expected(const PngLayout& s, int x, int y) {
  auto to8 = [&](unsigned v) -> int {
    if (s.depth == 16) return int(std::lround(v / 257.0));
    return int(v * 255 / ((1u << s.depth) - 1));
  };
  const int ch = Channels(s.colorType);
  unsigned v[4] = {0, 0, 0, 0};
  for (int c = 0; c < ch; ++c) v[c] = Sample(x, y, c, s.depth);
  switch (s.colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
      const png_color p = s.palette[v[0]];
      const uint8_t a = v[0] < s.paletteAlpha.size() ? s.paletteAlpha[v[0]] : 255;
      return Color32(p.red, p.green, p.blue, a);
    }
    case PNG_COLOR_TYPE_GRAY: {
      const int g = to8(v[0]);
      return Color32(uint8_t(g), uint8_t(g), uint8_t(g), s.greyKey && v[0] == 0 ? 0 : 255);
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      const int g = to8(v[0]);
      return Color32(uint8_t(g), uint8_t(g), uint8_t(g), uint8_t(to8(v[1])));
    }
    case PNG_COLOR_TYPE_RGB: {
      const bool key = s.greyKey && v[0] == 0 && v[1] == 0 && v[2] == 0;
      return Color32(uint8_t(to8(v[0])), uint8_t(to8(v[1])), uint8_t(to8(v[2])), key ? 0 : 255);
    }
    default:
      return Color32(uint8_t(to8(v[0])), uint8_t(to8(v[1])), uint8_t(to8(v[2])), uint8_t(to8(v[3])));
  }
}

std::vector<png_color> Palette(int n) {
  std::vector<png_color> p(n);
  for (int i = 0; i < n; ++i) p[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)};
  return p;
}

TEST(PngDecode, EveryColourTypeAndDepth) {
  std::vector<PngLayout> layouts;
  for (int d : {1, 2, 4, 8, 16}) layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_GRAY, d});
  for (int d : {8, 16}) {
    layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_GRAY_ALPHA, d});
    layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_RGB, d});
    layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_RGB_ALPHA, d});
  }
  for (int d : {1, 2, 4, 8}) layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_PALETTE, d, false, Palette(1 << d)});
  // Transparency through tRNS, for a palette (shorter than the palette) and as a colour key.
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_PALETTE, 8, false, Palette(256), {0, 128, 255, 7}});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_RGB, 8, false, {}, {}, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_RGB_ALPHA, 8, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_PALETTE, 2, true, Palette(4)});
  for (const PngLayout& s : layouts) {
    SCOPED_TRACE(testing::Message() << "type " << s.colorType << " depth " << s.depth
                                    << " interlace " << s.interlace << " tRNS "
                                    << (s.greyKey || !s.paletteAlpha.empty()));
    const int w = 29, h = 11;
    const std::vector<uint8_t> file = WritePng(s, w, h);
    TBitmap32 bmp;
    const DecodeResult r = DecodePng(file.data(), file.size(), bmp);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(bmp.Width(), w);
    ASSERT_EQ(bmp.Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor32 got = bmp.ScanLine(y)[x], want = Expected(s, x, y);
        for (int sh = 0; sh < 32; sh += 8)
          worst = std::max(worst, std::abs(int((got >> sh) & 255) - int((want >> sh) & 255)));
      }
    EXPECT_LE(worst, s.depth == 16 ? 1 : 0);
  }
}

TEST(PngRoundTrip, WritesRgbWhenOpaqueAndRgbaOtherwise) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    const TBitmap32 src = test::MakePhoto(57, 31, 4, alpha);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodePng(src, {}, file).Succeeded());
    EXPECT_EQ(file[25], alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);  // IHDR colour type
    TBitmap32 back;
    ASSERT_EQ(DecodePng(file.data(), file.size(), back).status, CodecStatus::Ok);
    EXPECT_EQ(test::MaxChannelDiff(src, back), 0);
  }
}

TEST(PngDecode, TruncatedPictureKeepsTheRowsRead) {
  const TBitmap32 src = test::MakePhoto(64, 200, 9);
  PngEncodeOptions opt;
  opt.compressionLevel = 0;  // rows stored in order, so a cut halfway keeps about half
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodePng(src, opt, file).Succeeded());
  file.resize(file.size() / 2);
  TBitmap32 bmp;
  const DecodeResult r = DecodePng(file.data(), file.size(), bmp);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  ASSERT_EQ(bmp.Height(), 200);
  EXPECT_EQ(bmp.ScanLine(10)[5], src.ScanLine(10)[5]);
  EXPECT_EQ(bmp.ScanLine(199)[5], 0u);
}

TEST(PngDecode, DamagedHeaderFailsWithEmptyBitmap) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodePng(test::MakePhoto(8, 8), {}, file).Succeeded());
  file[20] ^= 0x40;  // width, so the IHDR checksum no longer matches
  TBitmap32 bmp(3, 3);
  const DecodeResult r = DecodePng(file.data(), file.size(), bmp);
  EXPECT_EQ(r.status, CodecStatus::Corrupt);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_TRUE(bmp.Empty());
}

TEST(PngInfo, ReadsTheHeaderOnly) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodePng(test::MakePhoto(77, 5), {}, file).Succeeded());
  file.resize(40);
  MemorySource src(file.data(), file.size());
  ImageInfo info;
  ASSERT_TRUE(ReadPngInfo(src, info).Succeeded());
  EXPECT_EQ(info.width, 77);
  EXPECT_EQ(info.height, 5);
}

}  // namespace
}  // namespace codecs
