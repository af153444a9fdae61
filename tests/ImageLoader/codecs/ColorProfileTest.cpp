// ICC profiles through the codecs: kept byte for byte from JPEG, PNG and
// TIFF sources into JPEG, PNG and TIFF outputs (a profile larger than one
// JPEG segment too), applied where our RGB pixels cannot keep them (CMYK
// and grey pictures, outputs without a profile), and never the cause of a
// lost picture when damaged or hostile.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/codecs/tiff/TiffInput.h"
#include "tests/ImageLoader/codecs/CmykProfile.h"
#include "tests/ImageLoader/codecs/TestImages.h"
#include "tests/ImageLoader/codecs/TestProfiles.h"

namespace codecs {
namespace {

using test::HostileProfiles;
using test::MakeAdobeLikeProfile;
using test::MakeLargeRgbProfile;

EncodeOptions WithProfile(const std::vector<uint8_t>& profile) {
  EncodeOptions o;
  o.jpeg.iccProfile = profile;
  o.png.iccProfile = profile;
  o.tiff.iccProfile = profile;
  return o;
}

// The APP2 segments of a JPEG that hold a slice of an ICC profile.
int IccSegments(const std::vector<uint8_t>& jpg) {
  int n = 0;
  for (size_t pos = 2; pos + 4 <= jpg.size() && jpg[pos] == 0xFF;) {
    const uint8_t marker = jpg[pos + 1];
    if (marker == 0xDA) break;
    const size_t length = size_t(jpg[pos + 2]) << 8 | jpg[pos + 3];
    if (marker == 0xE2 && pos + 4 + 12 <= jpg.size() && std::memcmp(&jpg[pos + 4], "ICC_PROFILE", 12) == 0) ++n;
    pos += 2 + length;
  }
  return n;
}

// A 16 x 16 JPEG written by libjpeg itself: `components` 1 (grey) or 4
// (CMYK, with or without the Adobe marker), every sample as given, and the
// APP2 segments given (each a whole payload).
std::vector<uint8_t> RawJpeg(int components, const uint8_t* sample, bool adobe,
                             const std::vector<std::vector<uint8_t>>& app2) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  if (components == 4) {
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
  }
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (const auto& payload : app2) jpeg_write_marker(&cinfo, JPEG_APP0 + 2, payload.data(), unsigned(payload.size()));
  std::vector<uint8_t> row(size_t(16 * components));
  for (int x = 0; x < 16; ++x) std::memcpy(&row[size_t(x * components)], sample, size_t(components));
  JSAMPROW rp = row.data();
  while (cinfo.next_scanline < 16) jpeg_write_scanlines(&cinfo, &rp, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  return out;
}

// The APP2 payloads of a profile cut into slices of `slice` bytes, as
// "ICC_PROFILE" segments number them; `keep` of them (all when negative).
std::vector<std::vector<uint8_t>> IccPayloads(const std::vector<uint8_t>& profile, size_t slice, int keep = -1) {
  const size_t count = (profile.size() + slice - 1) / slice;
  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i < count && (keep < 0 || int(i) < keep); ++i) {
    std::vector<uint8_t> p(std::begin("ICC_PROFILE"), std::end("ICC_PROFILE"));  // with its zero
    p.push_back(uint8_t(i + 1));
    p.push_back(uint8_t(count));
    const size_t from = i * slice, to = std::min(profile.size(), from + slice);
    p.insert(p.end(), profile.begin() + long(from), profile.begin() + long(to));
    out.push_back(std::move(p));
  }
  return out;
}

void ExpectNear(TColor32 got, TColor32 want, int tolerance) {
  EXPECT_NEAR(RedComponent(got), RedComponent(want), tolerance) << std::hex << got << " vs " << want;
  EXPECT_NEAR(GreenComponent(got), GreenComponent(want), tolerance) << std::hex << got << " vs " << want;
  EXPECT_NEAR(BlueComponent(got), BlueComponent(want), tolerance) << std::hex << got << " vs " << want;
  EXPECT_EQ(AlphaComponent(got), AlphaComponent(want));
}

// The fault: the profile was dropped on the way, so an Adobe RGB photo came
// out without one and looked washed out in every viewer. Every source format
// into every output format that has a place for it, the profile unchanged.
TEST(ColourProfile, KeptByteForByteFromEachSourceIntoEachOutput) {
  const ImageFormat formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } profiles[] = {{"Adobe-like", MakeAdobeLikeProfile()}, {"over 64 KB", MakeLargeRgbProfile()}};
  ASSERT_GT(profiles[1].bytes.size(), 65535u);
  const TBitmap32 photo = test::MakePhoto(48, 32);
  for (const auto& profile : profiles)
    for (ImageFormat from : formats)
      for (ImageFormat to : formats) {
        SCOPED_TRACE(std::string(profile.name) + " " + FormatName(from) + " to " + FormatName(to));
        std::vector<uint8_t> source, output;
        ASSERT_TRUE(EncodeImage(from, photo, WithProfile(profile.bytes), source));
        TBitmap32 pixels;
        const DecodeResult read = DecodeImage(source.data(), source.size(), pixels);
        ASSERT_EQ(read.status, CodecStatus::Ok) << read.reason;
        EXPECT_EQ(read.iccProfile, profile.bytes);
        ASSERT_TRUE(EncodeImage(to, pixels, WithProfile(read.iccProfile), output));
        if (to == ImageFormat::Jpeg) {
          EXPECT_EQ(IccSegments(output), profile.bytes.size() > 65519 ? 2 : 1);
        }
        TBitmap32 again;
        const DecodeResult back = DecodeImage(output.data(), output.size(), again);
        ASSERT_EQ(back.status, CodecStatus::Ok) << back.reason;
        EXPECT_EQ(back.iccProfile, profile.bytes);
      }
}

TEST(ColourProfile, APictureWithoutOneHasNone) {
  const TBitmap32 photo = test::MakePhoto(32, 32);
  for (ImageFormat f : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff}) {
    SCOPED_TRACE(FormatName(f));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImage(f, photo, EncodeOptions{}, bytes));
    if (f == ImageFormat::Jpeg) {
      EXPECT_EQ(IccSegments(bytes), 0);
    }
    TBitmap32 back;
    const DecodeResult r = DecodeImage(bytes.data(), bytes.size(), back);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.iccProfile.empty());
  }
}

// What outputs without a profile get: the colours as sRGB shows them. The
// expected values are Adobe RGB's own matrices (D65, gamma 2.2) into sRGB,
// worked out apart from Little CMS; a fairly saturated green in Adobe RGB is
// a fully saturated one in sRGB (red gone), grey stays grey.
TEST(ColourProfile, AdobeColoursBecomeTheirSrgbEquivalents) {
  const std::vector<uint8_t> adobe = MakeAdobeLikeProfile();
  const struct {
    TColor32 stored, srgb;
  } cases[] = {
      {Color32(64, 200, 64), Color32(0, 201, 44)},
      {Color32(128, 128, 128), Color32(129, 129, 129)},
      {Color32(200, 60, 60), Color32(231, 57, 57)},
      {Color32(30, 120, 200), Color32(0, 121, 204)},
      {Color32(64, 200, 64, 77), Color32(0, 201, 44, 77)},  // alpha kept
  };
  TBitmap32 b(int(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) b.ScanLine(0)[i] = cases[i].stored;
  ASSERT_TRUE(ConvertToSrgb(b, adobe.data(), adobe.size()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(b.ScanLine(0)[i], cases[i].srgb, 3);
  }
  // sRGB itself changes nothing worth a mention.
  const std::vector<uint8_t> srgb = test::MakeSrgbProfile();
  TBitmap32 photo = test::MakePhoto(40, 30, 3, true);
  TBitmap32 converted;
  ASSERT_TRUE(converted.Assign(photo));
  ASSERT_TRUE(ConvertToSrgb(converted, srgb.data(), srgb.size()));
  EXPECT_LE(test::MaxChannelDiff(photo, converted), 1);
}

// Our pixels are RGB: a grey profile cannot go with them, so the decoder
// applies it. A linear grey's 128 is sRGB's 188.
TEST(ColourProfile, AGreyPicturesProfileIsApplied) {
  const std::vector<uint8_t> grey = test::MakeLinearGreyProfile();
  const uint8_t level = 128;
  const std::vector<uint8_t> jpg = RawJpeg(1, &level, false, IccPayloads(grey, 65519));
  TBitmap32 b;
  const DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  EXPECT_TRUE(r.iccProfile.empty());
  ExpectNear(b.ScanLine(8)[8], Color32(188, 188, 188), 2);
}

// The fault: a CMYK JPEG's profile was ignored, the plain formula used. The
// test profile's cyan ink reddens, which the formula never does.
TEST(ColourProfile, ACmykJpegGoesThroughItsProfile) {
  const std::vector<uint8_t> cmyk = test::MakeCmykProfile();
  const uint8_t inks[4] = {200, 0, 40, 30};  // C, M, Y, K; 0 = none
  const TColor32 want = test::CmykThroughProfile(cmyk, inks[0] * 257, inks[1] * 257, inks[2] * 257, inks[3] * 257);
  const TColor32 formula = test::PlainCmyk(inks[0] * 257, inks[1] * 257, inks[2] * 257, inks[3] * 257);
  ASSERT_GT(std::abs(int(RedComponent(want)) - int(RedComponent(formula))), 60);
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "inverted (Adobe marker)" : "plain");
    uint8_t stored[4];
    for (int i = 0; i < 4; ++i) stored[i] = adobe ? uint8_t(255 - inks[i]) : inks[i];
    const std::vector<uint8_t> jpg = RawJpeg(4, stored, adobe, IccPayloads(cmyk, 65519));
    TBitmap32 b;
    const DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    // The pixels are sRGB now: the CMYK profile no longer describes them.
    EXPECT_TRUE(r.iccProfile.empty());
    ExpectNear(b.ScanLine(8)[8], want, 4);
  }
}

std::vector<uint8_t> CmykTiff(const uint8_t inks[4], const std::vector<uint8_t>& profile) {
  const std::string path = test::TempFolder() + "/cmyk.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
  uint8_t row[8 * 4];
  for (int x = 0; x < 8; ++x) std::memcpy(row + 4 * x, inks, 4);
  for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(t, row, y, 0);
  TIFFClose(t);
  return test::ReadAll(path);
}

TEST(ColourProfile, ACmykTiffsProfileIsUsedUpByItsConversion) {
  const std::vector<uint8_t> cmyk = test::MakeCmykProfile();
  const uint8_t inks[4] = {200, 0, 40, 30};
  const std::vector<uint8_t> tif = CmykTiff(inks, cmyk);
  TBitmap32 b;
  const DecodeResult r = DecodeTiff(tif.data(), tif.size(), b);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  EXPECT_TRUE(r.iccProfile.empty());
  ExpectNear(b.ScanLine(1)[1], test::CmykThroughProfile(cmyk, 200 * 257, 0, 40 * 257, 30 * 257), 2);
}

// Hostile profiles: the picture always comes out, its pixels untouched by
// a profile that cannot be read, and the bytes are kept as they were where
// the output takes them.
TEST(ColourProfile, HostileProfilesNeverCostThePicture) {
  const TBitmap32 photo = test::MakePhoto(24, 16);
  for (const auto& hostile : HostileProfiles()) {
    SCOPED_TRACE(hostile.name);
    TBitmap32 copy;
    ASSERT_TRUE(copy.Assign(photo));
    EXPECT_EQ(ConvertToSrgb(copy, hostile.bytes.data(), hostile.bytes.size()), hostile.readable);
    if (!hostile.readable) {
      EXPECT_EQ(test::MaxChannelDiff(copy, photo), 0);
    }
    uint8_t cmyk[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ConvertCmykToSrgb(cmyk, 1, true, hostile.bytes.data(), hostile.bytes.size()));

    for (ImageFormat f : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff}) {
      SCOPED_TRACE(FormatName(f));
      std::vector<uint8_t> bytes;
      const CodecResult w = EncodeImage(f, photo, WithProfile(hostile.bytes), bytes);
      ASSERT_TRUE(w) << w.reason;
      TBitmap32 back;
      const DecodeResult r = DecodeImage(bytes.data(), bytes.size(), back);
      ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
      EXPECT_EQ(back.Width(), 24);
      // libpng checks a profile before it writes it; the others keep it.
      if (f != ImageFormat::Png) {
        EXPECT_EQ(r.iccProfile, hostile.bytes);
      }
    }
  }
}

// Damaged or oversized profile segments lose the profile, never the picture,
// and do not make it read as damaged.
TEST(ColourProfile, BadProfileSegmentsLoseOnlyTheProfile) {
  const uint8_t level = 90;
  const std::vector<uint8_t> adobe = MakeAdobeLikeProfile();
  // Too large to be a real profile: 5 MB in 80 segments.
  std::vector<uint8_t> oversized(80 * 65519, 0x41);
  std::memcpy(oversized.data(), adobe.data(), 128);
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> app2;
  } cases[] = {
      {"first of two segments only", IccPayloads(adobe, 300, 1)},
      {"segment numbered 0", [&] {
         auto p = IccPayloads(adobe, 65519);
         p[0][12] = 0;
         return p;
       }()},
      {"over the size bound", IccPayloads(oversized, 65519)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpg = RawJpeg(1, &level, false, c.app2);
    TBitmap32 b;
    const DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    EXPECT_TRUE(r.iccProfile.empty());
    EXPECT_EQ(b.Width(), 16);
    ExpectNear(b.ScanLine(3)[3], Color32(level, level, level), 1);
  }
}

}  // namespace
}  // namespace codecs

namespace codecs {
namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c(4);
  for (int i = 0; i < 4; ++i) c[size_t(i)] = uint8_t(data.size() >> (24 - 8 * i));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  const uint32_t crc = Crc32(c.data() + 4, c.size() - 4);
  for (int i = 0; i < 4; ++i) c.push_back(uint8_t(crc >> (24 - 8 * i)));
  return c;
}

// Where the chunk of that type starts, or the end.
size_t ChunkAt(const std::vector<uint8_t>& png, const char* type) {
  size_t at = 8;
  while (at + 8 <= png.size() && std::memcmp(&png[at + 4], type, 4) != 0)
    at += 12 + (size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3]);
  return at;
}

std::vector<uint8_t> Be32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
  return out;
}

}  // namespace

// libpng drops a valid profile when the file's other colour chunks disagree
// with it: beside an sRGB chunk, or before a cHRM chunk it finds invalid or
// at odds with the profile. The fault: such a PNG lost its profile (and an
// output its colours) without a word. The profile is read from its chunk.
TEST(ColourProfile, APngsProfileIsKeptWhateverItsOtherColourChunksSay) {
  const std::vector<uint8_t> adobe = MakeAdobeLikeProfile();
  const TBitmap32 photo = test::MakePhoto(24, 16);
  std::vector<uint8_t> plain;
  ASSERT_TRUE(EncodeImage(ImageFormat::Png, photo, WithProfile(adobe), plain));
  const std::vector<uint8_t> srgbChunk = PngChunk("sRGB", {0});
  const std::vector<uint8_t> badChrm = PngChunk("cHRM", Be32s({31270, 31270, 0, 31270, 0, 31270, 0, 31270}));
  const std::vector<uint8_t> otherChrm =
      PngChunk("cHRM", Be32s({34575, 35855, 64850, 33088, 32121, 59787, 15589, 6604}));
  const struct {
    const char* name;
    const std::vector<uint8_t>& chunk;
    const char* before;  // the chunk goes before this one
  } cases[] = {{"sRGB before it", srgbChunk, "iCCP"},
               {"invalid cHRM after it", badChrm, "IDAT"},
               {"cHRM at odds after it", otherChrm, "IDAT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> png = plain;
    const size_t at = ChunkAt(png, c.before);
    ASSERT_LT(at, png.size());
    png.insert(png.begin() + std::ptrdiff_t(at), c.chunk.begin(), c.chunk.end());
    TBitmap32 pixels;
    const DecodeResult r = DecodeImage(png.data(), png.size(), pixels);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    EXPECT_EQ(r.iccProfile, adobe);
  }
}

}  // namespace codecs
