// TIFF: the direct and the RGBA paths over the common variants (8 and 16
// bits, interleaved and planes, strips and tiles), alpha both associated and
// not, stored row order, damaged strips; the writer and its
// metadata tags (IFD0, EXIF and GPS sub-directories).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/tiff/TiffInput.h"
#include "ImageLoader/codecs/tiff/TiffOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

// A TIFF written by libtiff into a temporary file and read back as bytes.
struct TiffSpec {
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t spp = 3;
  uint16_t bps = 8;
  uint16_t extra = 0;  // EXTRASAMPLE_* of one extra sample, or 0 for none
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
};

// Sample value at (x, y, channel) in 0..255.
uint8_t S(int x, int y, int c) { return uint8_t((x * 13 + y * 7 + c * 60) & 255); }

std::vector<uint8_t> WriteTiff(const TiffSpec& s, int w, int h) {
  const std::string path = test::TempFolder() + "/t.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bps);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
  if (s.extra) {
    const uint16_t e[1] = {s.extra};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, e);
  }
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    std::vector<uint16_t> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i) {
      r[i] = uint16_t(i * 257);
      g[i] = uint16_t((255 - i) * 257);
      b[i] = uint16_t(((i * 3) & 255) * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  const int bytes = s.bps / 8;
  if (s.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
    const int perPixel = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.spp;
    std::vector<uint8_t> tile(size_t(16 * 16 * perPixel * bytes));
    for (int p = 0; p < planes; ++p)
      for (int ty = 0; ty < h; ty += 16)
        for (int tx = 0; tx < w; tx += 16) {
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = 0; y < 16 && ty + y < h; ++y)
            for (int x = 0; x < 16 && tx + x < w; ++x)
              for (int c = 0; c < perPixel; ++c) {
                const uint8_t v = S(tx + x, ty + y, planes > 1 ? p : c);
                const size_t at = size_t((y * 16 + x) * perPixel + c);
                if (bytes == 2) {
                  const uint16_t v16 = uint16_t(v * 257);
                  std::memcpy(&tile[at * 2], &v16, 2);
                } else {
                  tile[at] = v;
                }
              }
          TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p));
        }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
    const int perRow = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.spp;
    std::vector<uint8_t> row(size_t(w * perRow * bytes));
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < perRow; ++c) {
            const uint8_t v = S(x, y, planes > 1 ? p : c);
            if (bytes == 2) {
              const uint16_t v16 = uint16_t(v * 257);
              std::memcpy(&row[size_t((x * perRow + c) * 2)], &v16, 2);
            } else {
              row[size_t(x * perRow + c)] = v;
            }
          }
        TIFFWriteScanline(t, row.data(), uint32_t(y), uint16_t(p));
      }
  }
  TIFFClose(t);
  return test::ReadAll(path);
}

TColor32 Expected(const TiffSpec& s, int x, int y) {
  auto un = [](int c, int a) { return a ? std::min(255, (c * 255 + a / 2) / a) : 0; };
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    const int i = S(x, y, 0);
    return Color32(uint8_t(i), uint8_t(255 - i), uint8_t((i * 3) & 255));
  }
  const bool grey = s.photometric == PHOTOMETRIC_MINISBLACK || s.photometric == PHOTOMETRIC_MINISWHITE;
  int r = S(x, y, 0), g = grey ? r : S(x, y, 1), b = grey ? r : S(x, y, 2);
  if (s.photometric == PHOTOMETRIC_MINISWHITE) r = g = b = 255 - r;
  int a = 255;
  if (s.extra == EXTRASAMPLE_UNASSALPHA || s.extra == EXTRASAMPLE_ASSOCALPHA) a = S(x, y, grey ? 1 : 3);
  if (s.extra == EXTRASAMPLE_ASSOCALPHA) {
    r = un(r, a);
    g = un(g, a);
    b = un(b, a);
  }
  return Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

TEST(TiffDecode, CommonVariants) {
  std::vector<std::pair<const char*, TiffSpec>> cases;
  TiffSpec s;
  cases.emplace_back("rgb", s);
  s.compression = COMPRESSION_LZW;
  cases.emplace_back("rgb lzw", s);
  s.spp = 4;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  cases.emplace_back("rgba straight", s);
  s.extra = EXTRASAMPLE_ASSOCALPHA;
  cases.emplace_back("rgba premultiplied", s);
  s.tiled = true;
  cases.emplace_back("rgba premultiplied tiled", s);
  s = TiffSpec{};
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 1;
  cases.emplace_back("grey", s);
  s.photometric = PHOTOMETRIC_MINISWHITE;
  cases.emplace_back("grey min-is-white", s);
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 2;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  cases.emplace_back("grey alpha", s);
  s = TiffSpec{};
  s.photometric = PHOTOMETRIC_PALETTE;
  s.spp = 1;
  cases.emplace_back("palette (RGBA path)", s);
  s = TiffSpec{};
  s.bps = 16;
  cases.emplace_back("16-bit rgb", s);
  s.tiled = true;
  cases.emplace_back("16-bit rgb tiled", s);
  s = TiffSpec{};
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 1;
  s.bps = 16;
  cases.emplace_back("16-bit grey", s);
  // The last column of tiles is only partly inside the picture.
  s.tiled = true;
  cases.emplace_back("16-bit grey tiled", s);
  s.photometric = PHOTOMETRIC_MINISWHITE;
  cases.emplace_back("16-bit grey min-is-white tiled", s);
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.tiled = false;
  s.spp = 2;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  cases.emplace_back("16-bit grey alpha", s);
  s.tiled = true;
  cases.emplace_back("16-bit grey alpha tiled", s);
  s.tiled = false;
  s.planar = PLANARCONFIG_SEPARATE;
  cases.emplace_back("16-bit grey alpha separate planes", s);
  s = TiffSpec{};
  s.bps = 16;
  s.spp = 4;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  s.planar = PLANARCONFIG_SEPARATE;
  s.tiled = true;
  cases.emplace_back("16-bit rgba separate planes tiled", s);
  s = TiffSpec{};
  s.planar = PLANARCONFIG_SEPARATE;
  cases.emplace_back("separate planes", s);
  s.tiled = true;
  cases.emplace_back("separate planes tiled", s);
  s.tiled = false;
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 2;
  s.extra = EXTRASAMPLE_ASSOCALPHA;
  cases.emplace_back("grey premultiplied alpha separate planes", s);
  s = TiffSpec{};
  s.planar = PLANARCONFIG_SEPARATE;
  s.spp = 4;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  cases.emplace_back("separate planes straight alpha", s);
  for (const auto& [name, spec] : cases) {
    SCOPED_TRACE(name);
    const int w = 37, h = 21;
    const std::vector<uint8_t> file = WriteTiff(spec, w, h);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor32 got = b.ScanLine(y)[x], want = Expected(spec, x, y);
        for (int sh = 0; sh < 32; sh += 8)
          worst = std::max(worst, std::abs(int((got >> sh) & 255) - int((want >> sh) & 255)));
      }
    EXPECT_EQ(worst, 0);
  }
}

TEST(TiffDecode, RowsComeOutAsStoredWhateverTheOrientationTag) {
  for (uint16_t photometric : {PHOTOMETRIC_RGB, PHOTOMETRIC_PALETTE}) {  // direct path and libtiff's RGBA path
    SCOPED_TRACE(photometric);
    TiffSpec s;
    s.photometric = photometric;
    s.spp = photometric == PHOTOMETRIC_PALETTE ? 1 : 3;
    s.orientation = ORIENTATION_BOTRIGHT;
    const std::vector<uint8_t> file = WriteTiff(s, 9, 5);
    TBitmap32 b;
    ASSERT_EQ(DecodeTiff(file.data(), file.size(), b).status, CodecStatus::Ok);
    EXPECT_EQ(b.ScanLine(0)[0], Expected(s, 0, 0));
    EXPECT_EQ(b.ScanLine(4)[8], Expected(s, 8, 4));
  }
}

// Kinds that libtiff's RGBA reader turns away only once it starts (print
// shops' 16-bit CMYK) are sound files this system does not decode: the log
// must say which kind, not give a bare "can not handle image" that reads like
// damage. 8-bit CMYK stays readable.
TEST(TiffDecode, KindsNotDecodedAreNamedNotCalledDamaged) {
  struct Case {
    const char* name;
    uint16_t bps;
    uint16_t planar;
    CodecStatus status;
    const char* reasonHolds;
  };
  const Case cases[] = {
      {"8-bit CMYK", 8, PLANARCONFIG_CONTIG, CodecStatus::Ok, ""},
      {"16-bit CMYK", 16, PLANARCONFIG_CONTIG, CodecStatus::UnsupportedFormat, "16-bit CMYK"},
      {"16-bit CMYK in planes", 16, PLANARCONFIG_SEPARATE, CodecStatus::UnsupportedFormat, "16-bit CMYK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffSpec s;
    s.photometric = PHOTOMETRIC_SEPARATED;
    s.spp = 4;
    s.bps = c.bps;
    s.planar = c.planar;
    const std::vector<uint8_t> file = WriteTiff(s, 9, 5);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    EXPECT_EQ(r.status, c.status) << r.reason;
    EXPECT_NE(r.reason.find(c.reasonHolds), std::string::npos) << r.reason;
    if (c.status != CodecStatus::Ok) {
      EXPECT_NE(r.reason.find("not supported"), std::string::npos) << r.reason;
      EXPECT_TRUE(b.Empty());
      EXPECT_EQ(r.info.width, 9);
    }
  }
}

TEST(TiffDecode, DamagedStripsKeepTheRest) {
  std::vector<uint8_t> file;
  for (uint16_t planar : {PLANARCONFIG_SEPARATE, PLANARCONFIG_CONTIG}) {
    SCOPED_TRACE(planar);
    TiffSpec s;
    s.compression = COMPRESSION_LZW;
    s.planar = planar;
    file = WriteTiff(s, 64, 64);
    // libtiff writes the strips first and the directory last: corrupt the
    // second strip's data in place (in planes: the red samples of rows 4..7).
    const std::string path = test::TempFolder() + "/d.tif";
    test::WriteAll(path, file);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const uint64_t off = offsets[1], count = counts[1];
    TIFFClose(t);
    for (uint64_t i = 0; i < count; ++i) file[size_t(off + i)] = 0xFF;
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
    EXPECT_EQ(b.ScanLine(0)[5], Expected(s, 5, 0));
    EXPECT_EQ(b.ScanLine(63)[5], Expected(s, 5, 63));
    EXPECT_EQ(b.ScanLine(5)[5], 0u);  // rows 4..7 are the damaged strip
  }

  // The size in the directory is checked before anything is allocated.
  TBitmap32 big;
  DecodeOptions opt;
  opt.maxPixels = 64 * 63;
  const DecodeResult r = DecodeTiff(file.data(), file.size(), big, opt);
  EXPECT_EQ(r.status, CodecStatus::TooLarge);
  EXPECT_TRUE(big.Empty());
}

TEST(TiffRoundTrip, OpaqueAndTransparentInEveryCompression) {
  for (TiffCompression c : {TiffCompression::Lzw, TiffCompression::Deflate, TiffCompression::None})
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(c) << " alpha " << alpha);
      const TBitmap32 src = test::MakePhoto(70, 45, 6, alpha);
      TiffEncodeOptions opt;
      opt.compression = c;
      std::vector<uint8_t> file;
      ASSERT_TRUE(EncodeTiff(src, opt, file).Succeeded());
      TBitmap32 back;
      ASSERT_EQ(DecodeTiff(file.data(), file.size(), back).status, CodecStatus::Ok);
      EXPECT_EQ(test::MaxChannelDiff(src, back), 0);
      MemorySource ms(file.data(), file.size());
      ImageInfo info;
      ASSERT_TRUE(ReadTiffInfo(ms, info).Succeeded());
      EXPECT_EQ(info.width, 70);
      EXPECT_EQ(info.height, 45);
    }
}

TiffTag Ascii(uint16_t tag, const std::string& text) {
  TiffTag t{tag, TIFF_ASCII, uint32_t(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end())};
  t.value.push_back(0);
  return t;
}
template <typename T>
TiffTag Numbers(uint16_t tag, uint16_t type, std::vector<T> values) {
  TiffTag t{tag, type, uint32_t(values.size()), std::vector<uint8_t>(values.size() * sizeof(T))};
  std::memcpy(t.value.data(), values.data(), t.value.size());
  return t;
}
TiffTag Rationals(uint16_t tag, std::vector<uint32_t> nd) {
  TiffTag t = Numbers<uint32_t>(tag, TIFF_RATIONAL, nd);
  t.count = uint32_t(nd.size() / 2);
  return t;
}

TEST(TiffEncode, WritesMetadataTagsIntoIfd0AndSubDirectories) {
  TiffEncodeOptions opt;
  opt.ifd0 = {Ascii(271, "Camera Maker"), Ascii(272, "Model X"), Numbers<uint16_t>(274, TIFF_SHORT, {6}),
              Rationals(282, {300, 1}), Numbers<uint32_t>(256, TIFF_LONG, {9999}),  // managed: ignored
              Numbers<uint32_t>(50999, TIFF_LONG, {7, 8, 9})};                    // unknown to libtiff
  opt.exif = {Rationals(33434, {1, 250}), Rationals(33437, {28, 10}), Numbers<uint16_t>(34855, TIFF_SHORT, {400}),
              TiffTag{36864, TIFF_UNDEFINED, 4, {'0', '2', '3', '0'}}, Ascii(36867, "2024:05:06 07:08:09")};
  opt.gps = {Ascii(1, "N"), Rationals(2, {48, 1, 8, 1, 30, 1})};
  const TBitmap32 src = test::MakePhoto(16, 12);
  std::vector<uint8_t> file;
  ASSERT_TRUE(EncodeTiff(src, opt, file).Succeeded());
  TBitmap32 back;
  ASSERT_EQ(DecodeTiff(file.data(), file.size(), back).status, CodecStatus::Ok);
  EXPECT_EQ(test::MaxChannelDiff(src, back), 0);

  const std::string path = test::TempFolder() + "/m.tif";
  test::WriteAll(path, file);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  char* text = nullptr;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_MAKE, &text));
  EXPECT_STREQ(text, "Camera Maker");
  uint16_t orientation = 0;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation));
  EXPECT_EQ(orientation, 6);
  float xres = 0;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres));
  EXPECT_FLOAT_EQ(xres, 300);
  uint32_t width = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  EXPECT_EQ(width, 16u);
  uint32_t count = 0;
  uint32_t* custom = nullptr;
  ASSERT_TRUE(TIFFGetField(t, 50999, &count, &custom));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(custom[2], 9u);
  uint64_t exif = 0, gps = 0;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_EXIFIFD, &exif));
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_GPSIFD, &gps));

  ASSERT_TRUE(TIFFReadEXIFDirectory(t, exif));
  float exposure = 0;  // libtiff keeps EXIF rationals as float
  ASSERT_TRUE(TIFFGetField(t, EXIFTAG_EXPOSURETIME, &exposure));
  EXPECT_NEAR(exposure, 0.004, 1e-7);
  uint16_t isoCount = 0;
  uint16_t* iso = nullptr;
  ASSERT_TRUE(TIFFGetField(t, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso));
  EXPECT_EQ(iso[0], 400);
  uint8_t* version = nullptr;
  ASSERT_TRUE(TIFFGetField(t, EXIFTAG_EXIFVERSION, &version));
  EXPECT_EQ(std::memcmp(version, "0230", 4), 0);
  ASSERT_TRUE(TIFFGetField(t, EXIFTAG_DATETIMEORIGINAL, &text));
  EXPECT_STREQ(text, "2024:05:06 07:08:09");

  ASSERT_TRUE(TIFFReadGPSDirectory(t, gps));
  ASSERT_TRUE(TIFFGetField(t, GPSTAG_LATITUDEREF, &text));
  EXPECT_STREQ(text, "N");
  TIFFClose(t);
}

}  // namespace
}  // namespace codecs
