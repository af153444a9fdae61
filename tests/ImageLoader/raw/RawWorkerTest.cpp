// Camera RAW pictures through the whole batch: the worker loads them with
// the loaders of this folder (registered after its own two), turns them by
// their EXIF orientation and writes them upright; "as original" writes them
// as JPEG.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/raw/QELiemLoader.h"
#include "engine/sizing/OutputSize.h"
#include "engine/worker/PicResizer.h"
#include "engine/worker/PictureCost.h"
#include "engine/worker/PictureWork.h"
#include "ipp/resize/ipp_resize.h"
#include "tests/ImageLoader/raw/RawFixtures.h"
#include "tests/engine/open_counter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include <sys/resource.h>

using namespace rawtest;

namespace {

class Host : public TPicResizerHost {
 public:
  void Progress(TPicResizer& sender, int, const QString&, int) override {
    loaded.emplace_back(sender.SrcBitmap().Width(), sender.SrcBitmap().Height());
  }
  bool CheckOverwrite(TPicResizer& sender, QString& output) override { return sender.DoOverwriteCheck(output); }
  int AskOverwrite(const QString&, const QString&) override { return 101; }
  void Finished(TPicResizer&) override {}
  std::vector<std::pair<int, int>> loaded;  // the source as loaded and turned
};

class RawBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QString error;
    ASSERT_EQ(ipp::LoadResizeEngine(qEnvironmentVariable("PTV_BIN_DIR"), &error), ipp::ResizeEngineLoad::kLoaded)
        << error.toStdString();
  }
  TBatchSettings Settings(const QStringList& files) const {
    TBatchSettings s;
    s.FileList = files;
    s.RootFolder = dir_.path();
    s.FilenameMask = QStringLiteral("%f.%ext");
    s.ResUnit = ruPercent;
    s.NewWidth = 100;
    s.NewHeight = 100;
    s.KeepAspectRatio = true;
    s.Filtering = fqBest;
    s.OutputFormat = ofPng;
    s.Quality = 90;
    s.Destination = dir_.filePath("out");
    return s;
  }
  // Runs a batch; the worker registers the RAW loaders after its own two.
  QStringList Run(const TBatchSettings& s) {
    TPicResizer worker(host_);
    EXPECT_EQ(worker.Loaders().Count(), 4);
    worker.SetSettings(s);
    EXPECT_TRUE(worker.Start());
    worker.WaitFor();
    EXPECT_EQ(worker.ErrorCount(), 0);
    return worker.OutputList();
  }
  QString Raw(const QString& name, int orientation) {
    DngFixture fixture;
    fixture.orientation = orientation;
    fixture.make = name.endsWith(u".CR2") ? "Canon" : "Pictavo";
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteDng(path, fixture));
    return path;
  }
  // An icon (type 1) or cursor (type 2) file of one 32-bit image.
  QString Icon(const QString& name, const TBitmap32& picture, int type) {
    const int w = picture.Width(), h = picture.Height();
    const int maskRow = ((w + 31) / 32) * 4;
    QByteArray image;
    const auto le16 = [](QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto le32 = [&](QByteArray& b, qint64 v) { le16(b, int(v & 0xFFFF)), le16(b, int((v >> 16) & 0xFFFF)); };
    le32(image, 40), le32(image, w), le32(image, 2 * h), le16(image, 1), le16(image, 32);
    for (int i = 0; i < 6; ++i) le32(image, 0);
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x) le32(image, qint64(*picture.PixelPtr(x, y)));
    image.append(QByteArray(maskRow * h, '\0'));
    QByteArray file;
    le16(file, 0), le16(file, type), le16(file, 1);
    file.append(char(w)).append(char(h)).append(char(0)).append(char(0));
    le16(file, type == 2 ? 3 : 1), le16(file, type == 2 ? 4 : 32);
    le32(file, image.size()), le32(file, 22);
    file.append(image);
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteBytes(path, file));
    return path;
  }
  static TBitmap32 Decode(const QString& path) {
    TBitmap32 b;
    EXPECT_TRUE(codecs::DecodeImageFile(QFile::encodeName(path).toStdString(), b)) << path.toStdString();
    return b;
  }
  QTemporaryDir dir_;
  Host host_;
};

TEST_F(RawBatch, EveryOrientationEndsUpright) {
  // Through the image pack (.DNG) and through the Canon loader (.CR2).
  for (const char* ext : {"dng", "CR2"}) {
    QStringList files;
    for (int o : {1, 3, 6, 8}) files << Raw(QStringLiteral("o%1.%2").arg(o).arg(QLatin1String(ext)), o);
    host_.loaded.clear();
    const QStringList outputs = Run(Settings(files));
    ASSERT_EQ(outputs.size(), 4) << ext;
    for (int i = 0; i < 4; ++i) {
      const int o = QList<int>{1, 3, 6, 8}[i];
      const TBitmap32 b = Decode(outputs[i]);
      const bool quarter = o == 6 || o == 8;
      EXPECT_EQ(b.Width(), quarter ? 48 : 64) << ext << " " << o;
      EXPECT_EQ(b.Height(), quarter ? 64 : 48) << ext << " " << o;
      EXPECT_EQ(CornersOf(b), UprightCorners(o)) << ext << " orientation " << o;
    }
  }
}

TEST_F(RawBatch, SmallTargetsDecodeAtHalfSizeAndStillEndUpright) {
  QStringList files;
  for (int o : {3, 6, 8}) files << Raw(QStringLiteral("h%1.nef").arg(o), o);
  TBatchSettings s = Settings(files);
  s.ResUnit = ruPixels;
  s.NewWidth = 24;
  s.NewHeight = 24;
  s.Filtering = fqMedium;  // the best filter keeps twice the output size
  host_.loaded.clear();
  const QStringList outputs = Run(s);
  ASSERT_EQ(outputs.size(), 3);
  ASSERT_EQ(host_.loaded.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const int o = QList<int>{3, 6, 8}[i];
    const bool quarter = o != 3;
    // Half of 64 x 48, turned.
    EXPECT_EQ(host_.loaded[std::size_t(i)], quarter ? std::make_pair(24, 32) : std::make_pair(32, 24)) << o;
    const TBitmap32 b = Decode(outputs[i]);
    EXPECT_EQ(std::max(b.Width(), b.Height()), 24) << o;
    EXPECT_EQ(CornersOf(b), UprightCorners(o)) << o;
  }
}

// Every name of a format the loaders read goes through the batch: icons
// and cursors, JPEG 2000 files and codestreams, camera RAW files under the
// newer makers' names.
TEST_F(RawBatch, EveryNameOfAReadFormatIsLoaded) {
  const TBitmap32 picture = Quadrants(32, 24);
  QStringList files = {Icon(QStringLiteral("a.ico"), picture, 1), Icon(QStringLiteral("b.CUR"), picture, 2)};
  for (const char* name : {"c.jp2", "d.j2k", "e.jpf", "f.jpx"}) {
    const QString path = dir_.filePath(QLatin1String(name));
    ASSERT_TRUE(WriteJpeg2000(path, picture, !QByteArrayView(name).endsWith("j2k")));
    files << path;
  }
  for (const char* name : {"g.rw2", "h.cr3", "i.ORF", "j.3fr"}) files << Raw(QLatin1String(name), 1);
  TBatchSettings s = Settings(files);
  host_.loaded.clear();
  const QStringList outputs = Run(s);
  ASSERT_EQ(outputs.size(), files.size());
  for (int i = 0; i < outputs.size(); ++i) {
    const TBitmap32 b = Decode(outputs[i]);
    EXPECT_EQ(CornersOf(b), UprightCorners(1)) << files[i].toStdString();
  }
}

// A camera RAW file is opened once for its size, its pixels and its
// metadata, through the image pack (".dng") and through the Canon loader
// (".CR2"), at half size and whole.
TEST_F(RawBatch, EachRawSourceIsOpenedOnce) {
  for (const char* name : {"once.dng", "once.CR2"}) {
    for (bool half : {true, false}) {
      const QString path = Raw(QLatin1String(name), 6);
      TBatchSettings s = Settings({path});
      s.CopyExif = true;
      if (half) {
        s.ResUnit = ruPixels;
        s.NewWidth = s.NewHeight = 24;
        s.Filtering = fqMedium;
      }
      TOpenCounter counter(path);
      ASSERT_TRUE(counter.Watching());
      host_.loaded.clear();
      EXPECT_EQ(Run(s).size(), 1) << name;
      ASSERT_EQ(host_.loaded.size(), 1u);
      EXPECT_EQ(host_.loaded[0], half ? std::make_pair(24, 32) : std::make_pair(48, 64)) << name;
      EXPECT_EQ(counter.Opens(), 1) << name << (half ? " half" : " whole");
    }
  }
}

TEST_F(RawBatch, AsOriginalWritesRawPicturesAsJpeg) {
  const QString dng = Raw(QStringLiteral("keep.dng"), 1);
  TBatchSettings s = Settings({dng});
  s.OutputFormat = ofAsOriginal;
  const QStringList outputs = Run(s);
  ASSERT_EQ(outputs.size(), 1);
  TBitmap32 b;
  const codecs::DecodeResult r = codecs::DecodeImageFile(QFile::encodeName(outputs[0]).toStdString(), b);
  EXPECT_EQ(r.info.format, codecs::ImageFormat::Jpeg) << outputs[0].toStdString();
  EXPECT_EQ(CornersOf(b), UprightCorners(1));
}


TEST_F(RawBatch, CopiedExifCarriesTheCameraValuesAndNoRawLayout) {
  // A DNG on its side with a date in the Exif directory written with "-"
  // between the date's numbers, as some converters write it.
  DngFixture fixture;
  fixture.orientation = 6;
  const QString dng = dir_.filePath(QStringLiteral("IMG_0042.dng"));
  ASSERT_TRUE(WriteDng(dng, fixture));
  for (TOutputFormat format : {ofJpeg, ofTiff}) {
    TBatchSettings s = Settings({dng});
    s.OutputFormat = format;
    s.CopyExif = true;
    s.Destination = dir_.filePath(QStringLiteral("out%1").arg(int(format)));
    const QStringList outputs = Run(s);
    ASSERT_EQ(outputs.size(), 1) << format;
    const TBitmap32 b = Decode(outputs[0]);
    ASSERT_EQ(b.Width(), 48);
    ASSERT_EQ(b.Height(), 64);
    std::map<int, TExifItem> items;
    const QByteArray written = ReadBytes(outputs[0]);
    for (const TExifItem& i : ReadExifItems(written)) items[i.Tag] = i;
    const auto text = [&](int tag) { return items.count(tag) ? items[tag].Value : QByteArray("(none)"); };
    const auto number = [&](int tag) -> qint64 {
      if (!items.count(tag)) return -1;
      const TExifItem& i = items[tag];
      if (i.Type == ttShort) return *reinterpret_cast<const quint16*>(i.Value.constData());
      if (i.Type == ttLong) return *reinterpret_cast<const quint32*>(i.Value.constData());
      return -2;
    };
    EXPECT_EQ(text(271), QByteArray("Pictavo", 8)) << format;
    EXPECT_EQ(text(272), QByteArray("Test Body", 10)) << format;
    EXPECT_EQ(text(306), QByteArray("2009:03:07 09:05:02", 20)) << format;
    EXPECT_EQ(text(36867), QByteArray("2009:03:07 09:05:02", 20)) << format;
    EXPECT_EQ(items[36867].Ifd, TExifIfd::Exif) << format;
    EXPECT_EQ(number(274), 1) << format;
    EXPECT_EQ(number(34855), 400) << format;
    EXPECT_EQ(number(41987), 1) << format;
    ASSERT_TRUE(items.count(33437)) << format;
    ASSERT_TRUE(items.count(33434)) << format;
    ASSERT_TRUE(items.count(37386)) << format;
    // The written size (the TIFF encoder writes its own).
    EXPECT_EQ(number(256), 48) << format;
    EXPECT_EQ(number(257), 64) << format;
    // What the DNG says about its sensor data stays behind (a TIFF output
    // has strips of its own).
    for (int tag : {330, 33421, 33422, 50706, 50721, 50717, 50778, 50728})
      EXPECT_EQ(items.count(tag), 0u) << format << " tag " << tag;
    if (format == ofJpeg) {
      for (int tag : {262, 273, 277, 278, 279}) EXPECT_EQ(items.count(tag), 0u) << "tag " << tag;
    }
  }
}

}  // namespace

namespace {

TEST_F(RawBatch, EightThreadsWriteWhatOneThreadWrites) {
  // Camera RAW (through both RAW loaders, every way turned, one damaged),
  // Photoshop and Targa sources, reduced to a size that half-size decodes
  // cover and to one they do not.
  QStringList files;
  for (int orientation : {1, 3, 6, 8}) files << Raw(QStringLiteral("r%1.dng").arg(orientation), orientation);
  files << Raw(QStringLiteral("c6.CR2"), 6);
  const QString cut = Raw(QStringLiteral("cut.nef"), 1);
  ASSERT_TRUE(CutSensorData(cut, 200));
  files << cut;
  const QString psd = dir_.filePath("layers.psd");
  ASSERT_TRUE(WriteBytes(psd, PhotoshopBytes(Quadrants(90, 60), true, true)));
  const QString tga = dir_.filePath("flat.tga");
  ASSERT_TRUE(WriteBytes(tga, TargaBytes(Quadrants(50, 70), TargaKind::Rle24)));
  files << psd << tga << Raw(QStringLiteral("r6b.dng"), 6) << psd;

  for (const auto& [w, h] : {std::pair{24, 18}, std::pair{60, 40}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    struct Outcome {
      int processed = 0, skipped = 0, errors = 0;
      QStringList outputs;
      std::map<QString, QByteArray> bytes;
    };
    auto run = [&](int threads) {
      TBatchSettings s = Settings(files);
      s.ResUnit = ruPixels;
      s.NewWidth = w;
      s.NewHeight = h;
      s.OutputFormat = ofJpeg;
      s.FilenameMask = QStringLiteral("%f_%NN");
      s.Threads = threads;
      QDir(dir_.filePath("out")).removeRecursively();
      QDir().mkpath(dir_.filePath("out"));
      Outcome o;
      TPicResizer worker(host_);
      worker.SetSettings(s);
      EXPECT_TRUE(worker.Start());
      worker.WaitFor();
      o.processed = worker.ProcessedCount();
      o.skipped = worker.SkippedCount();
      o.errors = worker.ErrorCount();
      o.outputs = worker.OutputList();
      for (const QFileInfo& fi : QDir(dir_.filePath("out")).entryInfoList(QDir::Files | QDir::Hidden))
        o.bytes[fi.fileName()] = ReadBytes(fi.filePath());
      return o;
    };
    const Outcome one = run(1);
    const Outcome eight = run(8);
    EXPECT_EQ(one.errors, 1);  // the damaged file
    EXPECT_EQ(eight.processed, one.processed);
    EXPECT_EQ(eight.skipped, one.skipped);
    EXPECT_EQ(eight.errors, one.errors);
    EXPECT_EQ(eight.outputs, one.outputs);
    EXPECT_EQ(eight.bytes.size(), one.bytes.size());
    for (const auto& [name, bytes] : one.bytes) {
      ASSERT_TRUE(eight.bytes.count(name)) << qPrintable(name);
      EXPECT_TRUE(eight.bytes.at(name) == bytes) << qPrintable(name);
    }
  }
}

}  // namespace

namespace {

double Psnr(const TBitmap32& a, const TBitmap32& b) {
  double se = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TColor32 p = a.PixelPtr(x, y)[0], q = b.PixelPtr(x, y)[0];
      const double d[3] = {double(RedComponent(p)) - RedComponent(q), double(GreenComponent(p)) - GreenComponent(q),
                           double(BlueComponent(p)) - BlueComponent(q)};
      se += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
  return 10 * std::log10(255.0 * 255.0 / std::max(se / (3.0 * double(a.Width()) * a.Height()), 1e-9));
}

// A JPEG 2000 picture resized in the batch is decoded at the lowest level
// that covers the output and finished by the resampler: the output has the
// size the picture's own size asks for, and looks as a whole decode
// resampled to it, odd sides, tiles and a picture standing upright
// included, on one thread and on eight.
TEST_F(RawBatch, ReducedJpeg2000LooksAsAWholeDecodeResampled) {
  struct Case {
    const char* name;
    int width, height;
    Jpeg2000Coding coding;
    int decodedWidth, decodedHeight;  // a quarter, rounded up
  } cases[] = {
      {"odd.jp2", 1001, 667, {5}, 251, 167},
      {"upright.j2k", 667, 1001, {4, 0, 0, 0, false, 64, false}, 167, 251},
      {"tiles.jp2", 1203, 803, {5, 256}, 301, 201},
      {"lossy.jp2", 1000, 750, {5, 0, 0, 0, true}, 250, 188},
  };
  QStringList files;
  for (const Case& c : cases) {
    files << dir_.filePath(QLatin1String(c.name));
    ASSERT_TRUE(WriteJpeg2000(files.back(), Scene(c.width, c.height), c.coding)) << c.name;
  }
  for (int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    TBatchSettings s = Settings(files);
    s.ResUnit = ruPixels;
    s.NewWidth = 240;
    s.NewHeight = 180;
    s.Threads = threads;
    s.Destination = dir_.filePath(QStringLiteral("out%1").arg(threads));
    host_.loaded.clear();
    const QStringList outputs = Run(s);
    ASSERT_EQ(outputs.size(), files.size());
    ASSERT_EQ(host_.loaded.size(), std::size_t(files.size()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(host_.loaded[i], std::make_pair(c.decodedWidth, c.decodedHeight));
      TBitmap32 whole;
      TQELiemLoader loader;
      ASSERT_TRUE(DecodeWith(loader, files[int(i)], whole).Loaded());
      const TPixelSize out = FinalOutputSize(s, c.width, c.height);
      TBitmap32 expected(out.Width, out.Height);
      ASSERT_EQ(ipp::ResizeBitmapRect(expected, expected.BoundsRect(), whole.BoundsRect(),
                                      ChooseInterpolation(s.Filtering, c.width, c.height, out.Width, out.Height),
                                      whole),
                1);
      const TBitmap32 b = Decode(outputs[int(i)]);
      ASSERT_EQ(b.Width(), out.Width);
      ASSERT_EQ(b.Height(), out.Height);
      EXPECT_GT(Psnr(b, expected), 30.0);
    }
  }
}

// What the pool is told a JPEG 2000 picture holds covers what its work (the
// decode at the planned level, the resampling, the encoding) holds at its
// peak, measured in a child process, and is not far above it.
TEST_F(RawBatch, TheJpeg2000EstimateCoversThePicturesWork) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator holds memory of its own";
  const QString lossless = dir_.filePath(QStringLiteral("lossless.jp2"));
  ASSERT_TRUE(WriteJpeg2000(lossless, Scene(2400, 1600), Jpeg2000Coding{5}));
  const QString tiled = dir_.filePath(QStringLiteral("tiled.jp2"));
  ASSERT_TRUE(WriteJpeg2000(tiled, Scene(2400, 1600), Jpeg2000Coding{5, 512}));
  const QString flat = dir_.filePath(QStringLiteral("flat.j2k"));
  ASSERT_TRUE(WriteBytes(flat, FlatJpeg2000(16384, 16384, 10)));
  struct Case {
    const char* what;
    QString path;
    int width, height;  // the target
    int scale;          // the plan's
  } cases[] = {
      {"whole", lossless, 1920, 1200, 1},
      {"a half", lossless, 800, 600, 2},
      {"tiles, whole", tiled, 1920, 1200, 1},
      {"16384 x 16384, an eighth", flat, 1920, 1200, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBatchSettings s = Settings({c.path});
    s.ResUnit = ruPixels;
    s.NewWidth = c.width;
    s.NewHeight = c.height;
    s.OutputFormat = ofJpeg;
    TPicResizer worker(host_);
    TPictureState p;
    TPictureSource source(c.path);
    ProbePicture(source, p);
    const TDecodePlan plan = PlanDecode(s, p.Probe);
    ASSERT_EQ(plan.Scale, c.scale);
    TCostFacts facts;
    facts.Probe = p.Probe;
    facts.Plan = plan;
    facts.FileBytes = QFileInfo(c.path).size();
    const int64_t estimate = EstimatePictureCost(s, facts).Bytes;
    // The peak in MiB, rounded up; 255 when the work failed.
    const int peak = InChild([&] {
      StartPeakHere();
      const long start = StatusKiB("VmHWM:");
      DecodePicture(worker.Loaders(), source, plan, true, p);
      if (!p.Loaded) return 255;
      ResamplePicture(s, p);
      if (p.Resampled != TResampleOutcome::Done) return 255;
      EncodePicture(s, ofJpeg, p.Dst, p);
      if (p.EncodeStatus != lsLoaded) return 255;
      return int(std::clamp<long>((StatusKiB("VmHWM:") - start + 1023) / 1024, 0, 254));
    });
    ASSERT_GT(peak, 0);
    ASSERT_LT(peak, 255);
    std::printf("%-28s peak %4d MiB, estimate %6.1f MiB\n", c.what, peak, double(estimate) / 1048576);
    EXPECT_LE(int64_t(peak) << 20, estimate);
    EXPECT_LE(estimate, (int64_t(peak) << 20) * 3 / 2 + (int64_t{16} << 20));
  }
}

// A file of 16 KB at most that declares 16384 x 16384 pixels, the most a
// picture may have, costs the batch no more than an eighth of its sides:
// four of them on eight threads go through under an address-space limit of
// 3,000,000 KiB, where a whole decode of one alone (4 GiB) could not.
TEST_F(RawBatch, Jpeg2000BombsGoThroughUnderAnAddressSpaceLimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than any limit here";
  QStringList files;
  const QByteArray flat = FlatJpeg2000(16384, 16384, 10);
  ASSERT_LE(flat.size(), 16 * 1024);
  for (int i = 0; i < 4; ++i) {
    files << dir_.filePath(QStringLiteral("bomb%1.j2k").arg(i));
    ASSERT_TRUE(WriteBytes(files.back(), flat));
  }
  TBatchSettings s = Settings(files);
  s.ResUnit = ruPixels;
  s.NewWidth = 1920;
  s.NewHeight = 1200;
  s.OutputFormat = ofJpeg;
  s.Threads = 8;
  const int result = InChild([&] {
    const rlim_t limit = rlim_t(3000000) * 1024;
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) return 100;
    TPicResizer worker(host_);
    worker.SetSettings(s);
    if (!worker.Start()) return 101;
    worker.WaitFor();
    return worker.ProcessedCount() * 10 + worker.ErrorCount();
  });
  ASSERT_NE(result, 100) << "no address-space limit could be set";
  EXPECT_EQ(result, 40) << "processed x 10 + errors";
  for (const QString& f : files) {
    const TBitmap32 b = Decode(dir_.filePath(QStringLiteral("out/") + QFileInfo(f).completeBaseName() + ".jpg"));
    EXPECT_EQ(b.Width(), 1200);
    EXPECT_EQ(b.Height(), 1200);
  }
}

}  // namespace
