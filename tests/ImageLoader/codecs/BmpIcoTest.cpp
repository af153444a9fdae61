// BMP and ICO: our own readers over every pixel layout, run-length data,
// damaged files, and the BMP writer's choice of 24 or 32 bits.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/bmp/BmpInput.h"
#include "ImageLoader/codecs/bmp/BmpOutput.h"
#include "ImageLoader/codecs/ico/IcoInput.h"
#include "ImageLoader/codecs/png/PngOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

struct BmpLayout {
  uint32_t headerSize = 40;
  int32_t width = 0, height = 0;
  int bpp = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // written after a 40-byte header, or inside a larger one
  std::vector<uint8_t> pixels;    // as stored
};

void Append16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Append32(std::vector<uint8_t>& v, uint32_t x) { Append16(v, x & 0xFFFF); Append16(v, x >> 16); }

// The DIB (header, masks, palette, pixels) without a file header.
std::vector<uint8_t> Dib(const BmpLayout& s) {
  std::vector<uint8_t> v;
  Append32(v, s.headerSize);
  if (s.headerSize == 12) {
    Append16(v, uint32_t(s.width));
    Append16(v, uint32_t(s.height));
    Append16(v, 1);
    Append16(v, uint32_t(s.bpp));
  } else {
    Append32(v, uint32_t(s.width));
    Append32(v, uint32_t(s.height));
    Append16(v, 1);
    Append16(v, uint32_t(s.bpp));
    Append32(v, s.compression);
    Append32(v, uint32_t(s.pixels.size()));
    Append32(v, 2835);
    Append32(v, 2835);
    Append32(v, uint32_t(s.palette.size()));
    Append32(v, 0);
    if (s.headerSize > 40) {
      for (size_t i = 0; i < 4; ++i) Append32(v, i < s.masks.size() ? s.masks[i] : 0);
      v.resize(s.headerSize, 0);
    } else {
      for (uint32_t m : s.masks) Append32(v, m);
    }
  }
  for (uint32_t c : s.palette) {
    v.push_back(uint8_t(c));
    v.push_back(uint8_t(c >> 8));
    v.push_back(uint8_t(c >> 16));
    if (s.headerSize != 12) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> Bmp(const BmpLayout& s) {
  const std::vector<uint8_t> dib = Dib(s);
  std::vector<uint8_t> v = {'B', 'M'};
  Append32(v, uint32_t(14 + dib.size() + s.pixels.size()));
  Append32(v, 0);
  Append32(v, uint32_t(14 + dib.size()));
  v.insert(v.end(), dib.begin(), dib.end());
  v.insert(v.end(), s.pixels.begin(), s.pixels.end());
  return v;
}

TColor32 Px(const TBitmap32& b, int x, int y) { return b.ScanLine(y)[x]; }

DecodeResult Decode(const std::vector<uint8_t>& file, TBitmap32& bmp, const DecodeOptions& opt = {}) {
  return DecodeBmp(file.data(), file.size(), bmp, opt);
}

TEST(BmpDecode, IndexedDepthsBottomUpAndTopDown) {
  // 1 bit, 3 x 2, bottom-up: stored first row is the bottom one.
  BmpLayout s;
  s.width = 3;
  s.height = 2;
  s.bpp = 1;
  s.palette = {0x000000, 0xFF8000};
  s.pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0};
  TBitmap32 b;
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 1), 0xFFFF8000u);
  EXPECT_EQ(Px(b, 1, 1), 0xFF000000u);
  EXPECT_EQ(Px(b, 1, 0), 0xFFFF8000u);
  s.height = -2;  // top-down
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFFFF8000u);

  // 4 bits and 2 bits and 8 bits, one row each.
  s = BmpLayout{};
  s.width = 3;
  s.height = 1;
  s.bpp = 4;
  s.palette = {0x112233, 0x445566, 0x778899};
  s.pixels = {0x21, 0x00, 0, 0};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFF778899u);
  EXPECT_EQ(Px(b, 1, 0), 0xFF445566u);
  EXPECT_EQ(Px(b, 2, 0), 0xFF112233u);
  s.bpp = 2;
  s.pixels = {0b10010000, 0, 0, 0};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFF778899u);
  EXPECT_EQ(Px(b, 1, 0), 0xFF445566u);
  s.bpp = 8;
  s.pixels = {2, 0, 1, 0};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFF778899u);

  // OS/2 core header: 16-bit sizes, 3-byte palette entries.
  s.headerSize = 12;
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 2, 0), 0xFF445566u);
}

TEST(BmpDecode, TrueColourLayouts) {
  TBitmap32 b;
  BmpLayout s;
  s.width = 2;
  s.height = 1;
  // 16 bits, 5-5-5 by default: pure red and white.
  s.bpp = 16;
  s.pixels = {0x00, 0x7C, 0xFF, 0x7F};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Px(b, 1, 0), 0xFFFFFFFFu);
  // 16 bits 5-6-5 through bit fields: pure green.
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  s.pixels = {0xE0, 0x07, 0x1F, 0x00};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Px(b, 1, 0), 0xFF0000FFu);
  // 24 bits.
  s = BmpLayout{};
  s.width = 2;
  s.height = 1;
  s.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFF030201u);
  EXPECT_EQ(Px(b, 1, 0), 0xFF060504u);
  // 32 bits with the fourth byte 0 everywhere: opaque.
  s.bpp = 32;
  s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0xFF030201u);
  // ... and with real alpha values: kept.
  s.pixels = {1, 2, 3, 0, 4, 5, 6, 128};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), 0x00030201u);
  EXPECT_EQ(Px(b, 1, 0), 0x80060504u);
  // 32 bits, V5 header with masks in R, G, B, A byte order.
  s.headerSize = 124;
  s.compression = 3;
  s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
  s.pixels = {10, 20, 30, 40, 50, 60, 70, 80};
  ASSERT_EQ(Decode(Bmp(s), b).status, CodecStatus::Ok);
  EXPECT_EQ(Px(b, 0, 0), Color32(10, 20, 30, 40));
  EXPECT_EQ(Px(b, 1, 0), Color32(50, 60, 70, 80));
}

TEST(BmpDecode, RunLengthEncoded) {
  TBitmap32 b;
  BmpLayout s;
  s.width = 6;
  s.height = 3;
  s.bpp = 8;
  s.compression = 1;
  s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Bottom row (stored first): 3 x index 1, then the literal 2 3 1 (padded
  // to an even length), end of line. Then a move of 2 right and 1 row on, so
  // the middle row is skipped (transparent); a run of 2 x index 3; end.
  s.pixels = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
  DecodeResult r = Decode(Bmp(s), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  const TColor32 red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
  const TColor32 rows[3][6] = {{0, 0, blue, blue, 0, 0}, {0, 0, 0, 0, 0, 0}, {red, red, red, green, blue, red}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(b, x, y), rows[y][x]) << x << "," << y;

  // RLE4: run of 5 alternating 1 and 2, literal of 3 nibbles 3 1 2.
  s = BmpLayout{};
  s.width = 8;
  s.height = 1;
  s.bpp = 4;
  s.compression = 2;
  s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  s.pixels = {5, 0x12, 0, 3, 0x31, 0x20, 0, 1};
  r = Decode(Bmp(s), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  const TColor32 want[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u,
                            0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(b, x, 0), want[x]) << x;

  // Writers that encode each row to its padded length (ImageMagick: 6
  // pixels for a 5-pixel row of 8 bits, 8 nibbles for 3 pixels of 4 bits)
  // write sound files: the padding pixels are dropped, nothing is damaged.
  s = BmpLayout{};
  s.width = 5;
  s.height = 2;
  s.bpp = 8;
  s.compression = 1;
  s.palette = {0x000000, 0xFF0000, 0x00FF00};
  s.pixels = {6, 1, 0, 0, 6, 2, 0, 0, 0, 1};
  r = Decode(Bmp(s), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(Px(b, x, 0), 0xFF00FF00u);
    EXPECT_EQ(Px(b, x, 1), 0xFFFF0000u);
  }
  s.width = 3;
  s.height = 1;
  s.bpp = 4;
  s.compression = 2;
  s.pixels = {8, 0x12, 0, 0, 0, 1};
  r = Decode(Bmp(s), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  EXPECT_EQ(Px(b, 2, 0), 0xFFFF0000u);
}

// The fault: a pixel offset pointing into the palette (a writer that left
// the palette out of its sum) read the palette as pixels, and one past the
// end of the file refused the picture. Common readers then take the pixels
// from right after the palette; an offset that may be right (a palette
// shorter than declared, a gap before the pixels) is still followed.
TEST(BmpDecode, AWrongPixelOffsetIsRecoveredAsCommonReadersDo) {
  BmpLayout s;
  s.width = 4;
  s.height = 3;
  s.bpp = 8;
  s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int i = 0; i < 12; ++i) s.pixels.push_back(uint8_t(i % 4));
  const auto want = [&](const TBitmap32& b) {
    for (int i = 0; i < 12; ++i)
      if (Px(b, i % 4, 2 - i / 4) != (0xFF000000u | s.palette[size_t(i % 4)])) return false;
    return true;
  };
  const std::vector<uint8_t> sound = Bmp(s);
  const uint32_t right = GetLE32(sound.data() + 10);  // 14 + 40 + 16
  const auto withOffset = [](std::vector<uint8_t> file, uint32_t offset) {
    file[10] = uint8_t(offset);
    file[11] = uint8_t(offset >> 8);
    file[12] = uint8_t(offset >> 16);
    file[13] = uint8_t(offset >> 24);
    return file;
  };
  // A palette declared as 256 entries (colours used 0) but written with 4:
  // the offset right after the 4 entries lies inside the declared palette.
  BmpLayout shortPalette = s;
  std::vector<uint8_t> shortFile = Bmp(shortPalette);
  shortFile[14 + 32] = 0;  // colours used: 0, so 256 for 8 bits
  // A gap between the palette and the pixels, the offset counting it.
  std::vector<uint8_t> gap = sound;
  gap.insert(gap.begin() + right, 10, 0xEE);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"offset right", sound},
      {"offset 0", withOffset(sound, 0)},
      {"offset into the headers", withOffset(sound, 30)},
      {"offset without the palette", withOffset(sound, 14 + 40)},
      {"offset inside the palette", withOffset(sound, 14 + 40 + 8)},
      {"offset past the end", withOffset(sound, 5000)},
      {"offset far past the end", withOffset(sound, 0xFFFFFFF0u)},
      {"palette shorter than declared", shortFile},
      {"a gap before the pixels", withOffset(gap, right + 10)},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    const DecodeResult r = Decode(c.file, b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
    EXPECT_TRUE(want(b)) << c.what;
  }
}

// OS/2's RLE24: runs of one three-byte pixel and literal runs of pixels, in
// an OS/2 2.x header (compression 4 there, JPEG's number in Windows headers).
TEST(BmpDecode, Os2RunLength24) {
  BmpLayout s;
  s.headerSize = 64;
  s.width = 5;
  s.height = 2;
  s.bpp = 24;
  s.compression = 4;
  // Bottom row: 2 x blue, a literal of red, green and grey (padded to an
  // even length), end of line; top row: 5 x white; end of bitmap.
  s.pixels = {2, 0xFF, 0, 0, 0, 3, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0x80, 0x80, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0, 1};
  TBitmap32 b;
  const DecodeResult r = Decode(Bmp(s), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  const TColor32 bottom[5] = {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF808080u};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(Px(b, x, 1), bottom[x]) << x;
    EXPECT_EQ(Px(b, x, 0), 0xFFFFFFFFu) << x;
  }
  // In a Windows header the same number still means JPEG: refused.
  s.headerSize = 40;
  EXPECT_EQ(Decode(Bmp(s), b).status, CodecStatus::UnsupportedFormat);
}

TEST(BmpDecode, DamagedFilesDecodeWhatIsThereOrFail) {
  BmpLayout rle;
  rle.width = 4;
  rle.height = 2;
  rle.bpp = 8;
  rle.compression = 1;
  rle.palette = {0x000000, 0xFFFFFF};
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    CodecStatus status;
  } cases[] = {
      {"run past the row end", {200, 1, 0, 1}, CodecStatus::Partial},
      {"literal past the data end", {0, 200, 1, 1}, CodecStatus::Corrupt},
      {"move far below the picture", {2, 1, 0, 2, 100, 200, 4, 1, 0, 1}, CodecStatus::Partial},
      {"no end of bitmap", {4, 1, 0, 0}, CodecStatus::Partial},
      {"bad palette index", {4, 9, 0, 0, 4, 1, 0, 1}, CodecStatus::Partial},
      {"nothing at all", {}, CodecStatus::Corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rle.pixels = c.pixels;
    TBitmap32 b;
    const DecodeResult r = Decode(Bmp(rle), b);
    EXPECT_EQ(r.status, c.status) << r.reason;
    if (r.Succeeded()) {
      EXPECT_EQ(b.Width(), 4);
      EXPECT_FALSE(r.reason.empty());
    } else {
      EXPECT_TRUE(b.Empty());
    }
  }

  // Uncompressed rows cut off: the bottom rows (stored first) are kept.
  const TBitmap32 src = test::MakePhoto(20, 10);
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodeBmp(src, file).Succeeded());
  file.resize(54 + 60 * 4 + 7);
  TBitmap32 b;
  const DecodeResult r = Decode(file, b);
  ASSERT_EQ(r.status, CodecStatus::Partial);
  EXPECT_EQ(Px(b, 3, 9), Px(src, 3, 9));
  EXPECT_EQ(Px(b, 3, 6), Px(src, 3, 6));
  EXPECT_EQ(Px(b, 3, 5), 0u);
}

TEST(BmpDecode, RefusesHugeHeadersBeforeAllocating) {
  BmpLayout s;
  s.width = 100000;
  s.height = 100000;
  s.pixels = {1, 2, 3, 4};
  TBitmap32 b;
  DecodeResult r = Decode(Bmp(s), b);
  EXPECT_EQ(r.status, CodecStatus::TooLarge);
  EXPECT_NE(r.reason.find("100000 x 100000"), std::string::npos) << r.reason;
  s.width = -5;
  EXPECT_EQ(Decode(Bmp(s), b).status, CodecStatus::Corrupt);
  s.width = 4;
  s.height = INT32_MIN;
  EXPECT_EQ(Decode(Bmp(s), b).status, CodecStatus::Corrupt);
  s.height = 1;
  s.compression = 4;  // embedded JPEG
  EXPECT_EQ(Decode(Bmp(s), b).status, CodecStatus::UnsupportedFormat);
}

TEST(BmpRoundTrip, OpaqueAs24BitAndTransparentAs32Bit) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    const TBitmap32 src = test::MakePhoto(33, 17, 2, alpha);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeBmp(src, file).Succeeded());
    EXPECT_EQ(GetLE16(file.data() + 28), alpha ? 32 : 24);
    EXPECT_EQ(GetLE32(file.data() + 2), file.size());
    TBitmap32 back;
    ASSERT_EQ(Decode(file, back).status, CodecStatus::Ok);
    EXPECT_EQ(test::MaxChannelDiff(src, back), 0);
    MemorySource ms(file.data(), file.size());
    ImageInfo info;
    ASSERT_TRUE(ReadBmpInfo(ms, info).Succeeded());
    EXPECT_EQ(info.width, 33);
    EXPECT_EQ(info.height, 17);
  }
}

// An icon file from (DIB or PNG) images.
std::vector<uint8_t> Ico(const std::vector<std::vector<uint8_t>>& images, uint16_t type = 1) {
  std::vector<uint8_t> v;
  Append16(v, 0);
  Append16(v, type);
  Append16(v, uint32_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const auto& img : images) {
    for (int i = 0; i < 8; ++i) v.push_back(0);  // sizes in the entry are not trusted
    Append32(v, uint32_t(img.size()));
    Append32(v, offset);
    offset += uint32_t(img.size());
  }
  for (const auto& img : images) v.insert(v.end(), img.begin(), img.end());
  return v;
}

// An 8 x 8 icon image at 8 bits with an AND mask making the left half transparent.
std::vector<uint8_t> MaskedIcon() {
  BmpLayout s;
  s.width = 8;
  s.height = 16;  // colour image and mask
  s.bpp = 8;
  s.palette = {0x0000FF, 0x00FF00};
  std::vector<uint8_t> px(8 * 8, 1);
  for (int row = 0; row < 8; ++row) {  // mask rows of 4 bytes
    px.push_back(0xF0);
    px.push_back(0);
    px.push_back(0);
    px.push_back(0);
  }
  s.pixels = px;
  std::vector<uint8_t> dib = Dib(s);
  dib.insert(dib.end(), px.begin(), px.end());
  return dib;
}

// A 32-bit icon image with its own alpha.
std::vector<uint8_t> AlphaIcon(int size) {
  BmpLayout s;
  s.width = size;
  s.height = 2 * size;
  s.bpp = 32;
  std::vector<uint8_t> px;
  for (int i = 0; i < size * size; ++i) {
    px.push_back(10);
    px.push_back(20);
    px.push_back(30);
    px.push_back(uint8_t(i % 256));
  }
  px.resize(px.size() + size_t((size + 31) / 32 * 4 * size), 0xFF);  // mask ignored: alpha rules
  std::vector<uint8_t> dib = Dib(s);
  dib.insert(dib.end(), px.begin(), px.end());
  return dib;
}

TEST(IcoDecode, AndMaskGivesTransparency) {
  const std::vector<uint8_t> file = Ico({MaskedIcon()});
  TBitmap32 b;
  const DecodeResult r = DecodeIco(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  ASSERT_EQ(b.Width(), 8);
  ASSERT_EQ(b.Height(), 8);
  EXPECT_EQ(Px(b, 0, 0), 0u);
  EXPECT_EQ(Px(b, 7, 7), 0xFF00FF00u);
}

// Appends `profile` to a DIB with a version 5 header and points the header
// at it as an embedded colour profile ('MBED').
void EmbedProfile(std::vector<uint8_t>& dib, const std::vector<uint8_t>& profile) {
  PutLE32(dib.data() + 56, 0x4D424544);
  PutLE32(dib.data() + 112, uint32_t(dib.size()));
  PutLE32(dib.data() + 116, uint32_t(profile.size()));
  dib.insert(dib.end(), profile.begin(), profile.end());
}

// Images with a version 4 or 5 bitmap header (108 or 124 bytes), the
// latter with a colour profile after the pixels and its mask, as some
// icon editors write them.
TEST(IcoDecode, ImagesWithTheLargerBitmapHeaders) {
  for (const uint32_t headerSize : {108u, 124u}) {
    SCOPED_TRACE(headerSize);
    BmpLayout s;
    s.headerSize = headerSize;
    s.width = 4;
    s.height = 8;
    s.bpp = 32;
    std::vector<uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {10, 20, 30, uint8_t(100 + i)});
    px.resize(px.size() + 4 * 4, 0);  // the AND mask
    std::vector<uint8_t> dib = Dib(s);
    dib.insert(dib.end(), px.begin(), px.end());
    if (headerSize == 124) EmbedProfile(dib, std::vector<uint8_t>(128, 0x5A));
    const std::vector<uint8_t> file = Ico({dib});
    TBitmap32 b;
    const DecodeResult r = DecodeImage(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 4);
    EXPECT_EQ(Px(b, 0, 3), Color32(30, 20, 10, 100));  // bottom-up: the first stored row is the last
    EXPECT_EQ(Px(b, 3, 0), Color32(30, 20, 10, 115));
  }
}

// A 24-bit icon image whose writer put its embedded profile where the AND
// mask belongs, leaving the mask out: the profile's bytes are not taken
// for a mask, and the picture is opaque.
TEST(IcoDecode, AProfileWhereTheMaskBelongsIsNoMask) {
  BmpLayout s;
  s.headerSize = 124;
  s.width = 4;
  s.height = 8;
  s.bpp = 24;
  std::vector<uint8_t> dib = Dib(s);
  for (int i = 0; i < 4 * 4; ++i) dib.insert(dib.end(), {10, 20, 30});
  EmbedProfile(dib, std::vector<uint8_t>(64, 0xFF));  // every bit of a would-be mask set
  const std::vector<uint8_t> file = Ico({dib});
  TBitmap32 b;
  const DecodeResult r = DecodeImage(file.data(), file.size(), b);
  ASSERT_TRUE(r.Succeeded()) << r.reason;
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(b, x, y), Color32(30, 20, 10)) << x << "," << y;
}

TEST(IcoDecode, PicksTheLargestImageAndFallsBackWhenItIsBroken) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(test::MakePhoto(48, 48, 3, true), {}, png).Succeeded());
  for (uint16_t type : {1, 2}) {  // icon and cursor
    const std::vector<uint8_t> file = Ico({MaskedIcon(), png, AlphaIcon(32)}, type);
    TBitmap32 b;
    DecodeResult r = DecodeIco(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    EXPECT_EQ(b.Width(), 48);
    MemorySource ms(file.data(), file.size());
    ImageInfo info;
    ASSERT_TRUE(ReadIcoInfo(ms, info).Succeeded());
    EXPECT_EQ(info.width, 48);
  }
  std::vector<uint8_t> brokenPng(png.begin(), png.begin() + 40);  // header only
  const std::vector<uint8_t> file = Ico({MaskedIcon(), brokenPng, AlphaIcon(32)});
  TBitmap32 b;
  DecodeResult r = DecodeIco(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  EXPECT_EQ(b.Width(), 32);
  EXPECT_EQ(AlphaComponent(Px(b, 5, 31)), 5);  // the first stored row is the bottom one
}

// An icon file whose directory states each image's width and height.
std::vector<uint8_t> IcoSized(const std::vector<std::vector<uint8_t>>& images, const std::vector<std::pair<int, int>>& sizes,
                              uint16_t type) {
  std::vector<uint8_t> v = Ico(images, type);
  for (size_t i = 0; i < images.size(); ++i) {
    v[6 + 16 * i] = uint8_t(sizes[i].first);
    v[6 + 16 * i + 1] = uint8_t(sizes[i].second);
  }
  return v;
}

// The fault: a cursor of 1 x N pixels whose image header gives its own
// height rather than the doubled one (image and AND mask) came out half as
// high, and a 1 x 1 one (a stored height of 1) was refused. A stored height
// that is odd, or that equals the directory's, is the image's own.
TEST(IcoDecode, CursorsWhoseImageHeightIsNotDoubled) {
  // 1 x n, 32 bits, alpha ramp; `doubled` says how the header stores the height.
  const auto image = [](int n, bool doubled) {
    BmpLayout s;
    s.width = 1;
    s.height = doubled ? 2 * n : n;
    s.bpp = 32;
    std::vector<uint8_t> px;
    for (int y = 0; y < n; ++y) px.insert(px.end(), {10, 20, 30, uint8_t(100 + y)});
    px.resize(px.size() + size_t(4 * n), 0);  // the AND mask: nothing transparent
    std::vector<uint8_t> dib = Dib(s);
    dib.insert(dib.end(), px.begin(), px.end());
    return dib;
  };
  struct Case {
    const char* what;
    int n;
    bool doubled;
  } cases[] = {
      {"1 x 1, height not doubled", 1, false},
      {"1 x 16, height not doubled", 16, false},
      {"1 x 15, height not doubled", 15, false},
      {"1 x 16, height doubled", 16, true},
      {"1 x 1, height doubled", 1, true},
  };
  for (const Case& c : cases)
    for (uint16_t type : {2, 1}) {
      const std::vector<uint8_t> file = IcoSized({image(c.n, c.doubled)}, {{1, c.n}}, type);
      TBitmap32 b;
      const DecodeResult r = DecodeIco(file.data(), file.size(), b);
      ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
      ASSERT_EQ(b.Width(), 1) << c.what;
      ASSERT_EQ(b.Height(), c.n) << c.what;
      EXPECT_EQ(Px(b, 0, 0), Color32(30, 20, 10, uint8_t(100 + c.n - 1))) << c.what;  // bottom-up
      EXPECT_EQ(Px(b, 0, c.n - 1), Color32(30, 20, 10, 100)) << c.what;
      MemorySource ms(file.data(), file.size());
      ImageInfo info;
      ASSERT_TRUE(ReadIcoInfo(ms, info).Succeeded()) << c.what;
      EXPECT_EQ(info.height, c.n) << c.what;
    }
}

// The fault: an icon whose directory gives the doubled height (colour rows
// and mask rows), as its image header does, was read twice as high with a
// transparent band and called damaged. The image's bytes hold only half as
// many colour rows, so the header's height is the doubled one.
TEST(IcoDecode, DirectoryGivingTheDoubledHeightToo) {
  for (uint16_t type : {1, 2}) {
    const std::vector<uint8_t> file = IcoSized({MaskedIcon()}, {{8, 16}}, type);
    TBitmap32 b;
    const DecodeResult r = DecodeIco(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << type << ": " << r.reason;
    ASSERT_EQ(b.Width(), 8);
    ASSERT_EQ(b.Height(), 8);
    EXPECT_EQ(Px(b, 0, 7), 0u) << type;  // the AND mask still applies
    EXPECT_EQ(Px(b, 7, 0), 0xFF00FF00u) << type;
    MemorySource ms(file.data(), file.size());
    ImageInfo info;
    ASSERT_TRUE(ReadIcoInfo(ms, info).Succeeded());
    EXPECT_EQ(info.height, 8);
  }
}

// The fault: cursors of 1 x 4 pixels whose directory says the image takes
// 8 bytes (far fewer than its header, palette, rows and mask) were refused
// ("no readable image"). The byte count is the directory's slip; the
// image is read as its header describes it. Rows from the top: black, white,
// then two masked (transparent) whatever their colour.
TEST(IcoDecode, DirectoryByteCountTooSmallForTheImage) {
  struct Case {
    const char* what;
    int bpp;
    std::vector<uint32_t> palette;
    uint8_t on;  // the stored value of a white pixel in a row's first byte
  };
  std::vector<uint32_t> greys;
  for (uint32_t i = 0; i < 256; ++i) greys.push_back(i * 0x010101u);
  const Case cases[] = {{"1 bit", 1, {0x000000, 0xFFFFFF}, 0x80}, {"8 bits", 8, greys, 0xFF}};
  for (const Case& c : cases) {
    BmpLayout s;
    s.width = 1;
    s.height = 8;
    s.bpp = c.bpp;
    s.palette = c.palette;
    // Rows of 4 bytes, bottom-up: colour rows, then AND rows.
    const uint8_t colour[4] = {c.on, 0, c.on, 0}, mask[4] = {0x80, 0x80, 0, 0};
    for (uint8_t v : colour) s.pixels.insert(s.pixels.end(), {v, 0, 0, 0});
    for (uint8_t v : mask) s.pixels.insert(s.pixels.end(), {v, 0, 0, 0});
    std::vector<uint8_t> image = Dib(s);
    image.insert(image.end(), s.pixels.begin(), s.pixels.end());
    std::vector<uint8_t> file = IcoSized({image}, {{1, 4}}, 2);
    file[6 + 8] = 8;  // the byte count: 8
    file[6 + 9] = 0;
    TBitmap32 b;
    const DecodeResult r = DecodeIco(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
    ASSERT_EQ(b.Width(), 1) << c.what;
    ASSERT_EQ(b.Height(), 4) << c.what;
    EXPECT_EQ(Px(b, 0, 0), Color32(0, 0, 0)) << c.what;
    EXPECT_EQ(Px(b, 0, 1), Color32(255, 255, 255)) << c.what;
    EXPECT_EQ(Px(b, 0, 2), 0u) << c.what;
    EXPECT_EQ(Px(b, 0, 3), 0u) << c.what;
  }
}

// OS/2 picture files, laid out as OS/2 writes them: every header first,
// the pixel data of all pictures after them, offsets from the file's start.
struct Os2Entry {
  const char* type;  // "BM", "IC", "PT", "CI", "CP"
  // One; two for "CI"/"CP" (mask, then colour). Header size 12 (OS/2 1.x)
  // or 16..64 (2.x).
  std::vector<BmpLayout> bitmaps;
};

std::vector<uint8_t> Os2File(const std::vector<Os2Entry>& entries, bool array) {
  std::vector<uint8_t> v;
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> fixups;  // offset field, pixels
  for (size_t e = 0; e < entries.size(); ++e) {
    const size_t arrayAt = v.size();
    if (array) {
      v.insert(v.end(), {'B', 'A'});
      Append32(v, 0);
      Append32(v, 0);  // next: set below
      Append32(v, 0);  // display size
    }
    for (const BmpLayout& bm : entries[e].bitmaps) {
      v.insert(v.end(), {uint8_t(entries[e].type[0]), uint8_t(entries[e].type[1])});
      Append32(v, 0);
      Append32(v, 0);  // hot spot
      fixups.emplace_back(v.size(), &bm.pixels);
      Append32(v, 0);
      const std::vector<uint8_t> dib = Dib(bm);
      v.insert(v.end(), dib.begin(), dib.end());
    }
    if (array && e + 1 < entries.size()) {
      const uint32_t next = uint32_t(v.size());
      std::memcpy(v.data() + arrayAt + 6, &next, 4);
    }
  }
  for (const auto& [field, pixels] : fixups) {
    const uint32_t at = uint32_t(v.size());
    std::memcpy(v.data() + field, &at, 4);
    v.insert(v.end(), pixels->begin(), pixels->end());
  }
  return v;
}

// A flat 8-bit bitmap of one palette colour.
BmpLayout FlatOs2(int w, int h, uint32_t colour, uint32_t headerSize) {
  BmpLayout b;
  b.headerSize = headerSize;
  b.width = w;
  b.height = h;
  b.bpp = 8;
  b.palette = {0x000000, colour};
  if (headerSize == 12) b.palette.resize(256, 0);  // OS/2 1.x: a full palette
  b.pixels.assign(size_t((w + 3) / 4 * 4) * size_t(h), 1);
  return b;
}

// The mask bitmap of a 4 x 2 icon, rows as stored (bottom-up): XOR bottom,
// XOR top, AND bottom, AND top.
BmpLayout Mask4x2(uint8_t xorBottom, uint8_t xorTop, uint8_t andBottom, uint8_t andTop) {
  BmpLayout m;
  m.headerSize = 12;
  m.width = 4;
  m.height = 4;
  m.bpp = 1;
  m.palette = {0x000000, 0xFFFFFF};
  for (uint8_t row : {xorBottom, xorTop, andBottom, andTop}) m.pixels.insert(m.pixels.end(), {row, 0, 0, 0});
  return m;
}

// The fault: OS/2 bitmap arrays ("BA") and icons were not recognised at
// all. An array shows its largest picture; an icon its colours with the
// transparency of its AND mask.
TEST(Os2Decode, BitmapArraysIconsAndPointers) {
  const TColor32 red = 0xFFFF0000u, cyan = 0xFF00FFFFu, black = 0xFF000000u, white = 0xFFFFFFFFu;
  // A colour icon 4 x 2: red; its top-left pixel transparent (AND), its
  // bottom pixel x = 1 inverted (XOR over a clear AND).
  BmpLayout colour;
  colour.headerSize = 64;
  colour.width = 4;
  colour.height = 2;
  colour.bpp = 24;
  for (int i = 0; i < 8; ++i) colour.pixels.insert(colour.pixels.end(), {0, 0, 0xFF});
  const Os2Entry icon{"CI", {Mask4x2(0x40, 0, 0, 0x80), colour}};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
    std::vector<std::pair<std::pair<int, int>, TColor32>> pixels;
  } cases[] = {
      {"array of bitmaps: the largest",
       Os2File({{"BM", {FlatOs2(4, 2, 0x00FF00, 12)}}, {"BM", {FlatOs2(8, 6, 0xFF0000, 40)}},
                {"BM", {FlatOs2(6, 2, 0x0000FF, 64)}}},
               true),
       8, 6, {{{0, 0}, red}, {{7, 5}, red}}},
      {"array of colour icons", Os2File({{"CI", {Mask4x2(0, 0, 0, 0), FlatOs2(2, 1, 0x00FF00, 12)}}, icon}, true), 4, 2,
       {{{0, 0}, 0u}, {{1, 0}, red}, {{1, 1}, cyan}, {{3, 1}, red}}},
      {"colour icon alone", Os2File({icon}, false), 4, 2, {{{0, 0}, 0u}, {{1, 1}, cyan}, {{2, 1}, red}}},
      {"pointer in black and white", Os2File({{"PT", {Mask4x2(0x40, 0x10, 0, 0x80)}}}, false), 4, 2,
       {{{0, 0}, 0u}, {{3, 0}, white}, {{1, 1}, white}, {{0, 1}, black}}},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    const DecodeResult r = DecodeImage(c.file.data(), c.file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
    EXPECT_EQ(r.info.format, ImageFormat::Bmp) << c.what;
    ASSERT_EQ(b.Width(), c.width) << c.what;
    ASSERT_EQ(b.Height(), c.height) << c.what;
    for (const auto& [at, want] : c.pixels) EXPECT_EQ(Px(b, at.first, at.second), want) << c.what << " " << at.first;
    MemorySource ms(c.file.data(), c.file.size());
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(ms, info).Succeeded()) << c.what;
    EXPECT_EQ(info.width, c.width) << c.what;
  }
}

TEST(Os2Decode, ArraysThatLoopOrBreakOffAreHarmless) {
  std::vector<uint8_t> loop = Os2File({{"BM", {FlatOs2(4, 2, 0x00FF00, 12)}}, {"BM", {FlatOs2(2, 2, 0xFF0000, 12)}}}, true);
  // The second array header names itself as the next one.
  const uint32_t second = GetLE32(loop.data() + 6);
  ASSERT_EQ(loop[second], 'B');
  ASSERT_EQ(loop[second + 1], 'A');
  std::memcpy(loop.data() + second + 6, &second, 4);
  TBitmap32 b;
  ASSERT_EQ(DecodeImage(loop.data(), loop.size(), b).status, CodecStatus::Ok);
  EXPECT_EQ(b.Width(), 4);
  // Cut inside the pixel data of the last picture: what came is kept.
  std::vector<uint8_t> cut = Os2File({{"BM", {FlatOs2(8, 8, 0x00FF00, 12)}}}, true);
  cut.resize(cut.size() - 20);
  const DecodeResult r = DecodeImage(cut.data(), cut.size(), b);
  EXPECT_EQ(r.status, CodecStatus::Partial) << r.reason;
  // Only the array header: nothing.
  cut.resize(20);
  EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), b).Succeeded());
  EXPECT_TRUE(b.Empty());
}

}  // namespace
}  // namespace codecs
