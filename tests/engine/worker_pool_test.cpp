// A batch on a pool of threads: the same log, names, counters, summary and
// files as on one thread, and a cancel or hold under load that leaves no
// temporary file and no output of a picture it stopped.
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/ImageFormat.h"
#include "ImageLoader/raw/QELiemLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "tests/platform/qt_print.h"

namespace {

struct Outcome {
  BatchResult result;
  std::vector<std::pair<TSeverity, QString>> log;
  std::map<QString, QByteArray> files;  // every file under out/, by name
  std::vector<FakeHost::ProgressCall> progress;
  QStringList asked;
};

class PoolTest : public WorkerTest {
 protected:
  // Every file under the folder, hidden ones (temporary files) included.
  std::map<QString, QByteArray> FilesUnder(const QString& folder) const {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      files[QDir(folder).relativeFilePath(path)] = Bytes(path);
    }
    return files;
  }

  Outcome RunWith(TBatchSettings s, int threads, const std::function<void()>& prepare) {
    prepare();
    host_.progress.clear();
    host_.asked.clear();
    s.Threads = threads;
    Outcome o;
    o.result = Run(s);
    o.log = entries_;
    o.files = FilesUnder(Path("out"));
    o.progress = host_.progress;
    o.asked = host_.asked;
    return o;
  }

  QString Damaged(const QString& name) {
    const QString path = MakeJpeg(name, 640, 480);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.resize(f.size() * 2 / 3));
    return path;
  }
};

TEST_F(PoolTest, EightThreadsCommitWhatOneThreadDoes) {
  QDir().mkpath(Path("in"));
  TBitmap32 clear = Quadrants(300, 200);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 300; ++x) clear.ScanLine(y)[x] = 0;  // transparent black
  QFile text(Path("in/notes.jpg"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();

  const QStringList files = {
      MakeJpeg("in/turned.jpg", 1200, 900, 6),
      MakePicture("in/clear.png", clear, int(codecs::ImageFormat::Png)),
      Damaged("in/cut.jpg"),
      Path("in/missing.jpg"),
      Path("in/notes.jpg"),
      // An output of an earlier entry is a later source: the later entry
      // must read the file as the earlier one left it.
      Path("out/big.jpg"),
      MakeJpeg("in/big.jpg", 2000, 1500, 8),
      Path("out/big.jpg"),
      MakeJpeg("in/small.jpg", 120, 90),
      MakePicture("in/flat.bmp", Quadrants(500, 400), int(codecs::ImageFormat::Bmp)),
      Path("in/turned.jpg"),
  };
  TBatchSettings s = Base(files);
  s.NewWidth = 400;
  s.NewHeight = 300;
  s.DebugInfo = true;  // every trace line must come in the same order too
  host_.defaultAnswer = 101;
  auto fresh = [&] {
    QDir(Path("out")).removeRecursively();
    QDir().mkpath(Path("out"));
    // The file the list names before any entry wrote it.
    MakeJpeg("out/big.jpg", 900, 700, 3);
  };

  const Outcome one = RunWith(s, 1, fresh);
  const Outcome eight = RunWith(s, 8, fresh);

  EXPECT_GT(one.result.processed, 4);
  EXPECT_GE(one.result.errors, 2);  // the missing file and the text
  EXPECT_EQ(eight.result.processed, one.result.processed);
  EXPECT_EQ(eight.result.skipped, one.result.skipped);
  EXPECT_EQ(eight.result.errors, one.result.errors);
  EXPECT_EQ(eight.result.inputBytes, one.result.inputBytes);
  EXPECT_EQ(eight.result.outputBytes, one.result.outputBytes);
  EXPECT_EQ(eight.result.outputs, one.result.outputs);
  EXPECT_EQ(eight.asked, one.asked);
  ASSERT_EQ(eight.log.size(), one.log.size());
  for (size_t i = 0; i < one.log.size(); ++i) {
    EXPECT_EQ(eight.log[i].first, one.log[i].first) << i;
    EXPECT_EQ(eight.log[i].second, one.log[i].second) << i;
  }
  ASSERT_EQ(eight.progress.size(), one.progress.size());
  for (size_t i = 0; i < one.progress.size(); ++i) {
    EXPECT_EQ(eight.progress[i].index, one.progress[i].index);
    EXPECT_EQ(eight.progress[i].width, one.progress[i].width);
    EXPECT_EQ(eight.progress[i].height, one.progress[i].height);
  }
  ASSERT_EQ(eight.files.size(), one.files.size());
  for (const auto& [name, bytes] : one.files) {
    ASSERT_TRUE(eight.files.count(name)) << qPrintable(name);
    EXPECT_TRUE(eight.files.at(name) == bytes) << qPrintable(name);
  }
}

class PoolUnderLoad : public PoolTest {
 protected:
  // An uncompressed Targa picture of grey pixels.
  static void WriteTarga(const QString& path, int width, int height) {
    QByteArray bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;  // the first row on top
    bytes.append(QByteArray(width * height * 3, '\x80'));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  void SetUp() override {
    PoolTest::SetUp();
    QDir().mkpath(Path("in"));
    for (int i = 0; i < kCount; ++i)
      files_ << MakeJpeg(QStringLiteral("in/p%1.jpg").arg(i, 2, 10, QChar(u'0')), 1600, 1200, 1 + i % 8);
  }
  TBatchSettings Settings() {
    TBatchSettings s = Base(files_);
    s.NewWidth = 200;
    s.NewHeight = 150;
    s.Threads = 8;
    return s;
  }
  // The outputs there are, and that no other file is.
  void ExpectOnlyOutputsOf(int firstMissing) {
    const auto files = FilesUnder(Path("out"));
    for (const auto& [name, bytes] : files) EXPECT_FALSE(name.contains(u'/') || name.startsWith(u'.')) << qPrintable(name);
    for (int i = 0; i < kCount; ++i)
      EXPECT_EQ(files.count(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0'))) > 0, i < firstMissing) << i;
  }
  static constexpr int kCount = 16;
  QStringList files_;
};

TEST_F(PoolUnderLoad, CancelWritesNothingMore) {
  std::atomic<bool> held{false};
  host_.onProgress = [&](TPicResizer& w, int index) {
    if (index != 3) return;
    // The progress window's cancel: hold, then terminate.
    w.Hold();
    w.Terminate();
    held = true;
  };
  TPicResizer w(host_);
  w.SetSettings(Settings());
  ASSERT_TRUE(w.Start());
  while (!w.WaitFor(20)) QCoreApplication::processEvents();
  EXPECT_TRUE(held);
  EXPECT_EQ(host_.finished, 0);
  EXPECT_EQ(w.ProcessedCount(), 3);
  ExpectOnlyOutputsOf(3);
}

// A stop (SIGTERM: terminate without a hold) that comes while the worker
// waits for the pool's picture drops that picture: it was never loaded, so
// it is neither a failed load nor skipped, only not processed.
TEST_F(PoolUnderLoad, StopWhileWaitingForAPictureIsNoFailedLoad) {
  // The third picture goes through the image pack, whose decode a pool
  // thread begins and holds until the stop has come: the worker must wait
  // for it.
  files_[2] = Path("in/p02.tga");
  WriteTarga(files_[2], 64, 48);
  std::mutex m;
  std::condition_variable changed;
  bool stopped = false;
  SetPackDecodeHook([&](const QString& file, bool begin) {
    if (!begin || file != files_[2]) return;
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return stopped; });
  });
  std::thread stopper;
  host_.onProgress = [&](TPicResizer& w, int index) {
    if (index != 1) return;
    // From elsewhere, as the signal comes, once the worker waits for the
    // third picture.
    stopper = std::thread([&] {
      while (!w.WaitsForPicture()) std::this_thread::yield();
      w.Terminate();
      {
        std::lock_guard lock(m);
        stopped = true;
      }
      changed.notify_all();
    });
  };
  const BatchResult r = Run(Settings(), {}, {}, [&](TPicResizer&) { stopper.join(); });
  SetPackDecodeHook({});
  EXPECT_EQ(r.processed, 2);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(r.errors, 0);
  for (const QString& text : LogTexts(EVT_WARNING))
    EXPECT_FALSE(text.startsWith(QStringLiteral("Error loading"))) << text.toStdString();
  EXPECT_EQ(host_.finished, 1);
  ExpectOnlyOutputsOf(2);
}

TEST_F(PoolUnderLoad, CancelOfTheOverwriteQuestionWritesNothingMore) {
  QDir().mkpath(Path("out"));
  QFile old(Path("out/p05.jpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  host_.answers = {2};  // cancel
  const BatchResult r = Run(Settings());
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.processed, 5);
  EXPECT_EQ(Bytes(Path("out/p05.jpg")), QByteArray("old"));
  const auto files = FilesUnder(Path("out"));
  EXPECT_EQ(files.size(), 6u);
  for (int i = 6; i < kCount; ++i) EXPECT_EQ(files.count(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0'))), 0u);
}

TEST_F(PoolUnderLoad, HoldStopsTheBatchAndReleaseFinishesIt) {
  std::atomic<bool> held{false};
  host_.onProgress = [&](TPicResizer& w, int index) {
    if (index != 2) return;
    w.Hold();
    Raise(held);
  };
  TPicResizer w(host_);
  w.SetSettings(Settings());
  w.SetLog(log_.get());
  ASSERT_TRUE(w.Start());
  Await(held);
  AwaitHeld(w);
  // Held after loading the third picture: the first two are written, and
  // nothing else, however far the pool had got.
  ExpectOnlyOutputsOf(2);
  EXPECT_FALSE(w.WaitFor(0));
  w.Release();
  while (!w.WaitFor(20)) QCoreApplication::processEvents();
  EXPECT_EQ(w.ProcessedCount(), kCount);
  EXPECT_EQ(host_.finished, 1);
  ExpectOnlyOutputsOf(kCount);
}

}  // namespace
