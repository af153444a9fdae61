// JPEG: the reduced-decode scale rule, decoding (colour spaces, scaling,
// damaged data) and encoding (quality, subsampling, marker segments).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/codecs/jpeg/JpegOutput.h"
#include "ImageLoader/codecs/jpeg/JpegScale.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

using test::MakePhoto;

// Each case gives the source size w x h, the target tw x th, the expected denominator k and the
// expected reduced size. Taking the cases together, k is the largest of 1, 2, 4 and 8 for which
// w*h stays strictly above k*k*tw*th. For example, 4000 x 3000 = 12e6 against T = 1920*1200 =
// 2304000 is above 4T = 9216000 but not above 16T = 36864000, so k is 2.
struct ScaleCase {
  int64_t w, h, tw, th;
  int k;
  int outW, outH;
};

// 20000 x 15000 = 3e8 is above 64T = 147456000, so it takes 1/8 and gives 2500 x 1875. For 8001 x
// 6000 against 1000 x 750, 48006000 is just above 64 x 750000, so it takes 1/8, and 8001 / 8
// rounds down to 1000.
TEST(JpegScale, ChoosesTheSmallestScaleWhoseAreaStaysAboveTheTarget) {
  const ScaleCase cases[] = {
      {4000, 3000, 1920, 1200, 2, 2000, 1500},  // 12e6 > 4T, not > 16T
      {8000, 6000, 1920, 1200, 4, 2000, 1500},  // 48e6 > 16T, not > 64T
      {2000, 1500, 1920, 1200, 1, 2000, 1500},
      {20000, 15000, 1920, 1200, 8, 2500, 1875},
      {8000, 6000, 1000, 750, 4, 2000, 1500},   // 48e6 == 64T: strictly above only
      {8001, 6000, 1000, 750, 8, 1000, 750},
      {4001, 3001, 1000, 1000, 2, 2000, 1500},  // sizes round down
      {640, 480, 0, 0, 1, 640, 480},            // no target: full size
      {640, 480, -5, 1200, 1, 640, 480},
      {640, 480, 1, 1, 8, 80, 60},
  };
  for (const ScaleCase& c : cases) {
    // Each failure names the case by its source and target sizes, since the cases share one loop.
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th);
    const int k = JpegReducedScale(c.w, c.h, c.tw, c.th);
    EXPECT_EQ(k, c.k);
    // The cast to int is lossless here because every width and height in the table fits in an int.
    const JpegScaledSize s = JpegScaledDimensions(int(c.w), int(c.h), k);
    EXPECT_EQ(s.width, c.outW);
    EXPECT_EQ(s.height, c.outH);
  }
}

TEST(JpegScale, LargeTargetsDoNotOverflowIntoAReducedDecode) {
  // With 32-bit products 64 x (8000 x 6000) wraps negative and the picture
  // was decoded at 1/8 although the target is its own size.
  EXPECT_EQ(JpegReducedScale(8000, 6000, 8000, 6000), 1);
  // Here the target's area is larger than the picture's own, so no reduction may be chosen.
  EXPECT_EQ(JpegReducedScale(8000, 6000, 65536, 65536), 1);  // T itself wraps to 0 in 32 bits
  // The target area is about 4.6e18, close to the int64 limit, so even 8 x 8 times it would not
  // fit in 64 bits. The expected 1 therefore holds only if the comparison never forms such a
  // product unchecked.
  EXPECT_EQ(JpegReducedScale(65535, 65535, 2147483647, 2147483647), 1);
}

// A side is also never divided below 1 pixel. 7 / 8 is 0, so 1/8 is passed over for 1/4 (7 / 4 =
// 1). 3 / 4 is 0, so 3 x 3000 stops at 1/2. A 1-pixel side allows only 1.
TEST(JpegScale, NeverReducesASideToZero) {
  EXPECT_EQ(JpegReducedScale(7, 7000, 1, 1), 4);  // 7 div 8 would be 0
  EXPECT_EQ(JpegReducedScale(1, 60000, 1, 1), 1);
  EXPECT_EQ(JpegReducedScale(3, 3000, 1, 1), 2);
}

// The check is non-fatal, so a failed encode still returns whatever `out` holds, and the caller's
// own decode check then reports it.
std::vector<uint8_t> Encode(const TBitmap32& bmp, int quality = 92) {
  std::vector<uint8_t> out;
  JpegEncodeOptions opt;
  opt.quality = quality;
  EXPECT_TRUE(EncodeJpeg(bmp, opt, out).Succeeded());
  return out;
}

TEST(JpegDecode, RoundTripKeepsSizeAndLooksTheSame) {
  const TBitmap32 src = MakePhoto(301, 203);
  const std::vector<uint8_t> jpg = Encode(src);
  TBitmap32 dst;
  const DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), dst);
  ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
  EXPECT_EQ(r.info.width, 301);
  EXPECT_EQ(r.info.height, 203);
  EXPECT_EQ(r.scaleDenominator, 1);
  EXPECT_EQ(dst.Width(), 301);
  EXPECT_EQ(dst.Height(), 203);
  // PSNR above 34 dB is the bar for "looks the same" at quality 92.
  EXPECT_GT(test::Psnr(src, dst), 34.0);
  // JPEG carries no alpha, so every decoded pixel must be fully opaque. ASSERT stops at the first
  // bad pixel instead of reporting thousands.
  for (size_t i = 0; i < dst.PixelCount(); ++i) ASSERT_EQ(AlphaComponent(dst.Bits()[i]), 255);
}

// The fault: bytes between the start-of-picture marker and the first
// marker made the file "not a picture format we know", though libjpeg skips
// them. Any amount of them, short or longer than the probe's look, gives the
// whole picture, as does the header read.
TEST(JpegDecode, JunkBeforeTheFirstMarkerIsSkippedAsLibjpegDoes) {
  const TBitmap32 src = MakePhoto(64, 48);
  const std::vector<uint8_t> clean = Encode(src);
  TBitmap32 expected;
  // The clean file's exact pixels are the reference that every junk-padded copy must match byte
  // for byte.
  ASSERT_TRUE(DecodeJpeg(clean.data(), clean.size(), expected).Succeeded());
  // The runs are a single zero, plain letters, a 0xFF followed by 0 (which is not a marker), and
  // 300 bytes.
  const std::vector<uint8_t> junks[] = {{0}, {'x', 'y', 'z'}, {7, 0xFF, 0, 9}, std::vector<uint8_t>(300, 0x41)};
  for (const std::vector<uint8_t>& junk : junks) {
    std::vector<uint8_t> jpg(clean);
    // Offset 2 is just after the two-byte start-of-picture marker, so the junk sits before the
    // first real marker.
    jpg.insert(jpg.begin() + 2, junk.begin(), junk.end());
    TBitmap32 dst;
    // DecodeImage must first recognise the format from the bytes, so this also checks that
    // recognition works with junk present.
    const DecodeResult r = DecodeImage(jpg.data(), jpg.size(), dst);
    ASSERT_TRUE(r.Succeeded()) << junk.size() << " bytes: " << r.reason;
    EXPECT_EQ(r.info.format, ImageFormat::Jpeg);
    ASSERT_EQ(dst.Width(), 64);
    ASSERT_EQ(dst.Height(), 48);
    EXPECT_EQ(std::memcmp(dst.Bits(), expected.Bits(), expected.PixelCount() * 4), 0) << junk.size() << " bytes";
    MemorySource ms(jpg.data(), jpg.size());
    ImageInfo info;
    // The header-only path must skip the junk too, not just the full decoder.
    ASSERT_TRUE(ReadImageInfo(ms, info).Succeeded()) << junk.size() << " bytes";
    EXPECT_EQ(info.width, 64);
  }
}

// Builds the reference for a reduced decode by averaging each k x k block per channel with
// truncating division. Output sizes round down, so partial blocks at the right and bottom edges
// are dropped; 401 / 8 gives 50.
TBitmap32 BoxDown(const TBitmap32& src, int k) {
  TBitmap32 out(src.Width() / k, src.Height() / k);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      // The largest sum is 64 x 255 = 16320, which fits easily in an int.
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < k; ++dy)
        for (int dx = 0; dx < k; ++dx) {
          const TColor32 p = src.ScanLine(y * k + dy)[x * k + dx];
          sum[0] += RedComponent(p);
          sum[1] += GreenComponent(p);
          sum[2] += BlueComponent(p);
        }
      out.ScanLine(y)[x] = Color32(uint8_t(sum[0] / (k * k)), uint8_t(sum[1] / (k * k)),
                                   uint8_t(sum[2] / (k * k)));
    }
  return out;
}

TEST(JpegDecode, ReducedDecodeGivesSizesRoundedDownAndTheSamePicture) {
  const TBitmap32 src = MakePhoto(401, 301, 7);
  const std::vector<uint8_t> jpg = Encode(src, 95);
  const struct {
    int k, w, h;
  } cases[] = {{2, 200, 150}, {4, 100, 75}, {8, 50, 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    DecodeOptions opt;
    opt.scaleDenominator = c.k;
    TBitmap32 dst;
    const DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), dst, opt);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    // The result reports the denominator actually used, while info keeps the stored size.
    EXPECT_EQ(r.scaleDenominator, c.k);
    EXPECT_EQ(r.info.width, 401);
    ASSERT_EQ(dst.Width(), c.w);
    ASSERT_EQ(dst.Height(), c.h);
    // The bar is lower than the round trip's 34 dB because the box average only approximates the
    // decoder's reduced output.
    EXPECT_GT(test::Psnr(BoxDown(src, c.k), dst), 22.0);
  }
}

TEST(JpegDecode, TargetSizeChoosesTheScale) {
  const std::vector<uint8_t> jpg = Encode(MakePhoto(400, 300, 3));
  DecodeOptions opt;
  // 120000 is not above 16 x 19000 = 304000, so 1/4 is not chosen.
  opt.targetWidth = 190;  // 120000 > 4 x 19000 ... area rule gives 1/2
  opt.targetHeight = 100;
  TBitmap32 dst;
  DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), dst, opt);
  ASSERT_TRUE(r.Succeeded());
  EXPECT_EQ(r.scaleDenominator, 2);
  EXPECT_EQ(dst.Width(), 200);
  // A zero width alone disables the target, even though the height stays 100.
  opt.targetWidth = 0;  // no target: full size
  r = DecodeJpeg(jpg.data(), jpg.size(), dst, opt);
  EXPECT_EQ(r.scaleDenominator, 1);
  EXPECT_EQ(dst.Width(), 400);
}

// A CMYK JPEG as image editors write it: four components, an Adobe marker,
// and (when `invert`) the values stored inverted as Photoshop does.
std::vector<uint8_t> CmykJpeg(const uint8_t cmyk[4], bool adobe, bool ycck) {
  // libjpeg's standard error manager exits the process on error; that is acceptable for this fixed
  // 16 x 16 input.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  // YCCK stores the four values through a colour transform, while CMYK stores them as given; the
  // decoder must handle both.
  jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
  // The Adobe marker is what tells a reader that the values are stored inverted and which
  // transform was used.
  cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
  // Quality 100 keeps the flat colour close enough that the 10-level tolerances below hold.
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  uint8_t row[16 * 4];
  // Every pixel is set to the same four bytes, and that one row is written all 16 times.
  for (int x = 0; x < 16; ++x) std::memcpy(row + 4 * x, cmyk, 4);
  JSAMPROW rp = row;
  while (cinfo.next_scanline < 16) jpeg_write_scanlines(&cinfo, &rp, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated the buffer, so it is copied out and then released with free.
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  return out;
}

TEST(JpegDecode, CmykAndYcckBecomeRgb) {
  // Red: no cyan, full magenta and yellow, no black.
  const uint8_t inverted[4] = {255, 0, 0, 255};
  const uint8_t plain[4] = {0, 255, 255, 0};
  const struct {
    const uint8_t* values;
    bool adobe, ycck;
  } cases[] = {{inverted, true, false}, {inverted, true, true}, {plain, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "adobe " << c.adobe << " ycck " << c.ycck);
    const std::vector<uint8_t> jpg = CmykJpeg(c.values, c.adobe, c.ycck);
    TBitmap32 dst;
    const DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), dst);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    // The centre pixel avoids any edge effects, and the tolerance of 10 absorbs compression error.
    const TColor32 p = dst.ScanLine(8)[8];
    EXPECT_GE(RedComponent(p), 245);
    EXPECT_LE(GreenComponent(p), 10);
    EXPECT_LE(BlueComponent(p), 10);
    EXPECT_EQ(AlphaComponent(p), 255);
  }
}

TEST(JpegDecode, GreyscaleGivesEqualChannels) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = 33;
  cinfo.image_height = 17;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  uint8_t row[33];
  // Values rise by 7 per column, so column 20 holds 140, which is checked below with a tolerance
  // of 4.
  for (int x = 0; x < 33; ++x) row[x] = uint8_t(x * 7);
  JSAMPROW rp = row;
  while (cinfo.next_scanline < 17) jpeg_write_scanlines(&cinfo, &rp, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  TBitmap32 dst;
  // The buffer is decoded before it is freed, because DecodeJpeg reads straight from it.
  const DecodeResult r = DecodeJpeg(buf, size, dst);
  free(buf);
  ASSERT_EQ(r.status, CodecStatus::Ok);
  for (size_t i = 0; i < dst.PixelCount(); ++i) {
    const TColor32 p = dst.Bits()[i];
    ASSERT_EQ(RedComponent(p), GreenComponent(p));
    ASSERT_EQ(RedComponent(p), BlueComponent(p));
  }
  EXPECT_NEAR(RedComponent(dst.ScanLine(5)[20]), 140, 4);
}

TEST(JpegDecode, TruncatedFileStillLoadsWithGreyRest) {
  const std::vector<uint8_t> full = Encode(MakePhoto(256, 256, 5));
  // Cutting at half the bytes leaves the lower rows without data.
  const std::vector<uint8_t> cut(full.begin(), full.begin() + long(full.size() / 2));
  TBitmap32 dst;
  const DecodeResult r = DecodeJpeg(cut.data(), cut.size(), dst);
  ASSERT_EQ(r.status, CodecStatus::Partial);
  // Partial still counts as success: a picture is delivered along with the warning.
  EXPECT_TRUE(r.Succeeded());
  EXPECT_NE(r.reason.find("ends early"), std::string::npos) << r.reason;
  ASSERT_EQ(dst.Width(), 256);
  ASSERT_EQ(dst.Height(), 256);
  // Row 250 lies in the lost half, which is filled with mid-grey (128, within 3).
  const TColor32 bottom = dst.ScanLine(250)[128];
  EXPECT_NEAR(RedComponent(bottom), 128, 3);
  EXPECT_NEAR(GreenComponent(bottom), 128, 3);
}

// A grey progressive JPEG of the given size (a scan script of its own).
std::vector<uint8_t> ProgressiveGrey(int size) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long bytes = 0;
  jpeg_mem_dest(&cinfo, &buf, &bytes);
  cinfo.image_width = JDIMENSION(size);
  cinfo.image_height = JDIMENSION(size);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  // jpeg_simple_progression splits the picture into several scans, which makes the decode
  // progressive.
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(size), 0);
  JSAMPROW rp = row.data();
  for (int y = 0; y < size; ++y) {
    // A diagonal gradient gives the scans real detail, so the file size grows with the picture.
    for (int x = 0; x < size; ++x) row[size_t(x)] = uint8_t((x * 7 + y * 3) & 0xFF);
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buf, buf + bytes);
  free(buf);
  return out;
}

// A progressive decode holds the whole picture's coefficients. A file of a
// few hundred bytes that declares 16383 x 16383 would take half a gigabyte
// and give a grey picture; it is refused before anything is allocated. A
// real progressive photo that ends early still loads.
TEST(JpegDecode, ProgressiveFileFarTooSmallForItsSizeIsRefused) {
  std::vector<uint8_t> liar = ProgressiveGrey(64);
  ASSERT_EQ(liar[0], 0xFF);
  // Looks for the progressive frame header, FF C2. After its 2-byte marker and 2-byte length come
  // 1 precision byte, the 2-byte big-endian height at i+5 and the width at i+7. The bound i+9
  // keeps all four bytes in range.
  for (size_t i = 2; i + 9 < liar.size(); ++i)
    if (liar[i] == 0xFF && liar[i + 1] == 0xC2) {
      liar[i + 5] = 0x3F, liar[i + 6] = 0xFF;  // height 16383
      liar[i + 7] = 0x3F, liar[i + 8] = 0xFF;  // width 16383
      break;
    }
  // dst starts at 3 x 3 so that Empty() below shows a refusal clears it.
  TBitmap32 dst(3, 3);
  DecodeResult r = DecodeJpeg(liar.data(), liar.size(), dst);
  EXPECT_EQ(r.status, CodecStatus::Corrupt);
  EXPECT_NE(r.reason.find("far too little data"), std::string::npos) << r.reason;
  EXPECT_TRUE(dst.Empty());

  // This 512 x 512 file, cut to a third, still loads. The refusal therefore depends on how little
  // data there is for the size, not on the file being progressive or truncated.
  const std::vector<uint8_t> full = ProgressiveGrey(512);
  const std::vector<uint8_t> cut(full.begin(), full.begin() + long(full.size() / 3));
  r = DecodeJpeg(cut.data(), cut.size(), dst);
  EXPECT_TRUE(r.Succeeded()) << r.reason;
  EXPECT_EQ(dst.Width(), 512);
}

// The fault: a lossless JPEG (SOF3), which libjpeg does not decode, was
// refused as "damaged picture data". A sound file of a kind not read says
// which kind it is, with libjpeg's words behind.
TEST(JpegDecode, KindsNotReadAreNamedNotCalledDamaged) {
  const std::vector<uint8_t> baseline = Encode(MakePhoto(40, 24));
  const struct {
    const char* what;
    uint8_t marker;     // the frame header's marker
    uint8_t precision;  // its sample precision
    const char* named;
  } cases[] = {
      {"lossless", 0xC3, 8, "lossless JPEG files are not supported"},
      {"lossless, arithmetic coding", 0xCB, 8, "lossless JPEG files are not supported"},
      {"hierarchical", 0xC5, 8, "hierarchical JPEG files are not supported"},
      {"12-bit samples", 0xC0, 12, "12-bit JPEG files are not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = baseline;
    size_t frame = 0;
    // Finds the baseline frame header, FF C0. Its precision byte is at frame+4, after the marker
    // and the 2-byte length.
    for (size_t i = 2; i + 4 < file.size() && !frame; ++i)
      if (file[i] == 0xFF && file[i + 1] == 0xC0) frame = i;
    ASSERT_NE(frame, 0u);
    file[frame + 1] = c.marker;
    file[frame + 4] = c.precision;
    TBitmap32 dst;
    const DecodeResult r = DecodeJpeg(file.data(), file.size(), dst);
    EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat) << r.reason;
    // SplitReason separates out the text part. That text must be exactly the kind's name, prefixed
    // with "JPEG: ".
    EXPECT_EQ(SplitReason(r.reason).text, std::string("JPEG: ") + c.named) << r.reason;
    EXPECT_EQ(r.reason.find("damaged"), std::string::npos) << r.reason;
    EXPECT_TRUE(dst.Empty());
  }
}

TEST(JpegDecode, RefusesPicturesOverThePixelCapBeforeAllocating) {
  const std::vector<uint8_t> jpg = Encode(MakePhoto(200, 100));
  DecodeOptions opt;
  // One pixel under the picture's 20000 is enough to refuse it.
  opt.maxPixels = 200 * 100 - 1;
  TBitmap32 dst(5, 5);
  DecodeResult r = DecodeJpeg(jpg.data(), jpg.size(), dst, opt);
  EXPECT_EQ(r.status, CodecStatus::TooLarge);
  EXPECT_NE(r.reason.find("200 x 100"), std::string::npos) << r.reason;
  // dst had been 5 x 5; refusing it must leave it empty.
  EXPECT_TRUE(dst.Empty());
  // At 1/2 the picture is 100 x 50 = 5000 pixels, so the cap applies to the decoded size, not the
  // stored one.
  opt.scaleDenominator = 2;  // the reduced picture fits
  r = DecodeJpeg(jpg.data(), jpg.size(), dst, opt);
  EXPECT_EQ(r.status, CodecStatus::Ok);
  EXPECT_EQ(dst.Width(), 100);
}

TEST(JpegInfo, WalksMarkersToTheFrameHeader) {
  JpegEncodeOptions opt;
  // About 69000 bytes of segments now precede the frame header.
  opt.markers.push_back({0xE1, std::vector<uint8_t>(60000, 0xFF)});  // a big EXIF-like block
  opt.markers.push_back({0xE2, std::vector<uint8_t>(9000, 0x11)});
  std::vector<uint8_t> jpg;
  ASSERT_TRUE(EncodeJpeg(MakePhoto(123, 45), opt, jpg).Succeeded());
  MemorySource src(jpg.data(), jpg.size());
  ImageInfo info;
  ASSERT_TRUE(ReadJpegInfo(src, info).Succeeded());
  EXPECT_EQ(info.format, ImageFormat::Jpeg);
  EXPECT_EQ(info.width, 123);
  EXPECT_EQ(info.height, 45);
  // A 70000-byte head still includes the frame header, because the segments end before it and the
  // rest of the file is not needed.
  const std::vector<uint8_t> head(jpg.begin(), jpg.begin() + 70000);
  MemorySource cut(head.data(), head.size());
  EXPECT_TRUE(ReadJpegInfo(cut, info).Succeeded());  // the header is all it needs
  MemorySource tiny(jpg.data(), 100);
  // 100 bytes end inside the first big segment, before any frame header.
  EXPECT_EQ(ReadJpegInfo(tiny, info).status, CodecStatus::Corrupt);
}

// The marker sequence of a JPEG file up to its first scan.
std::vector<uint8_t> Markers(const std::vector<uint8_t>& jpg) {
  std::vector<uint8_t> seq;
  // Starts after the two-byte start marker. The walk stops at a byte that is not 0xFF, or when no
  // full marker and length remain.
  size_t pos = 2;
  while (pos + 4 <= jpg.size() && jpg[pos] == 0xFF) {
    const uint8_t m = jpg[pos + 1];
    seq.push_back(m);
    // The scan header is followed by entropy-coded data with no length to skip, so the walk ends
    // there.
    if (m == 0xDA) break;
    // The big-endian length counts itself but not the marker, hence the extra 2.
    pos += 2 + size_t((jpg[pos + 2] << 8) | jpg[pos + 3]);
  }
  return seq;
}

// The horizontal and vertical sampling factors of the first component.
std::pair<int, int> LumaSampling(const std::vector<uint8_t>& jpg) {
  size_t pos = 2;
  while (pos + 4 <= jpg.size()) {
    const uint8_t m = jpg[pos + 1];
    // Offset 11 is the first component's sampling byte: marker 2, length 2, precision 1, height 2,
    // width 2, component count 1, then component id 1. The high nibble is horizontal and the low
    // nibble is vertical.
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) return {jpg[pos + 11] >> 4, jpg[pos + 11] & 15};
    pos += 2 + size_t((jpg[pos + 2] << 8) | jpg[pos + 3]);
  }
  // {0, 0} means no frame header was found.
  return {0, 0};
}

TEST(JpegEncode, SubsamplesChromaBelowQuality90Only) {
  const TBitmap32 src = MakePhoto(64, 64);
  // Below 90 the luma is sampled 2 x 2 (4:2:0); from 90 up it is 1 x 1. An explicit S422 overrides
  // this and gives 2 x 1 even at quality 95.
  EXPECT_EQ(LumaSampling(Encode(src, 85)), std::make_pair(2, 2));
  EXPECT_EQ(LumaSampling(Encode(src, 89)), std::make_pair(2, 2));
  EXPECT_EQ(LumaSampling(Encode(src, 90)), std::make_pair(1, 1));
  EXPECT_EQ(LumaSampling(Encode(src, 100)), std::make_pair(1, 1));
  JpegEncodeOptions opt;
  opt.quality = 95;
  opt.subsampling = ChromaSubsampling::S422;
  std::vector<uint8_t> jpg;
  ASSERT_TRUE(EncodeJpeg(src, opt, jpg).Succeeded());
  EXPECT_EQ(LumaSampling(jpg), std::make_pair(2, 1));
}

TEST(JpegEncode, QualityExtremesGiveValidFilesOfDifferentSize) {
  const TBitmap32 src = MakePhoto(200, 150);
  const std::vector<uint8_t> low = Encode(src, 1), high = Encode(src, 100);
  EXPECT_LT(low.size(), high.size());
  for (const auto* jpg : {&low, &high}) {
    TBitmap32 dst;
    EXPECT_EQ(DecodeJpeg(jpg->data(), jpg->size(), dst).status, CodecStatus::Ok);
  }
  // Byte-identical output shows out-of-range qualities are clamped to 1 or 100, and that encoding
  // is deterministic.
  EXPECT_EQ(Encode(src, 0), low);     // clamped to 1
  EXPECT_EQ(Encode(src, 250), high);  // clamped to 100
}

TEST(JpegEncode, WritesMarkerSegmentsAfterJfifInOrder) {
  JpegEncodeOptions opt;
  const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  const std::string ns = "http://ns.adobe.com/xap/1.0/";
  std::vector<uint8_t> xmp(ns.begin(), ns.end());
  xmp.push_back(0);
  opt.markers = {{0xE1, exif}, {0xE1, xmp}, {0xFE, {'h', 'i'}}};
  std::vector<uint8_t> jpg;
  ASSERT_TRUE(EncodeJpeg(MakePhoto(20, 20), opt, jpg).Succeeded());
  const std::vector<uint8_t> seq = Markers(jpg);
  ASSERT_GE(seq.size(), 4u);
  EXPECT_EQ(seq[0], 0xE0);
  EXPECT_EQ(seq[1], 0xE1);
  EXPECT_EQ(seq[2], 0xE1);
  EXPECT_EQ(seq[3], 0xFE);
  // SOI (2) plus the JFIF segment (18) puts the first APP1 at 20. The extra 4 skip its marker and
  // length to reach the payload.
  EXPECT_EQ(std::memcmp(jpg.data() + 20 + 4, exif.data(), exif.size()), 0);  // after SOI + JFIF (18)

  opt.writeJfif = false;
  ASSERT_TRUE(EncodeJpeg(MakePhoto(20, 20), opt, jpg).Succeeded());
  // Without JFIF, the first user segment opens the file, and the file must still decode.
  EXPECT_EQ(Markers(jpg).at(0), 0xE1);
  TBitmap32 dst;
  EXPECT_EQ(DecodeJpeg(jpg.data(), jpg.size(), dst).status, CodecStatus::Ok);
}

TEST(JpegEncode, RefusesBadArguments) {
  std::vector<uint8_t> out = {1, 2, 3};
  TBitmap32 empty;
  EXPECT_EQ(EncodeJpeg(empty, {}, out).status, CodecStatus::InvalidArgument);
  // Even on refusal the old contents of `out` are discarded.
  EXPECT_TRUE(out.empty());
  JpegEncodeOptions opt;
  // 0xD9 is the end-of-picture marker, which cannot be written as a segment.
  opt.markers = {{0xD9, {1}}};
  EXPECT_EQ(EncodeJpeg(MakePhoto(8, 8), opt, out).status, CodecStatus::InvalidArgument);
  // The 2-byte length counts itself, so a payload can be at most 65533 bytes; 65534 is one too
  // many.
  opt.markers = {{0xE1, std::vector<uint8_t>(65534)}};
  EXPECT_EQ(EncodeJpeg(MakePhoto(8, 8), opt, out).status, CodecStatus::InvalidArgument);
}

}  // namespace
}  // namespace codecs
