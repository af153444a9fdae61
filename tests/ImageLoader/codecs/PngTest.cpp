// PNG: every colour type and bit depth, transparency, interlacing, damaged
// data, and the writer's choice between RGB and RGBA.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/png/PngInput.h"
#include "ImageLoader/codecs/png/PngOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

// Describes one PNG for WritePng to produce: the IHDR colour type and bit depth, Adam7 or not, and
// the optional PLTE and tRNS contents; Expected reads the same description to predict the decoded
// pixels.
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

// Samples per pixel; a palette image stores one index per pixel, which the default case returns.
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
  // Largest sample value for the depth, e.g. 15 at depth 4; the result is reduced modulo max + 1
  // to stay in range.
  const unsigned max = (1u << depth) - 1;
  // At depth 16 the factor 1009 spreads the small base values over the whole 0..65535 range so
  // high bytes vary; x = 1, y = 0, c = 0 at depth 1 gives 37 % 2 = 1.
  return (unsigned(x * 37 + y * 11 + c * 53) * (depth == 16 ? 1009u : 1u)) % (max + 1);
}

std::vector<uint8_t> WritePng(const PngLayout& s, int w, int h) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's write callback appends each block to the vector passed as the I/O pointer; no flush
  // function is needed for memory.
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
  // Palette layouts carry one entry per possible index, so every value Sample yields looks up a
  // colour.
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  // A zero-initialised png_color_16 keys grey 0, or RGB 0,0,0, as transparent.
  if (s.greyKey) {
    png_color_16 key{};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int ch = Channels(s.colorType);
  // Bits per row rounded up to whole bytes: 29 pixels of 1-bit grey need 4 bytes, 29 pixels of
  // 16-bit RGB need 174.
  const size_t rowBytes = (size_t(w) * ch * s.depth + 7) / 8;
  // Rows start zeroed because samples below 8 bits are ORed into shared bytes.
  std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        const unsigned v = Sample(x, y, c, s.depth);
        const size_t bit = (size_t(x) * ch + c) * s.depth;
        if (s.depth == 16) {
          // 16-bit samples are stored high byte first, as PNG requires.
          rows[y][bit / 8] = uint8_t(v >> 8);
          rows[y][bit / 8 + 1] = uint8_t(v);
        } else if (s.depth == 8) {
          rows[y][bit / 8] = uint8_t(v);
        } else {
          // Samples below 8 bits pack from the most significant bit: depth 2, x = 1 gives bit 2
          // and a shift of 4, filling bits 5 and 4.
          rows[y][bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
        }
      }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  // libpng splits the full rows into Adam7 passes itself when the header asks for interlacing.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What a decoder must give for (x, y) of WritePng's picture.
TColor32 Expected(const PngLayout& s, int x, int y) {
  // Scales a sample to 8 bits: 16-bit values divide by 257 with rounding (65535 gives 255); lower
  // depths scale exactly, e.g. 5 at depth 4 gives 5 * 255 / 15 = 85.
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
      // Indices past the end of the tRNS list stay opaque.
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
      // The RGB key makes a pixel transparent only when all three samples are zero.
      const bool key = s.greyKey && v[0] == 0 && v[1] == 0 && v[2] == 0;
      return Color32(uint8_t(to8(v[0])), uint8_t(to8(v[1])), uint8_t(to8(v[2])), key ? 0 : 255);
    }
    // Reached only for RGB with alpha, the one remaining four-channel type.
    default:
      return Color32(uint8_t(to8(v[0])), uint8_t(to8(v[1])), uint8_t(to8(v[2])), uint8_t(to8(v[3])));
  }
}

std::vector<png_color> Palette(int n) {
  std::vector<png_color> p(n);
  // Channel values wrap modulo 256 for large indices, which is fine as any fixed colours will do.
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
  // A palette of 1 << d entries covers every index a d-bit sample can hold.
  for (int d : {1, 2, 4, 8}) layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_PALETTE, d, false, Palette(1 << d)});
  // Transparency through tRNS, for a palette (shorter than the palette) and as a colour key.
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_PALETTE, 8, false, Palette(256), {0, 128, 255, 7}});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_RGB, 8, false, {}, {}, true});
  // These two add Adam7 interlacing, for a full-colour and a packed palette image.
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_RGB_ALPHA, 8, true});
  layouts.emplace_back(PngLayout{PNG_COLOR_TYPE_PALETTE, 2, true, Palette(4)});
  for (const PngLayout& s : layouts) {
    SCOPED_TRACE(testing::Message() << "type " << s.colorType << " depth " << s.depth
                                    << " interlace " << s.interlace << " tRNS "
                                    << (s.greyKey || !s.paletteAlpha.empty()));
    // 29 by 11 leaves partial bytes at row ends for packed depths and incomplete Adam7 blocks.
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
        // Compares all four bytes of the pixel, alpha included.
        for (int sh = 0; sh < 32; sh += 8)
          worst = std::max(worst, std::abs(int((got >> sh) & 255) - int((want >> sh) & 255)));
      }
    // 16-bit sources may be off by one, allowing the decoder to round its reduction to 8 bits
    // differently from Expected.
    EXPECT_LE(worst, s.depth == 16 ? 1 : 0);
  }
}

TEST(PngRoundTrip, WritesRgbWhenOpaqueAndRgbaOtherwise) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    const TBitmap32 src = test::MakePhoto(57, 31, 4, alpha);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodePng(src, {}, file).Succeeded());
    // The 8-byte signature, IHDR length, type, width, height and bit depth put the colour type at
    // byte 25.
    EXPECT_EQ(file[25], alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);  // IHDR colour type
    TBitmap32 back;
    ASSERT_EQ(DecodePng(file.data(), file.size(), back).status, CodecStatus::Ok);
    EXPECT_EQ(test::MaxChannelDiff(src, back), 0);
  }
}

TEST(PngDecode, TruncatedPictureKeepsTheRowsRead) {
  const TBitmap32 src = test::MakePhoto(64, 200, 9);
  PngEncodeOptions opt;
  // The existing comment's half-read expectation rests on the rows being stored rather than
  // deflated.
  opt.compressionLevel = 0;  // rows stored in order, so a cut halfway keeps about half
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodePng(src, opt, file).Succeeded());
  file.resize(file.size() / 2);
  TBitmap32 bmp;
  const DecodeResult r = DecodePng(file.data(), file.size(), bmp);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  // The bitmap keeps its full height even though only part of the data arrived.
  ASSERT_EQ(bmp.Height(), 200);
  EXPECT_EQ(bmp.ScanLine(10)[5], src.ScanLine(10)[5]);
  // Rows past the cut are left at zero.
  EXPECT_EQ(bmp.ScanLine(199)[5], 0u);
}

TEST(PngDecode, DamagedHeaderFailsWithEmptyBitmap) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodePng(test::MakePhoto(8, 8), {}, file).Succeeded());
  file[20] ^= 0x40;  // width, so the IHDR checksum no longer matches
  // The bitmap starts at 3 by 3 so the test shows a failed decode empties it.
  TBitmap32 bmp(3, 3);
  const DecodeResult r = DecodePng(file.data(), file.size(), bmp);
  EXPECT_EQ(r.status, CodecStatus::Corrupt);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_TRUE(bmp.Empty());
}

// A chunk of `type` holding `body`, with its length and CRC.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c(8);
  // Big-endian length: a 26-byte body gives 0, 0, 0, 26.
  for (int i = 0; i < 4; ++i) c[size_t(i)] = uint8_t(body.size() >> (24 - 8 * i));
  std::memcpy(c.data() + 4, type, 4);
  c.insert(c.end(), body.begin(), body.end());
  // zlib's CRC-32, started from 0, covers the type and body but not the length.
  const uint32_t crc = uint32_t(crc32(0, c.data() + 4, uInt(4 + body.size())));
  for (int i = 0; i < 4; ++i) c.push_back(uint8_t(crc >> (24 - 8 * i)));
  return c;
}

std::vector<uint8_t> BE32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// An animated PNG (".apng") is a PNG whose default image is its IDAT
// picture; the frames after it come in chunks a plain PNG reader skips.
// It decodes as that picture, whether or not the default image is the
// animation's first frame.
TEST(PngDecode, AnimatedPngGivesItsDefaultImage) {
  const PngLayout layout(PNG_COLOR_TYPE_RGB, 8);
  const int w = 20, h = 12;
  const std::vector<uint8_t> still = WritePng(layout, w, h);
  // Chunks are walked from just past the 8-byte signature, each spanning its length plus 12 bytes
  // of length, type and CRC, until IDAT is found.
  size_t idat = 8;
  while (std::memcmp(still.data() + idat + 4, "IDAT", 4) != 0) idat += GetBE32(still.data() + idat) + 12;
  // fcTL body: sequence number, width, height, x and y offsets, then a two-byte delay numerator
  // and denominator and the dispose and blend bytes, 26 bytes in all.
  const auto frameControl = [&](uint32_t sequence) {
    std::vector<uint8_t> body = BE32(sequence);
    for (uint32_t v : {uint32_t(w), uint32_t(h), 0u, 0u}) {
      const std::vector<uint8_t> b = BE32(v);
      body.insert(body.end(), b.begin(), b.end());
    }
    body.insert(body.end(), {0, 1, 0, 10, 0, 0});  // 1/10 s, no disposal, source blending
    return Chunk("fcTL", body);
  };
  // The second frame: every byte of its rows 0x7F, deflated.
  std::vector<uint8_t> rows(size_t(h) * (1 + size_t(w) * 3), 0x7F);
  // Each row begins with a filter-type byte: 12 rows of 1 + 20 * 3 bytes make 732.
  for (int y = 0; y < h; ++y) rows[size_t(y) * (1 + size_t(w) * 3)] = 0;  // filter: none
  std::vector<uint8_t> z(compressBound(uLong(rows.size())));
  uLongf zn = z.size();
  ASSERT_EQ(compress(z.data(), &zn, rows.data(), uLong(rows.size())), Z_OK);
  // An fdAT body starts with its sequence number and then carries deflated rows like IDAT.
  std::vector<uint8_t> frameData = BE32(3);
  frameData.insert(frameData.end(), z.begin(), z.begin() + long(zn));
  for (bool defaultIsFirstFrame : {true, false}) {
    SCOPED_TRACE(defaultIsFirstFrame);
    // The new file keeps everything before IDAT unchanged: signature, IHDR and any other early
    // chunks.
    std::vector<uint8_t> file(still.begin(), still.begin() + long(idat));
    // acTL counts frames: 2 when IDAT is also the first frame, 1 when only the fdAT frame
    // animates; 0 plays means loop forever.
    std::vector<uint8_t> control = BE32(defaultIsFirstFrame ? 2 : 1);
    const std::vector<uint8_t> plays = BE32(0);
    control.insert(control.end(), plays.begin(), plays.end());
    const std::vector<uint8_t> actl = Chunk("acTL", control);
    file.insert(file.end(), actl.begin(), actl.end());
    // An fcTL before IDAT is what makes IDAT the animation's first frame.
    if (defaultIsFirstFrame) {
      const std::vector<uint8_t> first = frameControl(0);
      file.insert(file.end(), first.begin(), first.end());
    }
    const size_t idatEnd = idat + GetBE32(still.data() + idat) + 12;
    file.insert(file.end(), still.begin() + long(idat), still.begin() + long(idatEnd));
    const std::vector<uint8_t> second = frameControl(1), data = Chunk("fdAT", frameData);
    file.insert(file.end(), second.begin(), second.end());
    file.insert(file.end(), data.begin(), data.end());
    // The rest of the still file, ending with IEND, follows the added frame.
    file.insert(file.end(), still.begin() + long(idatEnd), still.end());
    TBitmap32 b;
    const DecodeResult r = DecodePng(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(b.ScanLine(y)[x], Expected(layout, x, y)) << x << "," << y;
  }
}

TEST(PngInfo, ReadsTheHeaderOnly) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodePng(test::MakePhoto(77, 5), {}, file).Succeeded());
  // Signature (8) plus the whole IHDR chunk (25) ends at byte 33, so 40 bytes hold the header but
  // no image data.
  file.resize(40);
  MemorySource src(file.data(), file.size());
  ImageInfo info;
  ASSERT_TRUE(ReadPngInfo(src, info).Succeeded());
  EXPECT_EQ(info.width, 77);
  EXPECT_EQ(info.height, 5);
}

}  // namespace
}  // namespace codecs
