// TIFF: the direct and the RGBA paths over the common variants (8 and 16
// bits, interleaved and planes, strips and tiles), alpha both associated and
// not, stored row order, damaged strips; the writer and its
// metadata tags (IFD0, EXIF and GPS sub-directories).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/tiff/TiffInput.h"
#include "ImageLoader/codecs/tiff/TiffOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

// A TIFF written by libtiff into a temporary file and read back as bytes.
struct TiffLayout {
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t spp = 3;
  uint16_t bps = 8;
  uint16_t extra = 0;  // EXTRASAMPLE_* of one extra sample, or 0 for none
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
  uint16_t subsampling = 0;  // YCbCr: both factors, when not 0
};

// Sample value at (x, y, channel) in 0..255.
uint8_t S(int x, int y, int c) { return uint8_t((x * 13 + y * 7 + c * 60) & 255); }

// A TIFF opened for writing at `path`: w x h pictures of `spp` samples of
// `bits` bits, in `photometric`, compressed as `compression`.
TIFF* StartTiff(const std::string& path, int w, int h, uint16_t bits, uint16_t spp, uint16_t photometric,
                uint16_t compression) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  return t;
}

std::vector<uint8_t> WriteTiff(const TiffLayout& s, int w, int h) {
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
  if (s.subsampling) TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, s.subsampling, s.subsampling);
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

TColor32 Expected(const TiffLayout& s, int x, int y) {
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
  std::vector<std::pair<const char*, TiffLayout>> cases;
  TiffLayout s;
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
  s = TiffLayout{};
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 1;
  cases.emplace_back("grey", s);
  s.photometric = PHOTOMETRIC_MINISWHITE;
  cases.emplace_back("grey min-is-white", s);
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 2;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  cases.emplace_back("grey alpha", s);
  s = TiffLayout{};
  s.photometric = PHOTOMETRIC_PALETTE;
  s.spp = 1;
  cases.emplace_back("palette (RGBA path)", s);
  s = TiffLayout{};
  s.bps = 16;
  cases.emplace_back("16-bit rgb", s);
  s.tiled = true;
  cases.emplace_back("16-bit rgb tiled", s);
  s = TiffLayout{};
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
  s = TiffLayout{};
  s.bps = 16;
  s.spp = 4;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  s.planar = PLANARCONFIG_SEPARATE;
  s.tiled = true;
  cases.emplace_back("16-bit rgba separate planes tiled", s);
  s = TiffLayout{};
  s.planar = PLANARCONFIG_SEPARATE;
  cases.emplace_back("separate planes", s);
  s.tiled = true;
  cases.emplace_back("separate planes tiled", s);
  s.tiled = false;
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.spp = 2;
  s.extra = EXTRASAMPLE_ASSOCALPHA;
  cases.emplace_back("grey premultiplied alpha separate planes", s);
  s = TiffLayout{};
  s.planar = PLANARCONFIG_SEPARATE;
  s.spp = 4;
  s.extra = EXTRASAMPLE_UNASSALPHA;
  cases.emplace_back("separate planes straight alpha", s);
  for (const auto& [name, layout] : cases) {
    SCOPED_TRACE(name);
    const int w = 37, h = 21;
    const std::vector<uint8_t> file = WriteTiff(layout, w, h);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor32 got = b.ScanLine(y)[x], want = Expected(layout, x, y);
        for (int sh = 0; sh < 32; sh += 8)
          worst = std::max(worst, std::abs(int((got >> sh) & 255) - int((want >> sh) & 255)));
      }
    EXPECT_EQ(worst, 0);
  }
}

TEST(TiffDecode, RowsComeOutAsStoredWhateverTheOrientationTag) {
  for (uint16_t photometric : {PHOTOMETRIC_RGB, PHOTOMETRIC_PALETTE}) {  // direct path and libtiff's RGBA path
    SCOPED_TRACE(photometric);
    TiffLayout s;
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

// Kinds that libtiff's RGBA reader turns away only once it starts (16-bit
// YCbCr) are sound files this system does not decode: the log must say
// which kind, not give a bare "can not handle image" that reads like
// damage. CMYK, 8 and 16 bits, is read (by our own path).
TEST(TiffDecode, KindsNotDecodedAreNamedNotCalledDamaged) {
  struct Case {
    const char* name;
    uint16_t photometric;
    uint16_t bps;
    uint16_t planar;
    CodecStatus status;
    const char* reasonHolds;
  };
  const Case cases[] = {
      {"8-bit CMYK", PHOTOMETRIC_SEPARATED, 8, PLANARCONFIG_CONTIG, CodecStatus::Ok, ""},
      {"16-bit CMYK", PHOTOMETRIC_SEPARATED, 16, PLANARCONFIG_CONTIG, CodecStatus::Ok, ""},
      {"16-bit CMYK in planes", PHOTOMETRIC_SEPARATED, 16, PLANARCONFIG_SEPARATE, CodecStatus::Ok, ""},
      {"16-bit YCbCr", PHOTOMETRIC_YCBCR, 16, PLANARCONFIG_CONTIG, CodecStatus::UnsupportedFormat, "16-bit YCbCr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffLayout s;
    s.photometric = c.photometric;
    s.spp = c.photometric == PHOTOMETRIC_SEPARATED ? 4 : 3;
    s.bps = c.bps;
    s.planar = c.planar;
    s.subsampling = 1;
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

// The fault: a TIFF whose JPEG strips are lossless JPEG (SOF3), which
// libjpeg does not decode, was refused as "no readable picture data", as if
// damaged. It is a kind not supported, and says so.
TEST(TiffDecode, LosslessJpegStripsAreNamedNotCalledDamaged) {
  const int w = 32, h = 16;
  const std::string path = test::TempFolder() + "/jpeg.tif";
  TIFF* t = StartTiff(path, w, h, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  std::vector<uint8_t> pixels(size_t(w * h * 3));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  TIFFWriteEncodedStrip(t, 0, pixels.data(), tmsize_t(pixels.size()));
  TIFFClose(t);
  std::vector<uint8_t> file = test::ReadAll(path);
  TBitmap32 b;
  const DecodeResult sound = DecodeTiff(file.data(), file.size(), b);
  ASSERT_EQ(sound.status, CodecStatus::Ok) << sound.reason;
  size_t frames = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 1] = 0xC3;  // the same frame header, of the lossless process
      ++frames;
    }
  ASSERT_GE(frames, 1u);
  const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
  EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat) << r.reason;
  EXPECT_EQ(SplitReason(r.reason).text, "TIFF: lossless JPEG data is not supported") << r.reason;
  EXPECT_TRUE(b.Empty());
}

TEST(TiffDecode, DamagedStripsKeepTheRest) {
  std::vector<uint8_t> file;
  for (uint16_t planar : {PLANARCONFIG_SEPARATE, PLANARCONFIG_CONTIG}) {
    SCOPED_TRACE(planar);
    TiffLayout s;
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

// The value of a one-value directory entry of a little-endian TIFF.
void PatchEntry(std::vector<uint8_t>& t, uint16_t tag, uint32_t value) {
  const uint32_t ifd = GetLE32(t.data() + 4);
  for (uint32_t i = 0, n = GetLE16(t.data() + ifd); i < n; ++i) {
    uint8_t* e = t.data() + ifd + 2 + 12 * i;
    if (GetLE16(e) != tag) continue;
    if (GetLE16(e + 2) == TIFF_SHORT) {
      e[8] = uint8_t(value);
      e[9] = uint8_t(value >> 8);
    } else {
      std::memcpy(e + 8, &value, 4);
    }
  }
}

// The fault: 8-bit YCbCr in separate planes with subsampled chroma was
// refused ("8-bit YCbCr pictures are not supported"), libtiff's reader
// taking such planes only without subsampling. The Cb and Cr planes hold a
// sample for each block of the subsampling, a strip's rows of them
// rounded up; each becomes RGB by the file's reference black and white.
TEST(TiffDecode, YCbCrInPlanesWithSubsampledChroma) {
  const int w = 37, h = 21;
  const auto sample = [](int p, int x, int y) {  // the full-size Y, Cb and Cr the file stands for
    return p == 0 ? uint8_t(40 + (x * 5 + y * 3) % 180) : p == 1 ? uint8_t(x < 17 ? 70 : 190) : uint8_t(60 + y * 6);
  };
  const struct {
    const char* what;
    uint16_t across, down;
    uint32_t rowsPerStrip;
    bool lzw;          // LZW, each plane's rows differenced (predictor 2)
    bool studioRange;  // ReferenceBlackWhite 16..235 and 128 +- 112
  } cases[] = {
      {"4:2:0, one strip", 2, 2, uint32_t(h), false, false},
      {"4:2:2, LZW with differencing, studio range", 2, 1, uint32_t(h), true, true},
      {"4:1:0, strips of 6 rows", 4, 4, 6, false, false},
      {"4:2:0, LZW, strips of 5 rows", 2, 2, 5, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = test::TempFolder() + "/planes.tif";
    TIFF* t = StartTiff(path, w, h, 8, 3, PHOTOMETRIC_YCBCR, c.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, c.across, c.down);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
    // Written undifferenced by libtiff (whose differencing would run over
    // rows of the luma plane's width); the tag says 2 once written.
    if (c.lzw) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
    float reference[6] = {0, 255, 128, 255, 128, 255};
    if (c.studioRange) {
      const float studio[6] = {16, 235, 128, 240, 128, 240};
      std::copy(studio, studio + 6, reference);
    }
    TIFFSetField(t, TIFFTAG_REFERENCEBLACKWHITE, reference);
    const int strips = (h + int(c.rowsPerStrip) - 1) / int(c.rowsPerStrip);
    for (int p = 0; p < 3; ++p)
      for (int s = 0; s < strips; ++s) {
        const int y0 = s * int(c.rowsPerStrip), rows = std::min(int(c.rowsPerStrip), h - y0);
        const int pw = p ? (w + c.across - 1) / c.across : w, ph = p ? (rows + c.down - 1) / c.down : rows;
        std::vector<uint8_t> plane(size_t(pw * ph));
        for (int y = 0; y < ph; ++y)
          for (int x = 0; x < pw; ++x)
            plane[size_t(y * pw + x)] = p ? sample(p, x * c.across, y0 + y * c.down) : sample(0, x, y0 + y);
        if (c.lzw)
          for (int y = 0; y < ph; ++y)
            for (int x = pw - 1; x > 0; --x)
              plane[size_t(y * pw + x)] = uint8_t(plane[size_t(y * pw + x)] - plane[size_t(y * pw + x - 1)]);
        ASSERT_GT(TIFFWriteEncodedStrip(t, uint32_t(p * strips + s), plane.data(), tmsize_t(plane.size())), 0);
      }
    TIFFClose(t);
    std::vector<uint8_t> file = test::ReadAll(path);
    if (c.lzw) PatchEntry(file, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The chroma of the block's first pixel, as stored.
        const int bx = x / c.across * c.across, by = (y / int(c.rowsPerStrip)) * int(c.rowsPerStrip) +
                                                        (y % int(c.rowsPerStrip)) / c.down * c.down;
        const double luma = (sample(0, x, y) - reference[0]) * 255 / (reference[1] - reference[0]);
        const double cb = (sample(1, bx, by) - reference[2]) * 127 / (reference[3] - reference[2]);
        const double cr = (sample(2, bx, by) - reference[4]) * 127 / (reference[5] - reference[4]);
        const double red = luma + 1.402 * cr, blue = luma + 1.772 * cb;
        const double green = (luma - 0.299 * red - 0.114 * blue) / 0.587;
        const auto to8 = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
        const TColor32 got = b.ScanLine(y)[x];
        worst = std::max({worst, std::abs(int(RedComponent(got)) - to8(red)),
                          std::abs(int(GreenComponent(got)) - to8(green)),
                          std::abs(int(BlueComponent(got)) - to8(blue)), 255 - int(AlphaComponent(got))});
      }
    EXPECT_LE(worst, 1);
  }
}

// The fault: a picture of one strip whose data lies past the end of the file
// came out of libtiff's reader (palette pictures) as a fully transparent
// picture "damaged", and was written; our own reader refused the same
// damage. Nothing read is a failed load, whichever reader met it.
TEST(TiffDecode, NothingReadableIsAFailedLoad) {
  const struct {
    const char* what;
    uint16_t photometric, spp, tag;
    bool tiled;
  } cases[] = {
      {"palette, one strip", PHOTOMETRIC_PALETTE, 1, TIFFTAG_STRIPOFFSETS, false},
      {"palette, one tile", PHOTOMETRIC_PALETTE, 1, TIFFTAG_TILEOFFSETS, true},
      {"RGB, one strip", PHOTOMETRIC_RGB, 3, TIFFTAG_STRIPOFFSETS, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TiffLayout s;
    s.photometric = c.photometric;
    s.spp = c.spp;
    s.tiled = c.tiled;
    std::vector<uint8_t> file = WriteTiff(s, 12, 4);
    TBitmap32 b;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), b).status, CodecStatus::Ok);
    PatchEntry(file, c.tag, 60000);  // past the end
    const DecodeResult r = DecodeImage(file.data(), file.size(), b);
    EXPECT_EQ(r.status, CodecStatus::Corrupt) << r.reason;
    EXPECT_NE(r.reason.find("no readable picture data"), std::string::npos) << r.reason;
    EXPECT_TRUE(b.Empty());
  }
}

// A 1-bit Group 3 fax page of w x h written by libtiff to `path`, black
// where `black` says. `moreTags` sets the rest of the page's tags; it runs
// after the compression is set, which libtiff's fax tags need first.
void WriteFaxPage(const std::string& path, int w, int h, const std::function<bool(int, int)>& black,
                  const std::function<void(TIFF*)>& moreTags) {
  TIFF* t = StartTiff(path, w, h, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3);
  moreTags(t);
  std::vector<uint8_t> row(size_t(w + 7) / 8);
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x)
      if (black(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
}

// The fault: a fax (CCITT G3) whose last line is cut short was refused as
// damaged, where libtiff's own tools, reading on with stop-on-error off,
// show it. Now every line stays (the short one as far as it came, the
// rest of it white as libtiff fills it), and the file is reported as
// damaged, with libtiff's word for it. Cut further, the lines lost are
// transparent.
TEST(TiffDecode, FaxWithAShortLastLineKeepsEveryOtherLine) {
  const int w = 256, h = 16;
  const auto black = [](int x, int y) { return y == h - 1 ? x % 2 == 1 : (x / (y + 1)) % 2 == 1; };
  const std::string path = test::TempFolder() + "/fax.tif";
  WriteFaxPage(path, w, h, black, [&](TIFF* t) { TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h); });
  std::vector<uint8_t> file = test::ReadAll(path);
  TBitmap32 b;
  ASSERT_EQ(DecodeTiff(file.data(), file.size(), b).status, CodecStatus::Ok);

  TIFF* in = TIFFOpen(path.c_str(), "r");
  uint64_t* counts = nullptr;
  TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts);
  const uint32_t count = uint32_t(counts[0]);
  TIFFClose(in);
  const auto pixel = [](int x, int y, bool isBlack) { return isBlack ? 0xFF000000u : 0xFFFFFFFFu; };
  // The strip's last 60 bytes: the end-of-page codes and most of the last
  // line (its 256 one-pixel runs take some 150 bytes).
  std::vector<uint8_t> shortLine = file;
  PatchEntry(shortLine, TIFFTAG_STRIPBYTECOUNTS, count - 60);
  DecodeResult r = DecodeTiff(shortLine.data(), shortLine.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_NE(r.reason.find("Premature"), std::string::npos) << r.reason;
  ASSERT_EQ(b.Height(), h);
  for (int y = 0; y < h - 1; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(b.ScanLine(y)[x], pixel(x, y, black(x, y))) << x << "," << y;
  for (int x = 0; x < 16; ++x) EXPECT_EQ(b.ScanLine(h - 1)[x], pixel(x, h - 1, black(x, h - 1))) << x;
  EXPECT_EQ(b.ScanLine(h - 1)[w - 1], 0xFFFFFFFFu);
  // Cut to a quarter: the lines that came stay, the others are transparent.
  std::vector<uint8_t> quarter = file;
  PatchEntry(quarter, TIFFTAG_STRIPBYTECOUNTS, count / 4);
  r = DecodeTiff(quarter.data(), quarter.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_EQ(b.ScanLine(0)[5], pixel(5, 0, black(5, 0)));
  EXPECT_EQ(b.ScanLine(h - 1)[5], 0u);
}

// A Group 3 fax page of w x h (1-D rows) as libtiff writes it in `mode`
// (FAXMODE_*), black dots in a grid.
std::vector<uint8_t> FaxPage(int w, int h, int mode, uint16_t fillOrder, uint32_t rowsPerStrip,
                             const std::function<bool(int, int)>& black) {
  const std::string path = test::TempFolder() + "/g3.tif";
  WriteFaxPage(path, w, h, black, [&](TIFF* t) {
    TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(t, TIFFTAG_FAXMODE, mode);
    TIFFSetField(t, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  });
  return test::ReadAll(path);
}

// The fault: a Group 3 fax whose rows carry no end-of-line codes was
// refused ("no readable picture data"): libtiff's decoder hunts for the
// codes, finds none and yields blank rows at best. Its rows are read as
// the runs they are, in either bit order, in one strip or many; with the
// codes present nothing changes.
TEST(TiffDecode, Group3FaxWithoutEndOfLineCodesIsRead) {
  const int w = 1728, h = 64;
  const auto black = [](int x, int y) { return x % 20 < 3 && y % 4 == 0; };  // dots: no run of 11 zero bits
  const struct {
    const char* what;
    int mode;
    uint16_t fillOrder;
    uint32_t rowsPerStrip;
  } cases[] = {
      {"no end-of-line, no end of page", FAXMODE_NOEOL | FAXMODE_NORTC, FILLORDER_MSB2LSB, uint32_t(h)},
      {"no end-of-line, end of page", FAXMODE_NOEOL, FILLORDER_MSB2LSB, uint32_t(h)},
      {"no end-of-line, least significant bit first", FAXMODE_NOEOL | FAXMODE_NORTC, FILLORDER_LSB2MSB,
       uint32_t(h)},
      {"no end-of-line, strips of 8 rows", FAXMODE_NOEOL | FAXMODE_NORTC, FILLORDER_MSB2LSB, 8},
      {"end-of-line codes", FAXMODE_CLASSIC, FILLORDER_MSB2LSB, uint32_t(h)},
      {"end-of-line codes, byte-aligned", FAXMODE_BYTEALIGN, FILLORDER_LSB2MSB, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = FaxPage(w, h, c.mode, c.fillOrder, c.rowsPerStrip, black);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += b.ScanLine(y)[x] != (black(x, y) ? 0xFF000000u : 0xFFFFFFFFu);
    EXPECT_EQ(wrong, 0);
  }
}

// libtiff's own RGBA reading of a file, as its tools show it (stop-on-error
// off), in our pixel layout.
TBitmap32 LibtiffRgba(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t(w) * h);
  TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(t);
  TBitmap32 b;
  b.SetSize(int(w), int(h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = raster[size_t(y) * w + x];
      b.ScanLine(int(y))[x] = Color32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24));
    }
  return b;
}

// The fault: a Group 3 page whose first row has no end-of-line code but
// whose other rows have (fill bits before each code) came out all white:
// the mode without end-of-line codes was chosen from the strip's first
// bits. The mode now comes from what decodes, and such a page, and the
// one- and two-dimensional pages beside it, read as libtiff reads them.
TEST(TiffDecode, FaxPagesReadAsLibtiffReadsThem) {
  const int w = 1728, h = 48;
  const auto black = [](int x, int y) { return (x % 20 < 3 && y % 4 == 0) || (y % 7 == 1 && x > 300 && x < 900); };
  const struct {
    const char* what;
    uint16_t compression;
    uint32_t group3Options;
    int dropBytes;  // taken off the start of the strip
  } cases[] = {
      {"first row without its end-of-line code", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 2},
      {"end-of-line codes before every row", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 0},
      {"two-dimensional Group 3", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 0},
      {"Group 4", COMPRESSION_CCITTFAX4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = test::TempFolder() + "/written.tif";
    WriteFaxPage(written, w, h, black, [&](TIFF* t) {
      TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
      if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, c.group3Options);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    });
    // The same page with the start of its strip taken off.
    TIFF* in = TIFFOpen(written.c_str(), "r");
    std::vector<uint8_t> strip(size_t(TIFFRawStripSize(in, 0)));
    ASSERT_EQ(TIFFReadRawStrip(in, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
    TIFFClose(in);
    if (c.dropBytes) {
      ASSERT_EQ(strip[0], 0x00);  // fill bits and the end-of-line code
      ASSERT_EQ(strip[1], 0x01);
    }
    const std::string path = test::TempFolder() + "/page.tif";
    TIFF* t = StartTiff(path, w, h, 1, 1, PHOTOMETRIC_MINISWHITE, c.compression);
    if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, c.group3Options);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFWriteRawStrip(t, 0, strip.data() + c.dropBytes, tmsize_t(strip.size()) - c.dropBytes);
    TIFFClose(t);

    const std::vector<uint8_t> file = test::ReadAll(path);
    TBitmap32 b;
    const DecodeResult r = DecodeTiff(file.data(), file.size(), b);
    ASSERT_TRUE(r.status == CodecStatus::Ok || r.status == CodecStatus::Partial) << r.reason;
    EXPECT_EQ(test::MaxChannelDiff(b, LibtiffRgba(path)), 0);
    int blackPixels = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) blackPixels += b.ScanLine(y)[x] == 0xFF000000u;
    EXPECT_GT(blackPixels, w);
  }
}

// An old-style JPEG TIFF (compression 6) as scanners wrote them: one JPEG
// stream, pointed to by JPEGInterchangeFormat, its strips cut at restart
// markers. Red in the left half, green in the top half.
std::vector<uint8_t> OldStyleJpegTiff(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  c.restart_in_rows = 1;  // a restart marker every 16 rows (2 x 2 sampling)
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[size_t(x) * 3] = x < w / 2 ? 230 : 20;
      row[size_t(x) * 3 + 1] = y < h / 2 ? 230 : 20;
      row[size_t(x) * 3 + 2] = 60;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  const std::vector<uint8_t> jpeg(buf, buf + size);
  free(buf);
  // The scan's start, and where each restart interval begins.
  size_t at = 2;
  while (at + 4 < jpeg.size() && jpeg[at + 1] != 0xDA) at += 2 + size_t(jpeg[at + 2] << 8 | jpeg[at + 3]);
  std::vector<size_t> starts = {at + 2 + size_t(jpeg[at + 2] << 8 | jpeg[at + 3])};
  for (size_t i = starts[0]; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) starts.push_back(i + 2);
  const int strips = (h + 15) / 16;
  std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&t](uint32_t v) { t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint32_t entries = 14, extra = 8 + 2 + entries * 12 + 4;
  const uint32_t bpsAt = extra, offsetsAt = bpsAt + 6, countsAt = offsetsAt + 4 * uint32_t(strips),
                 jpegAt = countsAt + 4 * uint32_t(strips);
  const Entry dir[entries] = {
      {256, 3, 1, uint32_t(w)}, {257, 3, 1, uint32_t(h)}, {258, 3, 3, bpsAt}, {259, 3, 1, 6},
      {262, 3, 1, PHOTOMETRIC_YCBCR}, {273, 4, uint32_t(strips), offsetsAt}, {277, 3, 1, 3}, {278, 3, 1, 16},
      {279, 4, uint32_t(strips), countsAt}, {284, 3, 1, 1}, {512, 3, 1, 1}, {513, 4, 1, jpegAt},
      {514, 4, 1, uint32_t(jpeg.size())}, {530, 3, 2, 2 | 2 << 16}};
  put16(entries);
  for (const Entry& d : dir) {
    put16(d.tag);
    put16(d.type);
    put32(d.count);
    put32(d.value);
  }
  put32(0);
  put16(8);
  put16(8);
  put16(8);
  for (int s = 0; s < strips; ++s) put32(jpegAt + uint32_t(starts[size_t(s)]));
  for (int s = 0; s < strips; ++s)
    put32(uint32_t((s + 1 < strips ? starts[size_t(s) + 1] : jpeg.size()) - starts[size_t(s)]));
  t.insert(t.end(), jpeg.begin(), jpeg.end());
  return t;
}

// The fault: libtiff decodes an old-style JPEG TIFF whose last strip is
// cut short (its tools show the rest), but it was refused whole. Now the
// strips read stay and the file is reported as damaged.
TEST(TiffDecode, OldStyleJpegWithADamagedStripKeepsTheRest) {
  std::vector<uint8_t> file = OldStyleJpegTiff(64, 48);
  TBitmap32 b;
  DecodeResult r = DecodeTiff(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  const auto near = [](TColor32 c, int r8, int g8, int b8) {
    return std::abs(int(RedComponent(c)) - r8) < 12 && std::abs(int(GreenComponent(c)) - g8) < 12 &&
           std::abs(int(BlueComponent(c)) - b8) < 12;
  };
  EXPECT_TRUE(near(b.ScanLine(5)[5], 230, 230, 60));
  EXPECT_TRUE(near(b.ScanLine(40)[60], 20, 20, 60));
  // The file ends inside the last strip.
  file.resize(file.size() - 30);
  r = DecodeTiff(file.data(), file.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  ASSERT_EQ(b.Width(), 64);
  EXPECT_TRUE(near(b.ScanLine(5)[5], 230, 230, 60));
  EXPECT_TRUE(near(b.ScanLine(20)[60], 20, 230, 60));
  EXPECT_TRUE(near(b.ScanLine(28)[5], 230, 20, 60));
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
