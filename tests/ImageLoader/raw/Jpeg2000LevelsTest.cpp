// JPEG 2000 pictures decoded at a lower resolution level, what OpenJPEG
// holds meanwhile, and a decode that runs out of memory.
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/decoders/MemoryProbe.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "ImageLoader/raw/QELiemLoader.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

#include <sys/resource.h>

using namespace rawtest;
using codecs::CodecStatus;

namespace {

const std::uint8_t* Data(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }

// The decoded picture of a stored one `levels` levels down: each side
// divided rounding up, from where the picture starts on the grid.
int Side(int origin, int length, int levels) {
  const int k = 1 << levels;
  return (origin + length + k - 1) / k - (origin + k - 1) / k;
}

// The mean of the k x k cells of `whole` (cells cut by the picture's
// origin on the grid) against `reduced`: PSNR over R, G and B.
double PsnrAgainstCells(const TBitmap32& whole, const TBitmap32& reduced, int k, int ox, int oy) {
  double se = 0;
  std::int64_t n = 0;
  for (int y = 0; y < reduced.Height(); ++y)
    for (int x = 0; x < reduced.Width(); ++x) {
      const int x0 = std::max(0, x * k - ox % k), x1 = std::min(whole.Width(), (x + 1) * k - ox % k);
      const int y0 = std::max(0, y * k - oy % k), y1 = std::min(whole.Height(), (y + 1) * k - oy % k);
      double sum[3] = {0, 0, 0};
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          const TColor32 c = whole.PixelPtr(xx, yy)[0];
          sum[0] += RedComponent(c), sum[1] += GreenComponent(c), sum[2] += BlueComponent(c);
        }
      const double cells = double((x1 - x0) * (y1 - y0));
      const TColor32 r = reduced.PixelPtr(x, y)[0];
      const double d[3] = {RedComponent(r) - sum[0] / cells, GreenComponent(r) - sum[1] / cells,
                           BlueComponent(r) - sum[2] / cells};
      se += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      n += 3;
    }
  return 10 * std::log10(255.0 * 255.0 / std::max(se / double(n), 1e-9));
}

TDecodeResult LoaderDecode(const QString& path, const TDecodeRequest& request, TBitmap32& bitmap) {
  TQELiemLoader loader;
  TPictureSource source(path);
  return loader.Decode(source, request, bitmap);
}

TDecodeRequest Reduced(int scale, int minWidth = 0, int minHeight = 0) {
  TDecodeRequest r;
  r.Mode = lmReduced;
  r.Scale = scale;
  r.MinWidth = minWidth;
  r.MinHeight = minHeight;
  return r;
}

// The image-pack loader decodes a JPEG 2000 picture at the lowest level the
// request allows: a scale (as far as the picture has levels) or a minimum
// size. Sides divide rounding up, odd ones and pictures that do not start
// at 0, 0 included; the result tells the scale and the picture's own size,
// and its pixels are the whole picture's, averaged.
TEST(Jpeg2000Levels, TheLoaderDecodesAtTheLevelTheRequestAllows) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    int width, height;
    Jpeg2000Coding coding;
    TDecodeRequest request;
    int levels;  // dropped
  } cases[] = {
      {"even sides, scale 4", 640, 480, {}, Reduced(4), 2},
      {"odd sides, scale 2", 641, 479, {}, Reduced(2), 1},
      {"scale 8 of two levels", 333, 251, {}, Reduced(8), 2},
      {"scale 16 of five levels", 1001, 667, {5}, Reduced(16), 4},
      {"scale 3: the power of two below", 400, 300, {3}, Reduced(3), 1},
      {"at least 201 x 151", 801, 601, {4}, Reduced(0, 201, 151), 2},
      {"at least 202 x 151", 801, 601, {4}, Reduced(0, 202, 151), 1},
      {"tiles", 700, 500, {3, 128}, Reduced(4), 2},
      {"origin at 3, 5", 400, 300, {3, 0, 3, 5}, Reduced(4), 2},
      {"lossy", 640, 480, {3, 0, 0, 0, true}, Reduced(8), 3},
      {"codestream", 500, 400, {3, 0, 0, 0, false, 32, false}, Reduced(2), 1},
      {"by the hint alone: whole", 640, 480, {}, TDecodeRequest::OfMode(lmReduced), 0},
      {"full mode: whole", 640, 480, {}, TDecodeRequest::OfMode(lmFull), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("p.jp2"));
    ASSERT_TRUE(WriteJpeg2000(path, Scene(c.width, c.height), c.coding));
    TBitmap32 whole, reduced;
    ASSERT_TRUE(LoaderDecode(path, TDecodeRequest::OfMode(lmFull), whole).Loaded());
    ASSERT_EQ(whole.Width(), c.width);
    const TDecodeResult r = LoaderDecode(path, c.request, reduced);
    ASSERT_TRUE(r.Loaded()) << r.Reason.toStdString();
    EXPECT_EQ(r.Scale, 1 << c.levels);
    EXPECT_EQ(r.StoredWidth, c.width);
    EXPECT_EQ(r.StoredHeight, c.height);
    EXPECT_EQ(reduced.Width(), Side(c.coding.originX, c.width, c.levels));
    EXPECT_EQ(reduced.Height(), Side(c.coding.originY, c.height, c.levels));
    const double psnr = PsnrAgainstCells(whole, reduced, 1 << c.levels, c.coding.originX, c.coding.originY);
    std::printf("%-30s %.1f dB\n", c.what, psnr);
    EXPECT_GT(psnr, c.levels == 0 ? 99.0 : 26.0);
  }
}

// A palette's indices are no samples that a lower level could average: a
// picture with one is decoded whole, whatever the request.
TEST(Jpeg2000Levels, APaletteIsDecodedWhole) {
  const int w = 64, h = 48;
  std::vector<std::uint8_t> indices(std::size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) indices[std::size_t(y * w + x)] = (x + y) % 2 ? 255 : 0;
  std::vector<std::uint32_t> palette(256);
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = (i << 16) | ((255 - i) << 8) | ((i * 7) & 255);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("palette.jp2"));
  ASSERT_TRUE(WriteBytes(path, Jpeg2000WithPalette(w, h, indices, palette)));
  TBitmap32 b;
  const TDecodeResult r = LoaderDecode(path, Reduced(4), b);
  ASSERT_TRUE(r.Loaded()) << r.Reason.toStdString();
  EXPECT_EQ(r.Scale, 1);
  ASSERT_EQ(b.Width(), w);
  ASSERT_EQ(b.Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = palette[indices[std::size_t(y * w + x)]];
      ASSERT_EQ(b.PixelPtr(x, y)[0], Color32(c >> 16, (c >> 8) & 255, c & 255)) << x << ", " << y;
    }
}

// What a decode held at its peak beyond what the process held before, in a
// child process; -1 when it failed.
std::int64_t DecodePeak(const QByteArray& file, int scale) {
  const int mib = InChild([&] {
    StartPeakHere();
    const long start = StatusKiB("VmHWM:");
    TBitmap32 b;
    pack::TJpeg2000Request request;
    request.MaxScale = scale;
    if (!pack::DecodeJpeg2000(Data(file), std::size_t(file.size()), request, b).Succeeded()) return 255;
    // In MiB, rounded down: an exit code holds 0..254.
    return int(std::clamp<long>((StatusKiB("VmHWM:") - start) / 1024, 0, 254));
  });
  return mib < 0 || mib == 255 ? -1 : std::int64_t(mib) << 20;
}

// What the estimate says a decode holds: OpenJPEG's part and the bitmap.
std::int64_t Estimate(const QByteArray& file, int scale) {
  pack::TJpeg2000Layout l;
  if (!pack::ReadJpeg2000Layout(Data(file), std::size_t(file.size()), l)) return -1;
  const std::int64_t w = (l.Width + scale - 1) / scale, h = (l.Height + scale - 1) / scale;
  return pack::Jpeg2000DecodeBytes(l, scale, file.size()) + w * h * 4;
}

// The estimate covers what a decode holds at its peak, measured, and is
// not far above it: OpenJPEG's planes at the decoded level, a tile's planes
// beside the picture's, the code-block records of the whole picture
// whatever the level (a flat picture of 16384 x 16384 has a quarter of a
// million), the bitmap.
TEST(Jpeg2000Levels, TheEstimateCoversWhatADecodeHolds) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator holds memory of its own";
  QTemporaryDir dir;
  const auto bytes = [&](int w, int h, const Jpeg2000Coding& coding) {
    const QString path = dir.filePath(QStringLiteral("m.jp2"));
    EXPECT_TRUE(WriteJpeg2000(path, Scene(w, h), coding));
    return ReadBytes(path);
  };
  const QByteArray lossless = bytes(2400, 1600, {5});
  const QByteArray tiled = bytes(2400, 1600, {5, 512});
  const QByteArray flat = FlatJpeg2000(16384, 16384, 10);
  struct Case {
    const char* what;
    QByteArray file;
    int scale;
  } cases[] = {
      {"lossless, whole", lossless, 1},
      {"lossless, 1/2", lossless, 2},
      {"lossy, 1/4", bytes(2401, 1599, {5, 0, 0, 0, true}), 4},
      {"tiles of 512, whole", tiled, 1},
      {"tiles of 512, 1/2", tiled, 2},
      {"code-blocks of 16, 1/2", bytes(1600, 1200, {5, 0, 0, 0, false, 16}), 2},
      {"16384 x 16384 flat, 1/8", flat, 8},
      {"16384 x 16384 flat, 1/64", flat, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t estimate = Estimate(c.file, c.scale);
    const std::int64_t peak = DecodePeak(c.file, c.scale);
    ASSERT_GT(peak, 0);
    std::printf("%-28s peak %6.1f MiB, estimate %6.1f MiB\n", c.what, peak / 1048576.0, estimate / 1048576.0);
    // The peak is told in whole MiB, rounded down.
    EXPECT_LE(peak, estimate);
    EXPECT_LE(estimate, peak + peak / 2 + (std::int64_t{12} << 20));
  }
}

// A decode that cannot have the memory it needs says so: out of memory, not
// damaged data (the batch then works on the picture alone). The same file
// decoded at a level that fits goes through, and a damaged file is still
// damaged.
TEST(Jpeg2000Levels, WantOfMemoryIsSaidAsSuch) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than any limit here";
  const QByteArray flat = FlatJpeg2000(16384, 16384, 10);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("flat.j2k"));
  ASSERT_TRUE(WriteBytes(path, flat));
  const int failed = InChild([&] {
    // A gigabyte more than the child holds: the whole picture takes four.
    const rlim_t limit = rlim_t(StatusKiB("VmSize:") + (1L << 20)) * 1024;
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) return 100;
    int result = 0;
    TBitmap32 b;
    pack::TJpeg2000Request whole;
    const codecs::CodecResult direct = pack::DecodeJpeg2000(Data(flat), std::size_t(flat.size()), whole, b);
    if (direct.status != CodecStatus::OutOfMemory || !b.Empty()) result |= 1;
    const TDecodeResult loaded = LoaderDecode(path, TDecodeRequest::OfMode(lmFull), b);
    if (loaded.Loaded() || !loaded.Reason.startsWith(QStringLiteral("out of memory"))) result |= 2;
    if (!LoaderDecode(path, Reduced(8), b).Loaded() || b.Width() != 2048) result |= 4;
    if (pack::MemoryObtainable(std::int64_t{2} << 30) || !pack::MemoryObtainable(std::int64_t{1} << 20)) result |= 8;
    return result;
  });
  ASSERT_GE(failed, 0);
  ASSERT_NE(failed, 100) << "no address-space limit could be set";
  EXPECT_EQ(failed & 1, 0) << "the decoder did not say out of memory";
  EXPECT_EQ(failed & 2, 0) << "the loader did not say out of memory";
  EXPECT_EQ(failed & 4, 0) << "the decode at 1/8 did not go through";
  EXPECT_EQ(failed & 8, 0) << "the memory probe did not see the limit";

  // Damaged: a sound picture cut short, with all the memory it needs.
  const QString sound = dir.filePath(QStringLiteral("sound.jp2"));
  ASSERT_TRUE(WriteJpeg2000(sound, Scene(300, 200), Jpeg2000Coding{}));
  const QByteArray cut = ReadBytes(sound).left(ReadBytes(sound).size() * 2 / 3);
  TBitmap32 b;
  EXPECT_EQ(pack::DecodeJpeg2000(Data(cut), std::size_t(cut.size()), pack::TJpeg2000Request{}, b).status,
            CodecStatus::Corrupt);
}

}  // namespace
