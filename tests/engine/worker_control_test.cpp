// Hold, release and terminate, the overwrite answers over a whole batch,
// and Cancel.
#include "tests/engine/worker_fixture.h"

#include "engine/worker/UiResizerHost.h"
#include "support/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>

#include "tests/platform/qt_print.h"

namespace {

// Loops until WaitFor reports the worker ended, waiting 20 ms per try and running the event loop
// between tries, so anything the worker posts to this thread is delivered while the test waits
// instead of piling up.
void Serve(TPicResizer& w) {
  while (!w.WaitFor(20)) QCoreApplication::processEvents();
}

// Held before Start, the worker never reaches its first file; WaitFor(0) being false shows it is
// still alive, and Terminate then ends it with no progress, no summary and no output.
TEST_F(WorkerTest, HeldBeforeItsFirstFileThenTerminated) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  TPicResizer w(host_);
  w.SetSettings(Base({a}));
  w.SetLog(log_.get());
  w.Hold();
  ASSERT_TRUE(w.Start());
  AwaitHeld(w);
  EXPECT_FALSE(w.WaitFor(0));
  w.Terminate();
  Serve(w);
  EXPECT_EQ(host_.finished, 0);  // a cancelled batch has no summary
  EXPECT_TRUE(host_.progress.empty());
  EXPECT_FALSE(QFile::exists(Path("out/a.jpg")));
}

TEST_F(WorkerTest, HeldAfterLoadingGoesOnWhenReleased) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  const QString b = MakeJpeg("b.jpg", 100, 80);
  std::atomic<bool> held{false};
  // Runs when the first file is reported; the hold asked for here takes effect before that file is
  // resampled, and the flag lets the test thread know the callback ran.
  host_.onProgress = [&](TPicResizer& w, int index) {
    if (index == 0) {
      w.Hold();
      Raise(held);
    }
  };
  TPicResizer w(host_);
  TBatchSettings s = Base({a, b});
  s.NewWidth = 50;
  s.NewHeight = 40;
  w.SetSettings(s);
  ASSERT_TRUE(w.Start());
  Await(held);
  // The flag only says Hold was called; AwaitHeld then waits on the worker itself before the
  // output folder is checked.
  AwaitHeld(w);
  // Held before resampling: nothing written yet.
  EXPECT_FALSE(QFile::exists(Path("out/a.jpg")));
  EXPECT_FALSE(w.WaitFor(0));
  w.Release();
  Serve(w);
  EXPECT_EQ(w.ProcessedCount(), 2);
  EXPECT_EQ(host_.finished, 1);
}

// Terminate before Release: once terminated, the held worker ends without writing a, counts
// nothing and reports no summary.
TEST_F(WorkerTest, HeldAfterLoadingThenTerminatedTakesNoFurtherStep) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  std::atomic<bool> held{false};
  host_.onProgress = [&](TPicResizer& w, int) {
    w.Hold();
    Raise(held);
  };
  TPicResizer w(host_);
  w.SetSettings(Base({a}));
  ASSERT_TRUE(w.Start());
  Await(held);
  w.Terminate();
  w.Release();  // even a release after the terminate does not let it go on
  Serve(w);
  EXPECT_FALSE(QFile::exists(Path("out/a.jpg")));
  EXPECT_EQ(w.ProcessedCount(), 0);
  EXPECT_EQ(host_.finished, 0);
}

// Terminate from the first progress report: a is still resampled, written and counted (processed
// 1), b is never started, and the batch still ends with one summary, unlike a terminate while
// held.
TEST_F(WorkerTest, TerminateFinishesTheCurrentFileOnly) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  const QString b = MakeJpeg("b.jpg", 100, 80);
  host_.onProgress = [](TPicResizer& w, int) { w.Terminate(); };
  TBatchSettings s = Base({a, b});
  s.NewWidth = 50;
  s.NewHeight = 40;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_TRUE(QFile::exists(Path("out/a.jpg")));
  EXPECT_FALSE(QFile::exists(Path("out/b.jpg")));
  EXPECT_EQ(host_.finished, 1);
}

// The worker is held inside its first progress report when the block ends; its destructor has to
// stop it, so neither a summary nor out/a.jpg appears.
TEST_F(WorkerTest, DestroyingARunningWorkerStopsIt) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  std::atomic<bool> held{false};
  host_.onProgress = [&](TPicResizer& w, int) {
    w.Hold();
    Raise(held);
  };
  {
    TPicResizer w(host_);
    w.SetSettings(Base({a}));
    ASSERT_TRUE(w.Start());
    Await(held);
  }
  EXPECT_EQ(host_.finished, 0);
  EXPECT_FALSE(QFile::exists(Path("out/a.jpg")));
}

// Three of the four sources already have an output holding "old", so each run meets overwrite
// questions for a, b and d but never for c.
class Overwrites : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    QDir().mkpath(Path("out"));
    for (const char* n : {"a", "b", "c", "d"}) files_ << MakeJpeg(QString::fromUtf8(n) + ".jpg", 100, 80);
    // a, b and d have outputs already; c has none.
    for (const char* n : {"a", "b", "d"}) {
      QFile f(Path(QStringLiteral("out/%1.jpg").arg(QString::fromUtf8(n))));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("old");
    }
  }
  TBatchSettings Settings() {
    TBatchSettings s = Base(files_);
    s.NewWidth = 50;
    s.NewHeight = 40;
    return s;
  }
  QStringList files_;
};

// One answer, asked only for a, also settles b and d: a, b and d are skipped (3), only c is
// written (1), and b's old bytes stay.
TEST_F(Overwrites, SkipThisAndAllFollowing) {
  host_.answers = {112};
  const BatchResult r = Run(Settings());
  EXPECT_EQ(host_.asked, QStringList{Path("out/a.jpg")});
  EXPECT_EQ(r.outputs, QStringList{Path("out/c.jpg")});
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.skipped, 3);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(Bytes(Path("out/b.jpg")), QByteArray("old"));
  EXPECT_TRUE(Logged(QStringLiteral("\"%1\" already exists, skipping.").arg(Path("out/b.jpg"))));
}

// One answer, again asked once, gives every clashing output a " (2)" name; c has no clash and
// keeps its own.
TEST_F(Overwrites, RenameThisAndAllFollowing) {
  host_.answers = {113};
  const BatchResult r = Run(Settings());
  EXPECT_EQ(host_.asked.size(), 1);
  EXPECT_EQ(r.outputs, (QStringList{Path("out/a (2).jpg"), Path("out/b (2).jpg"), Path("out/c.jpg"),
                                    Path("out/d (2).jpg")}));
  EXPECT_EQ(Bytes(Path("out/a.jpg")), QByteArray("old"));
}

// Answers are used in order for a, b and d: a is overwritten (width 50 shows the resampled
// picture), b goes to "b (2).jpg" and d gets no output.
TEST_F(Overwrites, OneAnswerEach) {
  host_.answers = {101, 103, 102};
  const BatchResult r = Run(Settings());
  EXPECT_EQ(host_.asked, (QStringList{Path("out/a.jpg"), Path("out/b.jpg"), Path("out/d.jpg")}));
  EXPECT_EQ(r.outputs, (QStringList{Path("out/a.jpg"), Path("out/b (2).jpg"), Path("out/c.jpg")}));
  EXPECT_EQ(Decode(Path("out/a.jpg")).Width(), 50);
}

// The first answer ends the batch: a counts as skipped, only one progress report is made, the
// summary still comes once, and c is never written.
TEST_F(Overwrites, CancelEndsTheBatch) {
  host_.answers = {2};
  const BatchResult r = Run(Settings());
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(host_.progress.size(), 1u);
  EXPECT_EQ(host_.finished, 1);
  EXPECT_EQ(Bytes(Path("out/a.jpg")), QByteArray("old"));
  EXPECT_FALSE(QFile::exists(Path("out/c.jpg")));
  EXPECT_TRUE(Logged(QStringLiteral("Operation cancelled by user")));
}

}  // namespace

namespace {

// The program's host: every handler runs on the UI thread.
class UiHost : public TUiResizerHost {
 public:
  using TUiResizerHost::TUiResizerHost;
  // Each handler records whether it ran on the application's main thread.
  void ProgressOnUi(TPicResizer&, int, const QString&, int) override {
    progressOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  // Always answers 103, which the test below sees give the renamed output "a (2).jpg".
  int AskOverwrite(const QString&, const QString&) override {
    askOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
    return 103;
  }
  void FinishedOnUi(TPicResizer& sender) override {
    finishedOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
    processed = sender.ProcessedCount();
    finished = true;
  }
  bool progressOnUi = false, askOnUi = false, finishedOnUi = false, finished = false;
  // -1 until FinishedOnUi runs, so a summary that never came cannot pass as a count.
  int processed = -1;
};

// The empty out/a.jpg created first makes the worker ask, so all three handlers are exercised in
// one run.
TEST_F(WorkerTest, UiHostRunsItsHandlersOnTheUiThread) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  QDir().mkpath(Path("out"));
  QFile old(Path("out/a.jpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  // Created on the test's own thread, which is the application's main thread the handlers are
  // checked against.
  QObject ui;
  UiHost host(&ui);
  TPicResizer w(host);
  TBatchSettings s = Base({a});
  s.NewWidth = 50;
  s.NewHeight = 40;
  w.SetSettings(s);
  ASSERT_TRUE(w.Start());
  Serve(w);
  // The worker has ended: what it posted waits in the queue.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(host.progressOnUi);
  EXPECT_TRUE(host.askOnUi);
  EXPECT_TRUE(host.finishedOnUi);
  EXPECT_EQ(host.processed, 1);
  EXPECT_TRUE(QFile::exists(Path("out/a (2).jpg")));
}

}  // namespace
