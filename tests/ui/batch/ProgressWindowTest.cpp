// The progress window on its own: the log view bound to the event log, the
// details toggle, the progress display and the summary's appearance.
#include "core/bitmap/Bitmap32.h"
#include "support/LogEvent.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/batch/AppTitle.h"
#include "ui/batch/BatchSummary.h"
#include "ui/batch/LogTreeModel.h"
#include "ui/batch/PreviewView.h"
#include "ui/batch/ProgressWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QTreeView>

#include <thread>

namespace {

class ProgressWindow : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    progress_ = std::make_unique<TfrmProgress>();
  }
  void TearDown() override {
    progress_.reset();
    MainWindowTest::TearDown();
  }
  std::unique_ptr<TfrmProgress> progress_;
};

TEST_F(ProgressWindow, LogViewShowsTheNewestEntryFirst) {
  TLog& log = progress_->Log;
  TLogTreeModel& model = *progress_->LogModel;
  // The banner, the system facts and the arguments are there from the start.
  const int start = log.Count();
  ASSERT_GT(start, 5);
  EXPECT_EQ(model.rowCount(), start);
  EXPECT_EQ(model.index(start - 1, 1).data().toString(), QString::fromUtf16(kSessionStartedBanner));
  EXPECT_EQ(log.DateFormat(), "ddddd hh:nn:ss");

  log.LogInfo("first");
  log.LogWarning("careful");
  log.LogError("broken");
  log.LogEntry(EVT_CRITICAL, "worse");
  ASSERT_EQ(model.rowCount(), start + 4);
  EXPECT_EQ(model.index(0, 1).data().toString(), "worse");
  EXPECT_EQ(model.index(1, 1).data().toString(), "broken");
  EXPECT_EQ(model.index(3, 1).data().toString(), "first");
  EXPECT_EQ(model.index(0, 0).data().toString(), log.FormatTime(log.GetEvent(0)));
  EXPECT_FALSE(model.index(0, 0).data().toString().isEmpty());
  // Warnings and errors colour their rows; critical entries do not.
  EXPECT_EQ(model.index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xCC, 0x00));
  EXPECT_EQ(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xE3, 0x5C, 0x2F));
  EXPECT_FALSE(model.index(0, 1).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(model.index(3, 1).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(model.index(1, 1).data(Qt::DecorationRole).value<QIcon>().isNull());

  // Debug lines are kept out of the files, not out of the view.
  log.SetDebugInfo(true);
  log.LogDebug("trace");
  EXPECT_EQ(model.index(0, 1).data().toString(), "*** DEBUG: trace");
  EXPECT_FALSE(InSeveritySet(log.LogFileFilter(), EVT_DEBUG));

  progress_->SetColumnTexts("Zeit", "Beschreibung");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Zeit");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Beschreibung");
}

TEST_F(ProgressWindow, EntriesFromAnotherThreadArriveInOrder) {
  TLog& log = progress_->Log;
  const int start = log.Count();
  std::thread t([&] {
    for (int i = 0; i < 50; ++i) log.LogInfo(QString::number(i));
  });
  t.join();
  EXPECT_EQ(progress_->LogModel->rowCount(), start);
  for (int i = 0; i < 10 && log.Count() < start + 50; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(progress_->LogModel->rowCount(), start + 50);
  EXPECT_EQ(progress_->LogModel->index(0, 1).data().toString(), "49");
  EXPECT_EQ(progress_->LogModel->index(49, 1).data().toString(), "0");
}

TEST_F(ProgressWindow, DetailsToggle) {
  TfrmProgress& p = *progress_;
  p.show();
  const QSize collapsed = p.size();
  EXPECT_EQ(collapsed, QSize(407, 143));
  EXPECT_EQ(p.minimumSize(), p.maximumSize());  // cannot be resized
  p.lbDetailsClick();
  EXPECT_TRUE(p.DetailsShown());
  EXPECT_TRUE(p.vstLog->isVisible());
  EXPECT_EQ(p.height(), 143 + 145 + 12);
  EXPECT_EQ(p.minimumHeight(), p.height());
  EXPECT_GT(p.maximumHeight(), p.height());
  EXPECT_EQ(p.vstLog->focusPolicy(), Qt::StrongFocus);
  // The log grows with the window.
  p.resize(600, 500);
  EXPECT_EQ(p.vstLog->geometry(), QRect(16, 144, 600 - 30, 500 - 155));
  p.lbDetailsClick();
  EXPECT_FALSE(p.vstLog->isVisible());
  EXPECT_EQ(p.size(), collapsed);
  EXPECT_EQ(p.vstLog->focusPolicy(), Qt::NoFocus);
}

TEST_F(ProgressWindow, ProgressAndPreview) {
  TfrmMain& w = Start();
  TfrmProgress& p = *progress_;
  p.SetMainWindow(&w);
  w.show();
  p.ShowForBatch({"/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg"}, 0);
  EXPECT_TRUE(w.isHidden());
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(p.windowTitle(), "Processing Images - 0%");
  EXPECT_EQ(p.lbStatus->text(), "Processing a.jpg...");
  EXPECT_EQ(ApplicationTitle(), "0% - QEL Pictavo");
  EXPECT_EQ(p.Etr1.Max(), 3);

  TBitmap32 picture;
  picture.SetSize(3200, 800);
  picture.Clear(0xFF336699);
  p.ShowProgress(1, "/pics/b.jpg", 3, picture);
  EXPECT_EQ(p.pbProgress->value(), 2);
  EXPECT_EQ(p.windowTitle(), "Processing Images - 66%");  // rounded down while running
  EXPECT_EQ(ApplicationTitle(), "66% - QEL Pictavo");
  EXPECT_EQ(p.lbStatus->text(), "Processing b.jpg...");
  // A reduced copy, whole: the same shape, no larger than a few views.
  const QImage& shown = p.imPreview->Image();
  ASSERT_FALSE(shown.isNull());
  EXPECT_LE(shown.width(), 4 * p.imPreview->width());
  EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0, 0.1);
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), 0xFF336699u);
  picture.Clear(0xFF000000);
  EXPECT_EQ(shown.pixel(0, 0), 0xFF336699u);  // a copy, not a view
  // Scaled to fit the view and centred.
  const QRect r = p.imPreview->PictureRect();
  EXPECT_EQ(r.width(), p.imPreview->width());
  EXPECT_EQ(r.top(), (p.imPreview->height() - r.height()) / 2);

  // The estimate is shown as "???" until there is one.
  p.Etr1.Start();
  EXPECT_TRUE(p.lbEtr->isVisible());
  EXPECT_EQ(p.lbEtr->text(), "Estimated remaining time: ???");
  p.Etr1.Stop();
}

TEST_F(ProgressWindow, Summary) {
  TfrmMain& w = Start();
  TfrmProgress& p = *progress_;
  p.SetMainWindow(&w);
  p.ShowForBatch({"/pics/a.jpg"}, 0);
  TBatchSummary s;
  s.StatusText = "1 image processed in 00:00:01.\r\nThere were errors, check details for more information.";
  p.ShowSummary(s, 1);
  EXPECT_TRUE(p.BatchEnded());
  EXPECT_EQ(p.lbStatus->text(), s.StatusText);
  EXPECT_EQ(p.lbStatus->x(), p.imDone->x() + p.imDone->width() + 12);
  EXPECT_EQ(p.lbStatus->x() + p.lbStatus->width(), 100 + 293);
  EXPECT_TRUE(p.imErrors->isVisible());
  EXPECT_FALSE(p.lbEtr->isVisible());
  EXPECT_TRUE(p.btCloseArrow->isVisible());
  EXPECT_EQ(p.windowTitle(), "Processing Images - 100%");

  // "Open log file" writes the session log and opens it.
  p.mnuOpenLogFileClick();
  EXPECT_EQ(ui_.opened, QStringList({TLog::DefaultSessionLogFileName()}));
  EXPECT_TRUE(QFile::exists(TLog::DefaultSessionLogFileName()));
}

// The batch as the progress window sees it: running until told otherwise.
class TFakeBatch : public TBatchControl {
 public:
  bool running = true;
  int holds = 0, releases = 0, terminations = 0;
  bool BatchRunning() const override { return running; }
  void Hold() override { ++holds; }
  bool EndQuestion() override { return true; }
  void Terminate() override { ++terminations; }
  void Release() override { ++releases; }
};

// Enter presses the button that has the focus: Cancel asks during the batch,
// Close ends the program after it.
TEST_F(ProgressWindow, EnterPressesTheFocusedButton) {
  TfrmMain& w = Start();
  int closed = 0;
  QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
  TfrmProgress& p = *progress_;
  TFakeBatch batch;
  p.SetMainWindow(&w);
  p.SetBatchControl(&batch);
  p.ShowForBatch({"/pics/a.jpg", "/pics/b.jpg"}, 0);
  auto enter = [](QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  };

  ui_.answers = {mbNo};
  enter(p.btCancel);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"Do you really want to cancel the process?"}));
  EXPECT_EQ(batch.holds, 1);
  EXPECT_EQ(batch.releases, 1);
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(closed, 0);

  batch.running = false;
  p.ShowSummary(TBatchSummary{}, 0);
  ASSERT_TRUE(p.btClose->isVisible());
  enter(p.btClose);
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ui_.messages.size(), 1u);
  p.SetBatchControl(nullptr);
}

}  // namespace
