// What the pool is told a picture will hold, against what the decoders
// really hold: libjpeg's whole-image coefficient buffers of a progressive
// frame, and LibRaw's buffers for a file without a colour filter array.
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/DecodePlan.h"
#include "engine/worker/PictureCost.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include <csetjmp>
#include <limits>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

struct JpegShape {
  int width, height, components, h, v;  // h x v: the first component's sampling
};

std::vector<unsigned char> EncodeJpeg(const JpegShape& shape, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(shape.width);
  c.image_height = JDIMENSION(shape.height);
  c.input_components = shape.components;
  c.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  c.comp_info[0].h_samp_factor = shape.h;
  c.comp_info[0].v_samp_factor = shape.v;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(std::size_t(shape.width) * std::size_t(shape.components));
  for (int y = 0; y < shape.height; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = (unsigned char)((i * 7 + std::size_t(y) * 3) & 255);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<unsigned char> bytes(out, out + size);
  std::free(out);
  return bytes;
}

QString WriteFile(const QTemporaryDir& dir, const std::vector<unsigned char>& bytes) {
  const QString path = dir.filePath(QStringLiteral("picture.jpg"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return path;
}

struct ErrorJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Whether libjpeg decodes the file holding at most maxMemory bytes (it has
// no backing store: whole-image buffers that do not fit fail the decode).
bool DecodesWithin(const std::vector<unsigned char>& jpeg, long maxMemory) {
  jpeg_decompress_struct d{};
  ErrorJump err{};
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  d.mem->max_memory_to_use = maxMemory;
  jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&d, TRUE);
  // The batch's reduced decode: the coefficients are the whole picture's.
  d.scale_num = 1;
  d.scale_denom = 4;
  jpeg_start_decompress(&d);
  std::vector<unsigned char> row(std::size_t(d.output_width) * std::size_t(d.output_components));
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

TEST(PictureCost, AProgressiveFramesCoefficientsAreWhatLibjpegHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const JpegShape shapes[] = {
      {1001, 667, 3, 2, 2},  // 4:2:0, sides that are no whole MCUs
      {1280, 720, 3, 2, 1},  // 4:2:2
      {999, 333, 3, 1, 1},   // 4:4:4
      {1203, 801, 1, 1, 1},  // grey
  };
  for (const JpegShape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height << " components " << shape.components
                                    << " sampling " << shape.h << "x" << shape.v);
    const std::vector<unsigned char> jpeg = EncodeJpeg(shape, true);
    TPictureSource source(WriteFile(dir, jpeg));
    const int64_t coefficients = JpegCoefficientBytes(source);
    // Its small tables and row buffers besides: libjpeg counts them too.
    constexpr long kTables = 256 * 1024;
    EXPECT_TRUE(DecodesWithin(jpeg, long(coefficients) + kTables));
    // Nine tenths of it are too few: the estimate is what libjpeg needs,
    // not a multiple of it (which would keep threads waiting for nothing).
    EXPECT_FALSE(DecodesWithin(jpeg, long(coefficients) * 9 / 10));
  }
}

TEST(PictureCost, ASequentialFrameHoldsNoCoefficients) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(JpegCoefficientBytes(TPictureSource(WriteFile(dir, EncodeJpeg({640, 480, 3, 2, 2}, false)))), 0);
}

TBatchSettings FitIn(int w, int h) {
  TBatchSettings s;
  s.ResUnit = ruPixels;
  s.NewWidth = w;
  s.NewHeight = h;
  s.KeepAspectRatio = true;
  return s;
}

// A 24-megapixel camera RAW file as LibRaw's reader allocates for it.
TCostFacts Raw24(const TBatchSettings& s, bool colourFilter) {
  TCostFacts f;
  f.Probe.Format = sfOther;
  f.Probe.CameraRaw = true;
  f.Probe.Width = 6000;
  f.Probe.Height = 4000;
  f.Probe.HalfWidth = colourFilter ? 3000 : 6000;
  f.Probe.HalfHeight = colourFilter ? 2000 : 4000;
  f.Probe.RawMemory.SensorBytes = int64_t(6000) * 4008 * (colourFilter ? 2 : 8);
  f.Plan = PlanDecode(s, sfOther, 6000, 4000, true);
  return f;
}

TEST(PictureCost, ACameraRawFileWithoutColourFilterIsCountedWhole) {
  const TBatchSettings s = FitIn(1920, 1200);
  const TCostFacts lossy = Raw24(s, false);
  ASSERT_EQ(lossy.Plan.Scale, 2);
  const TPictureCost cost = EstimatePictureCost(s, lossy);
  // Linear sensor data and the developed picture, both whole (LibRaw has no
  // half size without a colour filter), while it develops; then the
  // developed picture with the whole bitmap.
  const int64_t full = int64_t(6000) * 4000;
  EXPECT_GE(cost.Bytes, lossy.Probe.RawMemory.SensorBytes);
  EXPECT_GE(cost.Bytes + cost.StepBytes, lossy.Probe.RawMemory.SensorBytes + full * 8);
  EXPECT_GE(cost.Bytes + cost.StepBytes, full * 8 + full * 4);
  // A colour filter array is developed at half size.
  const TPictureCost cfa = EstimatePictureCost(s, Raw24(s, true));
  EXPECT_LT(cfa.Bytes + cfa.StepBytes, full * 5);
}

// Sizes a header or the settings may claim: every product saturates, so
// the estimate stays a huge positive count (a picture that runs alone, or is
// refused by the pixel cap), never a wrapped negative one that the pool
// would take as room.
TEST(PictureCost, HugeClaimedSizesSaturateInsteadOfWrapping) {
  constexpr int kHuge = 2147483647;
  TBatchSettings unchanged;
  unchanged.ResUnit = ruPercent;
  unchanged.NewWidth = unchanged.NewHeight = 100;
  TBatchSettings padded = FitIn(kHuge, kHuge);
  padded.ResizeMode = rpPadSmaller;
  struct Case {
    const char* what;
    TBatchSettings settings;
    TSourceFormat format;
    int width, height;
    bool raw, photoshop;
  };
  const Case cases[] = {
      {"a photo fitted into the largest box", FitIn(kHuge, kHuge), sfJpeg, 4000, 3000, false, false},
      {"a photo padded onto the largest canvas", padded, sfJpeg, 4000, 3000, false, false},
      {"a PNG claiming the largest size", FitIn(1920, 1200), sfPng, kHuge, kHuge, false, false},
      {"the largest PNG at its own size", unchanged, sfPng, kHuge, kHuge, false, false},
      {"the largest PNG into the largest box", FitIn(kHuge, kHuge), sfPng, kHuge, kHuge, false, false},
      {"the largest camera RAW file", FitIn(1920, 1200), sfOther, kHuge, kHuge, true, false},
      {"the largest Photoshop document", FitIn(kHuge, kHuge), sfOther, kHuge, kHuge, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCostFacts f;
    f.Probe.Format = c.format;
    f.Probe.Width = c.width;
    f.Probe.Height = c.height;
    f.Probe.CameraRaw = c.raw;
    f.Probe.Photoshop = c.photoshop;
    if (c.raw) {
      f.Probe.HalfWidth = c.width / 2;
      f.Probe.HalfHeight = c.height / 2;
      f.Probe.RawMemory.SensorBytes = std::numeric_limits<int64_t>::max();
      f.Probe.RawMemory.ReadingBytes = std::numeric_limits<int64_t>::max();
    }
    f.Plan = PlanDecode(c.settings, c.format, c.width, c.height, c.raw);
    f.FileBytes = std::numeric_limits<int64_t>::max();
    f.CoefficientBytes = std::numeric_limits<int64_t>::max();
    const TPictureCost cost = EstimatePictureCost(c.settings, f);
    EXPECT_GE(cost.Bytes, int64_t{1} << 40);
    EXPECT_LE(cost.Bytes, kMostPictureCost);
    EXPECT_GE(cost.StepBytes, 0);
    EXPECT_LE(cost.StepBytes, kMostPictureCost);
  }
}

}  // namespace
