// Batches that used to lose or corrupt pictures, or report a failure as a
// success.
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/QELImageLoader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "core/common/file_names.h"
#include "ipp/resize/ipp_resize.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/platform/qt_print.h"

namespace {

using codecs::ImageFormat;

// Claims ".zero" files and "loads" them as a picture of no pixels.
class ZeroSizeLoader : public TQELImageLoader {
 public:
  bool IsSupported(const QString& f) override { return f.endsWith(QStringLiteral(".zero")); }
  TLoadStatus LoadFromFile(TBitmap32* b, const QString&, TLoadMode) override {
    b->SetSize(0, 0);
    return lsLoaded;
  }
};

void AddZeroLoader(TPicResizer& w) { w.Loaders().RegisterLoader(new ZeroSizeLoader); }

QString MakeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return path;
}

TEST_F(WorkerTest, MoveOntoItsOwnSourceKeepsThePhoto) {
  const QString src = MakeJpeg("a.jpg", 800, 600);
  TBatchSettings s = Base({src});
  s.Action = baMove;
  s.SameFolder = true;
  s.FilenameMask = QStringLiteral("%F.%ext");
  s.NewWidth = 400;
  s.NewHeight = 300;
  host_.defaultAnswer = 101;  // overwrite
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  ASSERT_TRUE(QFile::exists(src));
  EXPECT_EQ(Decode(src).Width(), 400);

  // An ordinary move still removes its source.
  const QString b = MakeJpeg("b.jpg", 800, 600);
  s.FileList = {b};
  s.SameFolder = false;
  Run(s);
  EXPECT_FALSE(QFile::exists(b));
  EXPECT_EQ(Decode(Path("out/b.jpg")).Width(), 400);
}

TEST_F(WorkerTest, RefusedResamplingSavesNothing) {
  const QString a = MakeJpeg("a.jpg", 400, 300);
  const QString b = MakeJpeg("b.jpg", 400, 300);
  ipp::UnloadResizeEngine();
  TBatchSettings s = Base({a, b});
  s.NewWidth = 200;
  s.NewHeight = 150;
  const BatchResult r = Run(s);
  ASSERT_EQ(ipp::LoadResizeEngine(qEnvironmentVariable("PTV_BIN_DIR")), ipp::ResizeEngineLoad::kLoaded);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(r.errors, 2);
  EXPECT_TRUE(r.outputs.isEmpty());
  EXPECT_FALSE(QFile::exists(Path("out/a.jpg")));
  EXPECT_FALSE(QFile::exists(Path("out/b.jpg")));
  EXPECT_EQ(LogTexts(EVT_ERROR),
            (QStringList{QStringLiteral("Unable to resize \"%1\" to 200x150, skipped").arg(a),
                         QStringLiteral("Unable to resize \"%1\" to 200x150, skipped").arg(b)}));
}

TEST_F(WorkerTest, PictureOfNoPixelsIsNotSaved) {
  const QString good = MakeJpeg("good.jpg", 400, 300);
  const QString zero = MakeFile(Path("empty.zero"), "z");
  host_.defaultAnswer = 101;  // the second run overwrites the first's output
  for (bool effectsOnly : {false, true}) {
    TBatchSettings s = Base({good, zero});
    if (effectsOnly) {
      s.ResUnit = ruPercent;
      s.NewWidth = 100;
      s.NewHeight = 100;
      s.Sepia = true;
    }
    const BatchResult r = Run(s, {}, &AddZeroLoader);
    EXPECT_EQ(r.processed, 1) << effectsOnly;
    EXPECT_EQ(r.errors, 1) << effectsOnly;
    EXPECT_EQ(r.outputs, QStringList{Path("out/good.jpg")}) << effectsOnly;
    EXPECT_FALSE(QFile::exists(Path("out/empty.jpg"))) << effectsOnly;
    EXPECT_EQ(LogTexts(EVT_WARNING), QStringList{QStringLiteral("Error loading \"%1\", skipped").arg(zero)})
        << effectsOnly;
  }
}

TEST_F(WorkerTest, OutputSizeOfNothingIsRefused) {
  // A side of 0 is never written, whatever would fill the picture later: the
  // pad canvas of a side of 0 is empty, and a border around it must not be
  // saved as the picture (least of all when the source is moved).
  struct Case {
    const char* name;
    int width, height;  // per cents
    bool keepAspect;
    TResizePolicy policy;
    bool border;
    TBatchAction action;
    const char* size;
  };
  const Case cases[] = {
      {"both sides", 1, 1, true, rpAlways, false, baCreateCopies, "0x0"},
      {"one side, resampled", 1, 300, false, rpAlways, true, baMove, "0x120"},
      {"one side, padded", 1, 300, false, rpPadSmaller, true, baMove, "0x120"},
      {"one side, padded, no border", 300, 1, false, rpPadSmaller, false, baMove, "120x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString src = MakeJpeg("tiny.jpg", 40, 40);
    TBatchSettings s = Base({src});
    s.ResUnit = ruPercent;
    s.NewWidth = c.width;
    s.NewHeight = c.height;
    s.KeepAspectRatio = c.keepAspect;
    s.ResizeMode = c.policy;
    s.AddBorder = c.border;
    s.BorderInfo.SetValues(3, 3, 3, 3, 0x00FF00);
    s.Action = c.action;
    const BatchResult r = Run(s);
    EXPECT_EQ(r.processed, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_TRUE(r.outputs.isEmpty());
    EXPECT_TRUE(QFile::exists(src));
    EXPECT_FALSE(QFile::exists(Path("out/tiny.jpg")));
    EXPECT_EQ(LogTexts(EVT_ERROR),
              QStringList{QStringLiteral("Unable to resize \"%1\" to %2, skipped").arg(src, QLatin1String(c.size))});
  }
}

TEST_F(WorkerTest, PerCentWithOneEmptyFieldKeepsTheAspect) {
  const QString src = MakeJpeg("p.jpg", 800, 600);
  TBatchSettings s = Base({src});
  s.ResUnit = ruPercent;
  s.NewWidth = 50;
  s.NewHeight = 0;
  s.KeepAspectRatio = true;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  const TBitmap32 b = Decode(Path("out/p.jpg"));
  EXPECT_EQ(b.Width(), 400);
  EXPECT_EQ(b.Height(), 300);
}

// Every name of a JPEG photo is decoded reduced, not only ".jpg".
TEST_F(WorkerTest, EveryJpegNameIsDecodedReduced) {
  for (const char* name : {"a.jpg", "b.jpe", "c.JFIF", "d.jpeg"}) {
    const QString src = MakeJpeg(QLatin1String(name), 2000, 1500);
    TBatchSettings s = Base({src});
    s.NewWidth = 400;
    s.NewHeight = 300;
    host_.progress.clear();
    const BatchResult r = Run(s);
    EXPECT_EQ(r.processed, 1) << name;
    ASSERT_EQ(host_.progress.size(), 1u) << name;
    EXPECT_EQ(host_.progress[0].width, 500) << name;  // a quarter still covers 400 x 300
    EXPECT_TRUE(Logged(QStringLiteral("Resizing \"%1\" from 2000x1500 to 400x300").arg(src))) << name;
  }
}

TEST_F(WorkerTest, ReducedDecodeNeverChangesWhatThePoliciesSee) {
  const QString src = MakeJpeg("big.jpg", 2000, 1500);
  TBatchSettings s = Base({src});
  s.NewWidth = 400;
  s.NewHeight = 300;
  host_.defaultAnswer = 101;  // each run overwrites the last one's output

  // Enlarge-only with a smaller target keeps the picture's real size.
  s.ResizeMode = rpEnlargeOnly;
  Run(s);
  TBitmap32 b = Decode(Path("out/big.jpg"));
  EXPECT_EQ(b.Width(), 2000);
  EXPECT_EQ(b.Height(), 1500);
  EXPECT_TRUE(Logged(QStringLiteral("Resizing \"%1\" from 2000x1500 to 2000x1500").arg(src)));

  // A plain reduction still decodes small, and logs the real size.
  s.ResizeMode = rpAlways;
  host_.progress.clear();
  Run(s);
  ASSERT_EQ(host_.progress.size(), 1u);
  EXPECT_EQ(host_.progress[0].width, 500);  // a quarter still covers 400 x 300
  EXPECT_TRUE(Logged(QStringLiteral("Resizing \"%1\" from 2000x1500 to 400x300").arg(src)));
  EXPECT_EQ(Decode(Path("out/big.jpg")).Width(), 400);

  // Reduce-only with a larger target: the picture as it is, decoded whole.
  s.ResizeMode = rpReduceOnly;
  s.NewWidth = 3000;
  s.NewHeight = 2000;
  host_.progress.clear();
  Run(s);
  EXPECT_EQ(host_.progress.at(0).width, 2000);
  EXPECT_EQ(Decode(Path("out/big.jpg")).Width(), 2000);

  // Stretched to a wide strip: a reduced decode would be narrower than the
  // output, so the picture is decoded whole.
  s.ResizeMode = rpAlways;
  s.KeepAspectRatio = false;
  s.NewWidth = 1500;
  s.NewHeight = 200;
  host_.progress.clear();
  Run(s);
  EXPECT_EQ(host_.progress.at(0).width, 2000);
  b = Decode(Path("out/big.jpg"));
  EXPECT_EQ(b.Width(), 1500);
  EXPECT_EQ(b.Height(), 200);
}

TEST_F(WorkerTest, SizeTagsNeverRenameFolders) {
  const QString src = MakeJpeg("a.jpg", 800, 600);
  TBatchSettings s = Base({src});
  s.Destination = Path("%w_%h");
  s.FilenameMask = QStringLiteral("%f_%wx%H.%ext");
  s.NewWidth = 400;
  s.NewHeight = 300;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.outputs, QStringList{Path("%w_%h/a_400x300.jpg")});
  EXPECT_TRUE(QFile::exists(Path("%w_%h/a_400x300.jpg")));
}

TEST_F(WorkerTest, ResizeOriginalDoesNotSilentlyReplaceAnotherFile) {
  const QString png = MakePicture("pic.png", Quadrants(200, 100), int(ImageFormat::Png));
  const QString other = MakeFile(Path("pic.jpg"), "somebody else's picture");
  TBatchSettings s = Base({png});
  s.Action = baResizeOriginal;
  s.OutputFormat = ofJpeg;
  s.NewWidth = 100;
  s.NewHeight = 50;
  host_.defaultAnswer = 102;  // skip
  BatchResult r = Run(s);
  EXPECT_EQ(host_.asked, QStringList{other});
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(Bytes(other), QByteArray("somebody else's picture"));
  EXPECT_EQ(Decode(png).Width(), 200);

  host_.defaultAnswer = 101;  // overwrite
  r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(Decode(other).Width(), 100);
  EXPECT_TRUE(QFile::exists(png));  // the source keeps its own file

  // Written over itself: never asked.
  host_.asked.clear();
  s.OutputFormat = ofAsOriginal;
  r = Run(s);
  EXPECT_TRUE(host_.asked.isEmpty());
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(Decode(png).Width(), 100);
}

TEST_F(WorkerTest, CopyAndMoveKeepTheFileAndItsDate) {
  const QString src = MakeJpeg("c.jpg", 300, 200);
  const QDateTime when = QDateTime::currentDateTime().addDays(-30);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
  const QByteArray bytes = Bytes(src);
  TBatchSettings s = Base({src});
  s.ResUnit = ruPercent;
  s.NewWidth = 100;
  s.NewHeight = 100;
  s.Quality = 100;
  s.CopyExif = true;
  s.Action = baMove;
  plat::SetForceCopyOnMoveForTests(true);  // as across file systems
  const BatchResult r = Run(s);
  plat::SetForceCopyOnMoveForTests(false);
  const QString out = Path("out/c.jpg");
  EXPECT_EQ(r.processed, 1);
  EXPECT_FALSE(QFile::exists(src));
  EXPECT_EQ(Bytes(out), bytes);
  EXPECT_EQ(Modified(out), when);
  EXPECT_TRUE(Logged(QStringLiteral("Moved \"%1\" to \"%2\"").arg(src, out)));
}

TEST_F(WorkerTest, FailedCopyIsAnError) {
  const QString src = MakeJpeg("c.jpg", 300, 200);
  TBatchSettings s = Base({src});
  s.ResUnit = ruPercent;
  s.NewWidth = 100;
  s.NewHeight = 100;
  s.Quality = 100;
  s.CopyExif = true;
  QDir().mkpath(Path("out/c.jpg"));  // a folder where the copy would go
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.errors, 1);
  ASSERT_EQ(LogTexts().size(), 1);
  EXPECT_TRUE(LogTexts()[0].startsWith(QStringLiteral("Error copying \"%1\" to \"%2\": ").arg(src, Path("out/c.jpg"))));
}

TEST_F(WorkerTest, EffectThatCannotBeAppliedEndsTheBatchWithAnError) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  const QString b = MakeJpeg("b.jpg", 100, 80);
  TBatchSettings s = Base({a, b});
  s.NewWidth = 50;
  s.NewHeight = 40;
  s.AddBorder = true;
  s.BorderInfo.SetValues(100000, 100000, 100000, 100000, 0);
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(host_.finished, 1);
  EXPECT_EQ(host_.progress.size(), 1u);
  EXPECT_EQ(LogTexts(EVT_ERROR).size(), 1);
}

// A write that fails (a folder in the output's place, a full or read-only
// disk) is an error of the batch, like a failed copy: the summary and the
// exit code must not report success. A move keeps its source.
TEST_F(WorkerTest, FailedSaveIsAnErrorAndKeepsTheSource) {
  const QString a = MakeJpeg("a.jpg", 400, 300);
  const QString b = MakeJpeg("b.jpg", 400, 300);
  QDir().mkpath(Path("out/a.jpg"));  // a folder where the output would go
  TBatchSettings s = Base({a, b});
  s.Action = baMove;
  s.NewWidth = 200;
  s.NewHeight = 150;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.errors, 1);
  EXPECT_TRUE(QFile::exists(a));
  EXPECT_FALSE(QFile::exists(b));
  EXPECT_EQ(r.outputs, QStringList{Path("out/b.jpg")});
  ASSERT_EQ(LogTexts(EVT_ERROR).size(), 1);
  EXPECT_TRUE(LogTexts(EVT_ERROR)[0].startsWith(QStringLiteral("Error saving \"%1\"").arg(Path("out/a.jpg"))));
}

// Opening a named pipe for reading waits for a writer: a pipe among the
// pictures (or named as the watermark) must be refused, not waited on. A
// watchdog opens the pipe for writing if the batch is stuck on it, so a
// failure shows as a failed expectation instead of a hung test.
class PipeWatchdog {
 public:
  explicit PipeWatchdog(QStringList pipes) : pipes_(std::move(pipes)) {
    thread_ = std::thread([this] {
      std::unique_lock lock(m_);
      // A batch that is right never keeps it waiting: it ends at Stop.
      if (changed_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
      // Every open for reading waits anew: free each one until the end.
      do {
        for (const QString& p : pipes_) {
          const int fd = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) {
            fired_ = true;
            ::close(fd);
          }
        }
      } while (!changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; }));
    });
  }
  ~PipeWatchdog() { Stop(); }
  // True when the batch had to be freed from a pipe.
  bool Stop() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  QStringList pipes_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable changed_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
};

TEST_F(WorkerTest, NamedPipesAreRefusedNotWaitedOn) {
  const QString good = MakeJpeg("good.jpg", 400, 300);
  const QString pipe = Path("pipe.jpg");
  const QString wmPipe = Path("mark.png");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(wmPipe).constData(), 0600), 0);
  for (const bool sameSize : {false, true}) {
    SCOPED_TRACE(sameSize ? "unchanged copy" : "resample");
    QDir(Path("out")).removeRecursively();
    TBatchSettings s = Base({pipe, good});
    if (sameSize) {
      s.ResUnit = ruPercent;
      s.NewWidth = 100;
      s.NewHeight = 100;
      s.Quality = 100;
    } else {
      s.NewWidth = 200;
      s.NewHeight = 150;
    }
    PipeWatchdog watchdog({pipe});
    const BatchResult r = Run(s);
    EXPECT_FALSE(watchdog.Stop());
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.errors, 1);
    EXPECT_TRUE(QFile::exists(Path("out/good.jpg")));
    EXPECT_FALSE(QFile::exists(Path("out/pipe.jpg")));
    ASSERT_EQ(LogTexts(EVT_WARNING).size(), 1);
    EXPECT_TRUE(LogTexts(EVT_WARNING)[0].startsWith(QStringLiteral("Error loading \"%1\", skipped").arg(pipe)));
  }

  // As the watermark picture: the batch runs without it and says why.
  TBatchSettings s = Base({good});
  s.NewWidth = 200;
  s.NewHeight = 150;
  s.UseWatermark = true;
  s.WatermarkInfo.Mode = wmImage;
  s.WatermarkInfo.FileName = wmPipe;
  host_.defaultAnswer = 101;
  PipeWatchdog watchdog({wmPipe});
  const BatchResult r = Run(s);
  EXPECT_FALSE(watchdog.Stop());
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(LogTexts(EVT_WARNING).size(), 1);
}

// A watermark picture that cannot be loaded leaves the images without a
// watermark; the log says so instead of leaving the user guessing.
TEST_F(WorkerTest, UnreadableWatermarkPictureIsReported) {
  const QString good = MakeJpeg("good.jpg", 400, 300);
  const QString mark = MakeFile(Path("mark.png"), "not a picture");
  TBatchSettings s = Base({good});
  s.NewWidth = 200;
  s.NewHeight = 150;
  s.UseWatermark = true;
  s.WatermarkInfo.Mode = wmImage;
  s.WatermarkInfo.FileName = mark;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  ASSERT_EQ(LogTexts(EVT_WARNING).size(), 1);
  EXPECT_TRUE(LogTexts(EVT_WARNING)[0].startsWith(QStringLiteral("Unable to load watermark file \"%1\"").arg(mark)))
      << LogTexts(EVT_WARNING)[0].toStdString();
}

// A damaged picture loads as far as it can be read; the rest of the output
// is filler. The source is then all that holds the rest of the photo: it is
// never deleted after a move nor written over by resize original.
TEST_F(WorkerTest, DamagedSourcesAreNeverReplacedOrDeleted) {
  struct Case {
    const char* name;
    int format;
  } const cases[] = {{"cut.png", int(ImageFormat::Png)}, {"cut.jpg", int(ImageFormat::Jpeg)}};
  for (const TBatchAction action : {baResizeOriginal, baMove}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (action == baMove ? " move" : " resize original"));
      QDir(Path("out")).removeRecursively();
      // Noise keeps the data spread over the whole file, so the cut falls
      // inside the picture's rows.
      TBitmap32 noisy;
      ASSERT_TRUE(noisy.SetSize(160, 120));
      uint32_t seed = 12345;
      for (int y = 0; y < noisy.Height(); ++y)
        for (int x = 0; x < noisy.Width(); ++x) {
          seed = seed * 1664525u + 1013904223u;
          noisy.ScanLine(y)[x] = 0xFF000000u | (seed >> 8);
        }
      const QString src = MakePicture(QString::fromUtf8(c.name), noisy, c.format);
      {
        QFile f(src);
        ASSERT_TRUE(f.resize(f.size() * 2 / 3));
      }
      const QByteArray before = Bytes(src);
      TBatchSettings s = Base({src});
      s.Action = action;
      s.NewWidth = 80;
      s.NewHeight = 60;
      const BatchResult r = Run(s);
      EXPECT_EQ(Bytes(src), before);
      if (action == baResizeOriginal) {
        EXPECT_EQ(r.processed, 0);
        EXPECT_EQ(r.errors, 1);
      } else {
        EXPECT_EQ(r.processed, 1);
        EXPECT_EQ(Decode(Path(QStringLiteral("out/") + QString::fromUtf8(c.name))).Width(), 80);
      }
      const QString kept = QStringLiteral("\"%1\" is damaged and only part of it could be read: ").arg(src);
      const QStringList warnings = LogTexts(EVT_WARNING);
      EXPECT_TRUE(std::any_of(warnings.cbegin(), warnings.cend(), [&](const QString& w) { return w.startsWith(kept); }))
          << warnings.join(u'\n').toStdString();
      QFile::remove(src);
    }
  }
}

// A TIFF whose picture data lies past the end of the file: libtiff's own
// words ("TIFFFillStrip: Read error on strip 0; got 18446744073709550616
// bytes ...") are no reason to show; the log says it in a sentence of ours,
// and the library's text is kept for the debug lines.
TEST_F(WorkerTest, LibraryTextsOnlyInTheDebugLines) {
  QByteArray bytes = Bytes(WriteTiffPages(Path("damaged.tif"), 24, 16, 1));
  ASSERT_GE(bytes.size(), 8);
  ASSERT_EQ(bytes.left(2), "II");
  auto u16 = [&](qsizetype at) { return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8); };
  auto u32 = [&](qsizetype at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
  const qsizetype ifd = qsizetype(u32(4));
  bool patched = false;
  for (int i = 0; i < u16(ifd); ++i) {
    const qsizetype e = ifd + 2 + 12 * i;
    if (u16(e) != 273 || u32(e + 4) != 1) continue;  // the one strip's offset
    const quint32 past = quint32(bytes.size() + 1000);
    for (int k = 0; k < 4; ++k) bytes[e + 8 + k] = char((past >> (8 * k)) & 0xFF);
    patched = true;
  }
  ASSERT_TRUE(patched);
  const QString src = MakeFile(Path("damaged.tif"), bytes);
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug lines" : "no debug lines");
    TBatchSettings s = Base({src});
    s.DebugInfo = debug;
    const BatchResult r = Run(s);
    EXPECT_EQ(r.errors, 1);
    const QStringList warnings = LogTexts(EVT_WARNING);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("Error loading \"%1\", skipped: TIFF: no readable picture data").arg(src));
    const QStringList library = LogTexts().filter(QStringLiteral("TIFFFillStrip"));
    if (debug) {
      ASSERT_EQ(library.size(), 1);
      EXPECT_TRUE(library[0].startsWith(QStringLiteral("*** DEBUG: Library message: TIFFFillStrip: Read error")));
    } else {
      EXPECT_TRUE(library.isEmpty());
    }
    for (const QString& t : LogTexts()) EXPECT_FALSE(t.contains(QChar(0x1F))) << t.toStdString();
  }
}

// A source that is gone by the time its turn comes is named with the reason.
TEST_F(WorkerTest, MissingSourceIsLoggedWithItsReason) {
  const QString gone = Path("gone.jpg");
  const QString dangling = Path("dangling.jpg");
  ASSERT_EQ(::symlink("nowhere.jpg", QFile::encodeName(dangling).constData()), 0);
  const BatchResult r = Run(Base({gone, dangling}));
  EXPECT_EQ(r.errors, 2);
  for (const QString& p : {gone, dangling})
    EXPECT_TRUE(Logged(QStringLiteral("Error loading \"%1\", skipped: file not found").arg(p)))
        << LogTexts().join(u'\n').toStdString();
}

// The batch writes the first page of a TIFF and the first frame of a GIF:
// a source with more of them is never replaced by its output (resize
// original) nor deleted after a move. A preview directory beside a TIFF's
// one page is no second page.
TEST_F(WorkerTest, SourcesWithSeveralPicturesAreNeverReplacedOrDeleted) {
  const std::vector<uint8_t> frame(24 * 16, 1);
  struct Case {
    const char* name;
    std::function<QString(const QString&)> make;
    bool several;
  } const cases[] = {
      {"pages.tif", [](const QString& p) { return WriteTiffPages(p, 24, 16, 3); }, true},
      {"frames.gif", [&frame](const QString& p) { return WriteIndexedGif(p, 24, 16, {0x000000, 0x2080C0}, -1, {frame, frame}); }, true},
      {"preview.tif", [](const QString& p) { return WriteTiffPages(p, 24, 16, 2, true); }, false},
      {"single.gif", [&frame](const QString& p) { return WriteIndexedGif(p, 24, 16, {0x000000, 0x2080C0}, -1, {frame}); }, false},
  };
  for (const TBatchAction action : {baResizeOriginal, baMove}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (action == baMove ? " move" : " resize original"));
      QDir(Path("out")).removeRecursively();
      const QString src = c.make(Path(QString::fromUtf8(c.name)));
      ASSERT_FALSE(src.isEmpty());
      const QByteArray before = Bytes(src);
      TBatchSettings s = Base({src});
      s.Action = action;
      s.NewWidth = 12;
      s.NewHeight = 8;
      const BatchResult r = Run(s);
      const QString out = action == baMove ? Path(QStringLiteral("out/") + QString::fromUtf8(c.name)) : src;
      if (action == baResizeOriginal && c.several) {
        EXPECT_EQ(r.processed, 0);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(Bytes(src), before);
      } else {
        EXPECT_EQ(r.processed, 1);
        EXPECT_EQ(r.errors, 0);
        EXPECT_EQ(Decode(out).Width(), 12);
        EXPECT_EQ(QFile::exists(src), action == baResizeOriginal || c.several);
      }
      if (c.several) {
        ASSERT_EQ(LogTexts(EVT_WARNING).size(), 1);
        EXPECT_TRUE(LogTexts(EVT_WARNING)[0].startsWith(
            QStringLiteral("\"%1\" holds several pages or frames and only the first").arg(src)));
      } else {
        EXPECT_TRUE(LogTexts(EVT_WARNING).isEmpty());
      }
      QFile::remove(src);
    }
  }
}

// A source that is a symbolic link: every path writes the picture it leads
// to and, for a move, removes the link; the picture itself stays where it
// is. Moving the link itself would leave a link that leads nowhere.
TEST_F(WorkerTest, MovingALinkWritesThePictureAndRemovesTheLink) {
  const QString real = MakeJpeg("real.jpg", 300, 200);
  const QByteArray bytes = Bytes(real);
  const QString link = Path("link.jpg");
  for (const bool unchanged : {true, false}) {
    SCOPED_TRACE(unchanged ? "unchanged copy" : "resample");
    QDir(Path("out")).removeRecursively();
    ASSERT_EQ(::symlink("real.jpg", QFile::encodeName(link).constData()), 0);
    TBatchSettings s = Base({link});
    s.Action = baMove;
    if (unchanged) {
      s.ResUnit = ruPercent;
      s.NewWidth = 100;
      s.NewHeight = 100;
      s.Quality = 100;
      s.CopyExif = true;
    } else {
      s.NewWidth = 150;
      s.NewHeight = 100;
    }
    const BatchResult r = Run(s);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.errors, 0);
    const QFileInfo out(Path("out/link.jpg"));
    EXPECT_TRUE(out.exists());
    EXPECT_FALSE(out.isSymLink());
    EXPECT_EQ(Decode(out.filePath()).Width(), unchanged ? 300 : 150);
    if (unchanged) {
      EXPECT_EQ(Bytes(out.filePath()), bytes);
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Bytes(real), bytes);
  }
}

// Camera files are named ".JPG": an output format whose extension differs
// only in letter case names the same picture, so resize original replaces
// it instead of writing "IMG_0001.jpg" beside the untouched original.
TEST_F(WorkerTest, FormatExtensionInAnotherCaseKeepsTheFileName) {
  struct Case {
    const char* name;
    TOutputFormat format;
    int content;
  } const cases[] = {{"IMG_0001.JPG", ofJpeg, int(ImageFormat::Jpeg)},
                     {"scan.TIF", ofTiff, int(ImageFormat::Tiff)},
                     {"logo.Png", ofPng, int(ImageFormat::Png)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString src = MakePicture(QString::fromUtf8(c.name), Quadrants(200, 100), c.content);
    TBatchSettings s = Base({src});
    s.Action = baResizeOriginal;
    s.OutputFormat = c.format;
    s.NewWidth = 100;
    s.NewHeight = 50;
    const BatchResult r = Run(s);
    EXPECT_EQ(r.outputs, QStringList{src});
    EXPECT_EQ(Decode(src).Width(), 100);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(c.name)});
    QFile::remove(src);
  }
  // A copy keeps the source's spelling of the extension as well.
  const QString src = MakePicture("DSC.JPG", Quadrants(200, 100), int(ImageFormat::Jpeg));
  TBatchSettings s = Base({src});
  s.OutputFormat = ofJpeg;
  s.NewWidth = 100;
  s.NewHeight = 50;
  EXPECT_EQ(Run(s).outputs, QStringList{Path("out/DSC.JPG")});
}

}  // namespace
