// Whole batches in-process: OK, the worker, the progress window, the
// overwrite question, cancelling, the summary.
#include "tests/ui/batch/BatchFixture.h"

#include "core/common/file_names.h"
#include "core/common/registry_access.h"
#include "support/fileutils/system_utils.h"
#include "ui/batch/PreviewView.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

class BatchRun : public BatchTest {
 protected:
  QStringList Pictures(int n) {
    QStringList files;
    for (int i = 0; i < n; ++i) {
      const QString f = Path(QString("pics/p%1.%2").arg(i).arg(i % 2 ? "png" : "jpg"));
      WritePicture(f, 400, 300);
      files << f;
    }
    return files;
  }
  QString Out(const QString& name) const { return Path("out/" + name); }
  TPicResizer& Worker() { return *runner_->Resizer(); }
};

TEST_F(BatchRun, OkRunsTheBatchToItsSummary) {
  RegWriteBool(kSettingsKey, "CopyFilenames", true);
  TfrmMain& w = Ready(Pictures(3));
  int shown = 0;
  QObject::connect(progress_.get(), &TfrmProgress::ProgressShown, [&](int index) {
    EXPECT_EQ(index, shown++);
    EXPECT_FALSE(progress_->imPreview->Image().isNull());
  });
  w.btOk->click();
  ASSERT_TRUE(runner_->Started());
  // The worker works on the settings and log head as they were at OK.
  TfrmMain::SetComboText(w.cbFilenameMask, "%F_changed");
  w.edWidth->setText("999");
  EXPECT_TRUE(w.isHidden());
  EXPECT_TRUE(progress_->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));

  EXPECT_EQ(shown, 3);
  for (const char* name : {"p0.jpg", "p1.png", "p2.jpg"}) EXPECT_EQ(PictureSize(Out(name)), QSize(200, 150)) << name;
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains("Resolution: 200 x 150"));
  EXPECT_TRUE(log.contains("Saved as \"" + Out("p2.jpg") + "\""));
  const qsizetype summary = log.indexOf("3 images processed in 00:00:01.");
  ASSERT_GE(summary, 0);
  EXPECT_TRUE(log.value(summary + 1).startsWith("Space saved: "));

  // The window after the batch.
  EXPECT_TRUE(progress_->BatchEnded());
  EXPECT_TRUE(progress_->btClose->isVisible());
  EXPECT_FALSE(progress_->btCancel->isVisible());
  EXPECT_TRUE(progress_->imDone->isVisible());
  EXPECT_FALSE(progress_->imErrors->isVisible());
  EXPECT_FALSE(progress_->Panel1->isVisible());
  EXPECT_EQ(progress_->btClose->text(), "Close");
  EXPECT_EQ(progress_->windowTitle(), "Processing Images - 100%");
  EXPECT_TRUE(progress_->lbStatus->text().startsWith("3 images processed in 00:00:01.\r\nSpace saved: "));
  EXPECT_EQ(progress_->ExplorerFolder, Path("out"));
  EXPECT_EQ(ui_.beeps, 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringList({Out("p0.jpg"), Out("p1.png"), Out("p2.jpg")}).join("\r\n"));
  // Without "AutoClose" the program waits for the user.
  EXPECT_EQ(mainClosed_, 0);

  // Open destination folder: the folder is shown, and the program ends.
  progress_->mnuOpenDestinationClick();
  EXPECT_EQ(ui_.opened, QStringList({Path("out")}));
  EXPECT_EQ(mainClosed_, 1);
  // Closing after the batch asks nothing.
  EXPECT_TRUE(ui_.MessageTexts().isEmpty());
}

TEST_F(BatchRun, AutoCloseEndsTheProgramAfterTheSummary) {
  RegWriteBool(kSettingsKey, "AutoClose", true);
  TfrmMain& w = Ready(Pictures(1));
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return mainClosed_ > 0; }));
  EXPECT_TRUE(Logged("1 image processed in 00:00:01."));
  EXPECT_EQ(progress_->ExplorerFolder, Path("out"));
}

TEST_F(BatchRun, OneBatchPerRun) {
  TfrmMain& w = Ready(Pictures(1));
  w.btOk->click();
  TPicResizer* first = runner_->Resizer();
  emit w.StartBatchRequested();
  EXPECT_EQ(runner_->Resizer(), first);
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
}

// The worker's overwrite question is asked on the UI thread, and its answer
// decides what is written.
TEST_F(BatchRun, OverwriteQuestionOnTheUiThread) {
  const QStringList pics = Pictures(3);
  WritePicture(Out("p0.jpg"), 10, 10);
  WritePicture(Out("p2.jpg"), 10, 10);
  TfrmMain& w = Ready(pics);
  QStringList asked;
  runner_->SetOverwriteAsker([&](const QString& existing, const QString& newName) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    // The user's time with the question is no time of the batch's.
    EXPECT_TRUE(progress_->Etr1.Paused());
    asked << existing + " -> " + newName;
    return asked.size() == 1 ? 103 : 101;
  });
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
  EXPECT_EQ(asked, QStringList({Out("p0.jpg") + " -> p0 (2).jpg", Out("p2.jpg") + " -> p2 (2).jpg"}));
  EXPECT_EQ(PictureSize(Out("p0.jpg")), QSize(10, 10));
  EXPECT_EQ(PictureSize(Out("p0 (2).jpg")), QSize(200, 150));
  EXPECT_EQ(PictureSize(Out("p2.jpg")), QSize(200, 150));
  EXPECT_FALSE(progress_->Etr1.Paused());
}

// The summary reports the time the batch worked: two minutes spent on each
// of two questions are none of it (the clock moves only while asking).
TEST_F(BatchRun, TheSummarysTimeLeavesOutTheTimeSpentAnswering) {
  const QStringList pics = Pictures(3);
  WritePicture(Out("p0.jpg"), 10, 10);
  WritePicture(Out("p2.jpg"), 10, 10);
  TfrmMain& w = Ready(pics);
  TDateTime now = 46000.5;
  progress_->Etr1.SetClock([&] { return now; });
  runner_->SetOverwriteAsker([&](const QString&, const QString&) {
    now += 120.0 / kSecondsPerDay;
    return 101;
  });
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
  progress_->Etr1.SetClock({});
  EXPECT_TRUE(LogTexts().contains("3 images processed in 00:00:01.")) << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(progress_->lbStatus->text().startsWith("3 images processed in 00:00:01."));
}

TEST_F(BatchRun, CancelInTheOverwriteQuestionEndsTheBatchWithItsSummary) {
  const QStringList pics = Pictures(3);
  WritePicture(Out("p1.png"), 10, 10);
  TfrmMain& w = Ready(pics);
  runner_->SetOverwriteAsker([](const QString&, const QString&) { return 2; });
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
  EXPECT_TRUE(Worker().Cancelled());
  EXPECT_EQ(Worker().ProcessedCount(), 1);
  EXPECT_FALSE(QFile::exists(Out("p2.jpg")));
  EXPECT_EQ(PictureSize(Out("p1.png")), QSize(10, 10));
  EXPECT_TRUE(Logged("1 image processed (1 skipped) in 00:00:01."));
  // The window shows that the batch stopped, not that it is done.
  EXPECT_TRUE(progress_->imStopped->isVisible());
  EXPECT_FALSE(progress_->imDone->isVisible());
  EXPECT_EQ(progress_->lbStatus->text().split("\r\n").value(1),
            "The batch was stopped before all images were processed.");
  // Space saved compares the one output with its own source.
  const int64_t in = GetFileSize64(pics[0]), out = GetFileSize64(Out("p0.jpg"));
  const QString space = LogTexts().filter("Space ").value(0);
  EXPECT_TRUE(space.startsWith(QString(in > out ? "Space saved: %1 (" : "Space gained: %1 (")
                                   .arg(FormatByteSize(in > out ? in - out : out - in))))
      << space.toStdString();
}

// Closing the progress window during the batch holds the worker and asks.
class CancelQuestion : public BatchRun, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelQuestion, HoldsAndAsks) {
  const bool yes = GetParam();
  TfrmMain& w = Ready(Pictures(4));
  ui_.answers = {yes ? mbYes : mbNo};
  // Asked while the first file's progress is shown: the worker is then
  // waiting for that call and cannot have gone further.
  QObject::connect(progress_.get(), &TfrmProgress::ProgressShown, [&](int index) {
    if (index == 0) progress_->close();
  });
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return !ui_.messages.empty(); }));
  ASSERT_EQ(ui_.messages.size(), 1u);
  const TMessageBox& q = ui_.messages[0];
  EXPECT_EQ(q.text, "Do you really want to cancel the process?");
  EXPECT_EQ(q.title, "QEL Pictavo");
  EXPECT_EQ(q.owner, progress_.get());
  EXPECT_EQ(q.icon, TMsgIcon::Question);
  EXPECT_EQ(q.buttons, mbYes | mbNo);
  if (yes) {
    // The held worker stops before its next step; the window stays and
    // shows what was done, marked as stopped; Close ends the program.
    EXPECT_TRUE(runner_->CancelledByUser());
    ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
    EXPECT_EQ(mainClosed_, 0);
    EXPECT_EQ(Worker().ProcessedCount(), 0);
    EXPECT_TRUE(Logged("Operation cancelled by user"));
    EXPECT_TRUE(Logged("0 images processed in 00:00:01."));
    EXPECT_TRUE(progress_->BatchEnded());
    EXPECT_TRUE(progress_->imStopped->isVisible());
    EXPECT_TRUE(progress_->lbStatus->text().contains("The batch was stopped before all images were processed."));
    // The caption says that the batch stopped, and how far it got.
    EXPECT_EQ(progress_->windowTitle(), "Processing stopped at 25%");
    EXPECT_FALSE(QFile::exists(Out("p0.jpg")));
    progress_->btClose->click();
    EXPECT_EQ(mainClosed_, 1);
    EXPECT_EQ(ui_.messages.size(), 1u);
  } else {
    ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
    EXPECT_EQ(Worker().ProcessedCount(), 4);
    EXPECT_EQ(mainClosed_, 0);
    EXPECT_FALSE(Logged("Operation cancelled by user"));
    EXPECT_TRUE(progress_->isVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(YesNo, CancelQuestion, ::testing::Values(true, false));

// The worker can run out of work while the question is open: it had passed
// its last check point (here: it was saving the last file). Then nothing may
// be asked of it afterwards, and the batch gets its summary.
struct LastFileCase {
  bool yes;
  bool endSeenDuringQuestion;  // the end reached the UI thread while asking
};
class CancelDuringLastFile : public BatchRun, public ::testing::WithParamInterface<LastFileCase> {};

TEST_P(CancelDuringLastFile, TheEndedBatchGetsItsSummary) {
  const LastFileCase c = GetParam();
  const QStringList pics = Pictures(3);
  WritePicture(Out("p2.jpg"), 10, 10);
  TfrmMain& w = Ready(pics);
  // The last file's output exists: its save asks, and the close is
  // requested from there, after the worker's last check point.
  runner_->SetOverwriteAsker([&](const QString&, const QString&) {
    QTimer::singleShot(0, progress_.get(), [&] { progress_->close(); });
    return 101;
  });
  ui_.onMessage = [&](const TMessageBox&) {
    // The worker finishes its file and ends while the user reads.
    while (!Worker().WaitFor(10)) {
    }
    if (c.endSeenDuringQuestion)
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  };
  ui_.answers = {c.yes ? mbYes : mbNo};
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
  EXPECT_EQ(ui_.messages.size(), 1u);
  EXPECT_FALSE(runner_->CancelledByUser());
  EXPECT_EQ(Worker().ProcessedCount(), 3);
  EXPECT_EQ(PictureSize(Out("p2.jpg")), QSize(200, 150));
  EXPECT_FALSE(Logged("Operation cancelled by user"));
  EXPECT_EQ(LogTexts().filter("3 images processed").size(), 1);
  EXPECT_TRUE(progress_->BatchEnded());
  EXPECT_EQ(mainClosed_, c.yes ? 1 : 0);
  // Whatever arrives late changes nothing.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(LogTexts().filter("3 images processed").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelDuringLastFile,
                         ::testing::Values(LastFileCase{true, true}, LastFileCase{true, false},
                                           LastFileCase{false, true}, LastFileCase{false, false}));

TEST_F(BatchRun, ErrorsShowTheErrorIcon) {
  QStringList pics = Pictures(1);
  WriteFile(Path("pics/broken.jpg"), "this is no picture");
  pics << Path("pics/broken.jpg");
  TfrmMain& w = Ready(pics);
  w.btOk->click();
  ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
  EXPECT_TRUE(progress_->imErrors->isVisible());
  EXPECT_FALSE(progress_->imDone->isVisible());
  EXPECT_EQ(progress_->lbStatus->text().split("\r\n").value(0), "1 image processed (1 skipped) in 00:00:01.");
  // One output: the folder of that file is shown.
  EXPECT_EQ(progress_->ExplorerFolder, Path("out"));
}

}  // namespace
