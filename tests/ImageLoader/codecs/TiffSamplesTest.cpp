// TIFF pictures of the depths and sample formats peers read (1 to 32-bit
// integers, signed integers, 16/32/64-bit floating point, 16-bit palettes)
// and CMYK of every depth, plain and through the file's ICC profile.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "ImageLoader/codecs/tiff/TiffInput.h"
#include "tests/ImageLoader/codecs/CmykProfile.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

struct SampleKind {
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t spp = 1;
  uint16_t bits = 8;
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  bool tiled = false;
  bool alpha = false;         // the last sample is unassociated alpha
  double lo = 0, hi = 1;      // floating point: the range the samples span (written when not 0..1)
  std::vector<uint8_t> icc;   // an ICC profile to embed
  int64_t signedLo = 0, signedHi = 0;  // signed: the values span only these (equal: the whole range)
};

constexpr int kW = 37, kH = 21;

// What each sample means, 0..1.
double U(int x, int y, int c) { return ((x * 13 + y * 7 + c * 60) & 255) / 255.0; }

uint16_t Half(double v) {  // 0 <= v <= 1 only
  if (v <= 0) return 0;
  int e = 0;
  const double m = std::frexp(v, &e);  // v = m * 2^e, 0.5 <= m < 1
  if (e < -13) return uint16_t(std::lround(v * 16777216.0));  // subnormal
  return uint16_t((e + 14) << 10 | (std::lround(m * 2048) - 1024));
}

// The value stored for sample c of pixel (x, y), as the raw bits of its field.
uint64_t Stored(const SampleKind& s, int x, int y, int c) {
  const double u = s.photometric == PHOTOMETRIC_PALETTE ? 0 : U(x, y, c);
  const uint64_t max = s.bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << s.bits) - 1;
  switch (s.format) {
    case SAMPLEFORMAT_IEEEFP: {
      const double v = s.lo + u * (s.hi - s.lo);
      if (s.bits == 16) return Half(v);
      if (s.bits == 32) {
        const float f = float(v);
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
      }
      uint64_t b;
      std::memcpy(&b, &v, 8);
      return b;
    }
    case SAMPLEFORMAT_INT:  // the range offset by half: two's complement
      if (s.signedHi > s.signedLo)
        return uint64_t(s.signedLo + std::llround(u * double(s.signedHi - s.signedLo))) & max;
      return (uint64_t(std::llround(u * double(max))) - (uint64_t(1) << (s.bits - 1))) & max;
    default:
      if (s.photometric == PHOTOMETRIC_PALETTE) return uint64_t(x * 1000 + y * 37) & max;
      return uint64_t(std::llround(u * double(max)));
  }
}

// A row's fields packed as libtiff expects them: host order for 8, 16, 24,
// 32 and 64 bits, most significant bit first otherwise.
void Put(std::vector<uint8_t>& row, uint64_t& bit, uint64_t v, int bits) {
  if (bits % 8 == 0) {
    for (int i = 0; i < bits / 8; ++i) row[bit / 8 + uint64_t(i)] = uint8_t(v >> (8 * i));
  } else {
    for (int i = bits - 1; i >= 0; --i, ++bit)
      if ((v >> i) & 1) row[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    return;
  }
  bit += uint64_t(bits);
}

uint16_t PaletteEntry(int i, int channel) { return uint16_t((i * (7 + 6 * channel)) & 0xFFFF); }

std::vector<uint8_t> WriteSamples(const SampleKind& s) {
  const std::string path = test::TempFolder() + "/s.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.format);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  if (s.alpha) {
    const uint16_t e[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, e);
  }
  if (s.lo != 0 || s.hi != 1) {
    TIFFSetField(t, TIFFTAG_SMINSAMPLEVALUE, s.lo);
    TIFFSetField(t, TIFFTAG_SMAXSAMPLEVALUE, s.hi);
  }
  if (!s.icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(s.icc.size()), s.icc.data());
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    const size_t n = size_t(1) << s.bits;
    std::vector<uint16_t> r(n), g(n), b(n);
    for (size_t i = 0; i < n; ++i) {
      r[i] = PaletteEntry(int(i), 0);
      g[i] = PaletteEntry(int(i), 1);
      b[i] = PaletteEntry(int(i), 2);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  const bool planes = s.planar == PLANARCONFIG_SEPARATE;
  const int perPixel = planes ? 1 : s.spp;
  const int blockW = s.tiled ? 16 : kW, blockH = s.tiled ? 16 : 4;
  if (s.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, blockH);
  }
  const size_t rowBytes = (size_t(blockW) * size_t(perPixel) * s.bits + 7) / 8;
  std::vector<uint8_t> block(rowBytes * size_t(blockH));
  for (int p = 0; p < (planes ? s.spp : 1); ++p)
    for (int by = 0; by < kH; by += blockH)
      for (int bx = 0; bx < kW; bx += blockW) {
        std::fill(block.begin(), block.end(), 0);
        for (int y = 0; y < blockH; ++y) {
          std::vector<uint8_t> row(rowBytes, 0);
          uint64_t bit = 0;
          for (int x = 0; x < blockW; ++x)
            for (int c = 0; c < perPixel; ++c)
              Put(row, bit, (bx + x < kW && by + y < kH) ? Stored(s, bx + x, by + y, planes ? p : c) : 0, s.bits);
          std::memcpy(block.data() + size_t(y) * rowBytes, row.data(), rowBytes);
        }
        if (s.tiled) {
          TIFFWriteTile(t, block.data(), uint32_t(bx), uint32_t(by), 0, uint16_t(p));
        } else {
          const int rows = std::min(blockH, kH - by);
          TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, uint32_t(by), uint16_t(p)), block.data(),
                                tmsize_t(rowBytes * size_t(rows)));
        }
      }
  TIFFClose(t);
  return test::ReadAll(path);
}

// The 8-bit value a sample shows: its place between black and white.
int Shown(const SampleKind& s, int x, int y, int c) {
  if (s.format == SAMPLEFORMAT_IEEEFP) return int(std::lround(U(x, y, c) * 255));
  const uint64_t v = Stored(s, x, y, c);
  const uint64_t max = (uint64_t(1) << s.bits) - 1;  // integers: at most 32 bits
  if (s.format == SAMPLEFORMAT_INT) {
    const uint64_t half = uint64_t(1) << (s.bits - 1);
    const int64_t value = int64_t(v ^ half) - int64_t(half);
    // Up to 16 bits: the value itself over the width's unsigned range,
    // negatives black. Wider: the range the picture holds.
    if (s.bits <= 16) return value <= 0 ? 0 : int(std::lround(double(value) * 255 / double(max)));
    const bool ranged = s.signedHi > s.signedLo;
    const double lo = ranged ? double(s.signedLo) : -double(half), span = ranged ? double(s.signedHi - s.signedLo) : double(max);
    return int(std::lround((double(value) - lo) * 255 / span));
  }
  return int(std::lround(double(v) * 255 / double(max)));
}

TColor32 Expected(const SampleKind& s, int x, int y) {
  const auto q16 = [&](int c) { return uint16_t(std::lround(Shown(s, x, y, c) / 255.0 * 65535)); };
  TColor32 colour;
  int colours = 1;
  switch (s.photometric) {
    case PHOTOMETRIC_PALETTE: {
      const int i = int(Stored(s, x, y, 0));
      const auto to8 = [](uint16_t v) { return uint8_t((uint32_t(v) * 255 + 32767) / 65535); };
      return Color32(to8(PaletteEntry(i, 0)), to8(PaletteEntry(i, 1)), to8(PaletteEntry(i, 2)));
    }
    case PHOTOMETRIC_SEPARATED:
      colour = test::PlainCmyk(q16(0), q16(1), q16(2), q16(3));
      colours = 4;
      break;
    case PHOTOMETRIC_RGB:
      colour = Color32(uint8_t(Shown(s, x, y, 0)), uint8_t(Shown(s, x, y, 1)), uint8_t(Shown(s, x, y, 2)));
      colours = 3;
      break;
    default: {
      const int v = s.photometric == PHOTOMETRIC_MINISWHITE ? 255 - Shown(s, x, y, 0) : Shown(s, x, y, 0);
      colour = Color32(uint8_t(v), uint8_t(v), uint8_t(v));
    }
  }
  const int alpha = s.alpha ? Shown(s, x, y, colours) : 255;
  return (colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

// Largest difference of any channel over the picture.
int Worst(const SampleKind& s, const TBitmap32& b) {
  int worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const TColor32 got = b.ScanLine(y)[x], want = Expected(s, x, y);
      for (int sh = 0; sh < 32; sh += 8)
        worst = std::max(worst, std::abs(int((got >> sh) & 255) - int((want >> sh) & 255)));
    }
  return worst;
}

// The fault: libtiff's RGBA reader (which read every kind but 8- and
// 16-bit grey and RGB) refuses 12-, 24- and 32-bit samples, signed and
// floating-point ones, 16-bit palettes and 16-bit CMYK, which peers show.
TEST(TiffSamples, DepthsAndSampleFormatsPeersRead) {
  std::vector<std::pair<const char*, SampleKind>> cases;
  SampleKind s;
  const auto add = [&](const char* name) { cases.emplace_back(name, s); };
  s.bits = 1;
  add("1-bit grey (bilevel)");
  s.bits = 2;
  s.photometric = PHOTOMETRIC_MINISWHITE;
  add("2-bit grey, min-is-white");
  s = SampleKind{};
  s.bits = 4;
  s.tiled = true;
  add("4-bit grey tiled");
  s = SampleKind{};
  s.bits = 12;
  add("12-bit grey");
  s.compression = COMPRESSION_LZW;
  s.tiled = true;
  add("12-bit grey LZW tiled");
  s = SampleKind{};
  s.photometric = PHOTOMETRIC_RGB;
  s.spp = 3;
  s.bits = 12;
  add("12-bit RGB");
  s.planar = PLANARCONFIG_SEPARATE;
  add("12-bit RGB planes");
  s.planar = PLANARCONFIG_CONTIG;
  s.bits = 10;
  s.spp = 4;
  s.alpha = true;
  add("10-bit RGB with alpha");
  s = SampleKind{};
  s.bits = 14;
  s.compression = COMPRESSION_ADOBE_DEFLATE;
  add("14-bit grey deflate");
  s = SampleKind{};
  s.bits = 24;
  add("24-bit grey");
  s.bits = 32;
  add("32-bit grey");
  s.photometric = PHOTOMETRIC_RGB;
  s.spp = 3;
  s.tiled = true;
  add("32-bit RGB tiled");
  s = SampleKind{};
  s.format = SAMPLEFORMAT_INT;
  s.bits = 16;
  add("16-bit signed grey");
  s.photometric = PHOTOMETRIC_RGB;
  s.spp = 3;
  s.bits = 32;
  add("32-bit signed RGB");
  s = SampleKind{};
  s.format = SAMPLEFORMAT_IEEEFP;
  s.bits = 16;
  add("16-bit floating-point grey");
  s.bits = 32;
  add("32-bit floating-point grey");
  s.bits = 64;
  add("64-bit floating-point grey");
  s.bits = 32;
  s.lo = -500;
  s.hi = 1500;
  s.photometric = PHOTOMETRIC_RGB;
  s.spp = 3;
  add("32-bit floating-point RGB over -500..1500");
  s.planar = PLANARCONFIG_SEPARATE;
  s.spp = 4;
  s.alpha = true;
  s.lo = 0;
  s.hi = 1;
  add("32-bit floating-point RGBA planes");
  s = SampleKind{};
  s.photometric = PHOTOMETRIC_PALETTE;
  s.bits = 16;
  add("16-bit palette");
  s = SampleKind{};
  s.photometric = PHOTOMETRIC_SEPARATED;
  s.spp = 4;
  add("8-bit CMYK");
  s.bits = 16;
  add("16-bit CMYK");
  s.compression = COMPRESSION_LZW;
  s.planar = PLANARCONFIG_SEPARATE;
  add("16-bit CMYK planes LZW");
  s.compression = COMPRESSION_NONE;
  s.planar = PLANARCONFIG_CONTIG;
  s.spp = 5;
  s.alpha = true;
  add("16-bit CMYK with alpha");
  s.spp = 4;
  s.alpha = false;
  s.bits = 12;
  s.tiled = true;
  add("12-bit CMYK tiled");
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = WriteSamples(kind);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), kW);
    ASSERT_EQ(b.Height(), kH);
    // Within 1 of the exact value: samples pass through 16 bits on their way.
    EXPECT_LE(Worst(kind, b), 1);
  }
}

// A grey picture of kW x kH whose pixel i (row by row) stores
// `value(i)`, uncompressed in one strip.
template <typename F>
std::vector<uint8_t> WriteGrey(int bits, uint16_t photometric, F value) {
  const std::string path = test::TempFolder() + "/g.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kH);
  const size_t rowBytes = (size_t(kW) * size_t(bits) + 7) / 8;
  for (int y = 0; y < kH; ++y) {
    std::vector<uint8_t> row(rowBytes, 0);
    uint64_t bit = 0;
    for (int x = 0; x < kW; ++x) Put(row, bit, value(y * kW + x), bits);
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
  return test::ReadAll(path);
}

// Min-is-white at depths ImageMagick reads as min-is-black (all but 1, 8
// and 16 bits): a picture stored min-is-white with every value turned over
// shows exactly what its min-is-black twin shows, and a stored 0 is white.
TEST(TiffSamples, MinIsWhiteIsTheTurnedOverTwinAtEveryDepth) {
  for (int bits : {1, 2, 3, 4, 6, 7, 8, 10, 12, 14, 16, 24}) {
    SCOPED_TRACE(bits);
    const uint64_t max = (uint64_t(1) << bits) - 1;
    const auto sequence = [max](int i) { return uint64_t(i * 37) % (max + 1); };
    const std::vector<uint8_t> black = WriteGrey(bits, PHOTOMETRIC_MINISBLACK, sequence);
    const std::vector<uint8_t> white =
        WriteGrey(bits, PHOTOMETRIC_MINISWHITE, [&](int i) { return max - sequence(i); });
    TBitmap32 a, b;
    ASSERT_EQ(DecodeTiff(black.data(), black.size(), a).status, CodecStatus::Ok);
    ASSERT_EQ(DecodeTiff(white.data(), white.size(), b).status, CodecStatus::Ok);
    ASSERT_EQ(a.PixelCount(), b.PixelCount());
    EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), a.PixelCount() * 4), 0);
    EXPECT_EQ(a.ScanLine(0)[0], 0xFF000000u);  // sequence(0) is 0: black, stored min-is-white as max
    const std::vector<uint8_t> zero = WriteGrey(bits, PHOTOMETRIC_MINISWHITE, [](int) { return uint64_t(0); });
    ASSERT_EQ(DecodeTiff(zero.data(), zero.size(), b).status, CodecStatus::Ok);
    EXPECT_EQ(b.ScanLine(kH - 1)[kW - 1], 0xFFFFFFFFu);
  }
}

struct SignedCase {
  const char* what;
  uint16_t bits, spp, photometric, planar, compression;
  bool tiled;
  int64_t lo, hi;
};

std::vector<uint8_t> WriteSigned(const SignedCase& c, SampleKind& kind) {
  kind.format = SAMPLEFORMAT_INT;
  kind.bits = c.bits;
  kind.spp = c.spp;
  kind.photometric = c.photometric;
  kind.planar = c.planar;
  kind.compression = c.compression;
  kind.tiled = c.tiled;
  kind.signedLo = c.lo;
  kind.signedHi = c.hi;
  return WriteSamples(kind);
}

// The fault: signed samples were shown offset by half their type's range,
// so a 32-bit picture whose values lie in 0..65535 came out flat grey. Past
// 16 bits the values a picture holds are shown black to white, wherever
// in the range they lie.
TEST(TiffSamples, WideSignedSamplesShowTheRangeThePictureHolds) {
  const SignedCase cases[] = {
      {"32-bit grey in 0..65535", 32, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, 0, 65535},
      {"32-bit grey tiled in -70000..-5000", 32, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, true,
       -70000, -5000},
      {"24-bit RGB planes LZW in -1000..3000", 24, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, false,
       -1000, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleKind kind;
    const std::vector<uint8_t> file = WriteSigned(c, kind);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), kW);
    EXPECT_LE(Worst(kind, b), 1);
  }
}

// The fault: 8- and 16-bit signed pictures came out shifted by half the
// range (a sample of 31 as 159) where libtiff, ImageMagick and vips show
// the value itself over the unsigned range of its width. Below zero they
// differ (libtiff and ImageMagick wrap round to bright values, vips clips
// to black); black keeps the picture's order.
TEST(TiffSamples, SignedSamplesUpTo16BitsShowTheirValue) {
  const struct {
    SignedCase c;
    int first;  // grey of pixel (0, 0), which holds `lo`
  } cases[] = {
      {{"8-bit grey in 31..127", 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, 31, 127},
       31},
      {{"8-bit grey in -128..127", 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, -128, 127},
       0},
      {{"8-bit grey in -20..20", 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, -20, 20},
       0},
      {{"16-bit grey in 1071..30000", 16, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, 1071,
        30000},
       4},
      {{"16-bit grey tiled in -5000..4998", 16, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, true,
        -5000, 4998},
       0},
      {{"16-bit RGB planes LZW in -1000..3000", 16, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, false,
        -1000, 3000},
       0},
      {{"12-bit min-is-white in 100..900", 12, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false,
        100, 900},
       249},
      {{"4-bit grey in 0..7", 4, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, 0, 7}, 0},
  };
  for (const auto& [c, first] : cases) {
    SCOPED_TRACE(c.what);
    SampleKind kind;
    const std::vector<uint8_t> file = WriteSigned(c, kind);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), kW);
    EXPECT_NEAR(int(RedComponent(b.ScanLine(0)[0])), first, 1);
    EXPECT_LE(Worst(kind, b), 1);
  }
}

// CMYK goes through the file's own profile: with it, pure cyan ink shows
// what that profile says (here: red), not the plain formula's cyan.
TEST(TiffSamples, CmykThroughTheFilesProfile) {
  const std::vector<uint8_t> profile = test::MakeCmykProfile();
  ASSERT_FALSE(profile.empty());
  for (uint16_t bits : {8, 16}) {
    SCOPED_TRACE(bits);
    SampleKind s;
    s.photometric = PHOTOMETRIC_SEPARATED;
    s.spp = 4;
    s.bits = bits;
    s.icc = profile;
    const std::vector<uint8_t> file = WriteSamples(s);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    std::vector<uint16_t> inks;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 4; ++c) inks.push_back(uint16_t(std::lround(Shown(s, x, y, c) / 255.0 * 65535)));
    const std::vector<TColor32> want = test::CmykThroughProfile(profile, inks);
    int worst = 0;
    for (int i = 0; i < kW * kH; ++i)
      for (int sh = 0; sh < 32; sh += 8)
        worst = std::max(worst, std::abs(int((b.Bits()[i] >> sh) & 255) - int((want[size_t(i)] >> sh) & 255)));
    EXPECT_LE(worst, 2);
  }
  // A pixel of pure cyan ink: red through this profile, cyan without it.
  const TColor32 cyan = test::CmykThroughProfile(profile, 65535, 0, 0, 0);
  EXPECT_GT(RedComponent(cyan), GreenComponent(cyan) + 60);
  const TColor32 plain = test::PlainCmyk(65535, 0, 0, 0);
  EXPECT_LT(RedComponent(plain), 10);
}

// A profile that cannot describe CMYK samples (an sRGB one, or bytes that
// are no profile at all) is passed over: the plain formula is used.
TEST(TiffSamples, CmykBesideAProfileOfAnotherKindIsShownPlain) {
  for (const std::vector<uint8_t>& profile : {test::MakeSrgbProfile(), std::vector<uint8_t>(200, 0x5A)}) {
    SampleKind s;
    s.photometric = PHOTOMETRIC_SEPARATED;
    s.spp = 4;
    s.bits = 16;
    s.icc = profile;
    const std::vector<uint8_t> file = WriteSamples(s);
    TBitmap32 b;
    ASSERT_EQ(DecodeTiff(file.data(), file.size(), b).status, CodecStatus::Ok);
    EXPECT_LE(Worst(s, b), 1) << profile.size();
  }
}

// A CIE L*a*b* colour: L* 0..100, a* and b* about 0.
struct Lab {
  double l, a, b;
};

// What the L*a*b* colour (D50, as ICC colour management takes it) is in
// sRGB, with the white point adapted: Little CMS's own conversion.
TColor32 SrgbOf(const Lab& c) {
  static const cmsHTRANSFORM t = [] {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM made = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return made;
  }();
  const cmsCIELab in{c.l, c.a, c.b};
  TColor32 out = 0;
  cmsDoTransform(t, &in, &out, 1);
  return out | 0xFF000000u;
}

// The fault: CIE L*a*b* TIFFs came out with a yellow cast (libtiff's reader
// takes D50 white for the display's), and one with an alpha sample was
// refused. Each colour now is what colour management makes of it, at 8 and
// 16 bits, interleaved or in planes, with its alpha.
TEST(TiffSamples, LabIsShownWithItsWhitePointAdapted) {
  const auto colour = [](int x, int y) {
    static const double ls[] = {0, 25, 50, 75, 96, 100}, as[] = {-40, 0, 0, 30}, bs[] = {-20, 0, 0, 60};
    return Lab{ls[x % 6], as[y % 4], bs[(x + y) % 4]};
  };
  const auto alphaOf = [](int x, int y) { return uint8_t((x * 37 + y * 11) & 255); };
  const struct {
    const char* what;
    int bits;
    bool alpha, planes;
  } cases[] = {
      {"8 bits", 8, false, false},
      {"16 bits", 16, false, false},
      {"8 bits with alpha", 8, true, false},
      {"16 bits with alpha, in planes", 16, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int spp = c.alpha ? 4 : 3;
    // The colours as stored, and as read back from what is stored.
    std::vector<std::vector<int>> stored(size_t(kW * kH));
    std::vector<TColor32> want(size_t(kW * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Lab v = colour(x, y);
        std::vector<int>& s = stored[size_t(y * kW + x)];
        if (c.bits == 8) {
          s = {int(std::lround(v.l * 255 / 100)), int(std::lround(v.a)), int(std::lround(v.b))};
          want[size_t(y * kW + x)] = SrgbOf({s[0] * 100 / 255.0, double(s[1]), double(s[2])});
        } else {
          s = {int(std::lround(v.l * 65535 / 100)), int(std::lround(v.a * 256)), int(std::lround(v.b * 256))};
          want[size_t(y * kW + x)] = SrgbOf({s[0] * 100 / 65535.0, s[1] / 256.0, s[2] / 256.0});
        }
        if (c.alpha) {
          s.push_back(c.bits == 8 ? alphaOf(x, y) : alphaOf(x, y) * 257);
          want[size_t(y * kW + x)] = (want[size_t(y * kW + x)] & 0xFFFFFFu) | uint32_t(alphaOf(x, y)) << 24;
        }
      }
    const std::string path = test::TempFolder() + "/lab.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, c.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kH);
    if (c.alpha) {
      const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const int perRow = c.planes ? 1 : spp;
    std::vector<uint8_t> row(size_t(kW * perRow * c.bits / 8));
    for (int plane = 0; plane < (c.planes ? spp : 1); ++plane)
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
          for (int k = 0; k < perRow; ++k) {
            const int v = stored[size_t(y * kW + x)][size_t(c.planes ? plane : k)];
            const size_t at = size_t(x * perRow + k);
            if (c.bits == 8) {
              row[at] = uint8_t(v);
            } else {
              const uint16_t u = uint16_t(v);
              std::memcpy(&row[at * 2], &u, 2);
            }
          }
        TIFFWriteScanline(t, row.data(), uint32_t(y), uint16_t(plane));
      }
    TIFFClose(t);

    const std::vector<uint8_t> file = test::ReadAll(path);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    int worst = 0;
    for (int i = 0; i < kW * kH; ++i)
      for (int sh = 0; sh < 32; sh += 8)
        worst = std::max(worst, std::abs(int((b.Bits()[i] >> sh) & 255) - int((want[size_t(i)] >> sh) & 255)));
    EXPECT_LE(worst, 1);
    // Neutral colours stay neutral: mid-grey is no yellow.
    const TColor32 grey = b.ScanLine(1)[8];  // L* 50, a* 0, b* 0
    ASSERT_EQ(colour(8, 1).l, 50);
    EXPECT_EQ(RedComponent(grey), BlueComponent(grey));
    EXPECT_EQ(GreenComponent(grey), BlueComponent(grey));
  }
}

}  // namespace
}  // namespace codecs
