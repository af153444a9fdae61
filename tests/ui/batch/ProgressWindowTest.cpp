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
#include <QFile>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QToolButton>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>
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
  // The log grows with the window, below the buttons.
  p.resize(600, 500);
  QCoreApplication::processEvents();
  const QRect log = p.vstLog->geometry();
  EXPECT_EQ(log.left(), 16);
  EXPECT_GT(log.top(), p.btCancel->geometry().bottom());
  EXPECT_EQ(log.right(), 600 - 15);
  EXPECT_EQ(log.bottom(), 500 - 7);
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
  // The status text starts 12 pixels right of the 32-pixel picture.
  EXPECT_EQ(p.lbStatus->x(), p.imErrors->x() + 32 + 12);
  EXPECT_EQ(p.lbStatus->x() + p.lbStatus->width(), 100 + 293);
  EXPECT_TRUE(p.imErrors->isVisible());
  EXPECT_FALSE(p.imDone->isVisible());
  EXPECT_FALSE(p.imStopped->isVisible());
  EXPECT_FALSE(p.lbEtr->isVisible());
  EXPECT_TRUE(p.btCloseArrow->isVisible());
  EXPECT_EQ(p.windowTitle(), "Processing Images - 100%");

  // "Open log file" writes the session log and opens it.
  p.mnuOpenLogFileClick();
  EXPECT_EQ(ui_.opened, QStringList({TLog::DefaultSessionLogFileName()}));
  EXPECT_TRUE(QFile::exists(TLog::DefaultSessionLogFileName()));
}

// A stopped batch is processing no more: the summary's caption says that
// it stopped, at the share it had got to, in the user's language.
TEST_F(ProgressWindow, AStoppedBatchSaysSoInItsCaption) {
  TfrmMain& w = Start();
  TfrmProgress& p = *progress_;
  p.SetMainWindow(&w);
  const QStringList files = {"/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg", "/pics/d.jpg", "/pics/e.jpg"};
  p.ShowForBatch(files, 0);
  p.ShowProgress(0, files[0], 5, TBitmap32(8, 8));
  EXPECT_EQ(p.windowTitle(), "Processing Images - 20%");
  TBatchSummary s;
  s.Stopped = true;
  s.StatusText = "1 image processed in 00:00:01.";
  p.ShowSummary(s, 0);
  EXPECT_EQ(p.windowTitle(), "Processing stopped at 20%");
  EXPECT_TRUE(p.imStopped->isVisible());
}

// With nothing on the desktop to open them, the summary's commands say so
// and name the path; the summary stays for the other command or Close.
TEST_F(ProgressWindow, NothingToOpenWithIsToldWithThePath) {
  struct Case {
    const char* command;
    std::function<void(TfrmProgress&)> choose;
    std::function<QString()> path;
  } const cases[] = {
      {"log file", [](TfrmProgress& p) { p.mnuOpenLogFileClick(); }, [] { return TLog::DefaultSessionLogFileName(); }},
      {"destination", [](TfrmProgress& p) { p.mnuOpenDestinationClick(); }, [this] { return Path("out"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TfrmMain& w = Start();
    int closed = 0;
    QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
    TfrmProgress& p = *progress_;
    p.SetMainWindow(&w);
    p.ShowForBatch({"/pics/a.jpg"}, 0);
    p.ShowSummary(TBatchSummary{}, 0);
    p.ExplorerFolder = Path("out");
    ui_.messages.clear();
    ui_.opened.clear();
    ui_.openable = false;
    c.choose(p);
    EXPECT_EQ(ui_.opened, QStringList({c.path()}));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "No program was found to open \"" + c.path() + "\".");
    EXPECT_EQ(ui_.messages[0].owner, &p);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(closed, 0);

    // Once something opens it, the command closes the window as before.
    ui_.openable = true;
    c.choose(p);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ui_.messages.size(), 1u);
  }
}

// Tab reads the summary as it looks: "Details" at the left, then Close and
// its menu's arrow, then the log below them.
TEST_F(ProgressWindow, TabGoesThroughTheSummaryInTheOrderItIsSeen) {
  TfrmMain& w = Start();
  TfrmProgress& p = *progress_;
  p.SetMainWindow(&w);
  p.ShowForBatch({"/pics/a.jpg"}, 0);
  p.ShowSummary(TBatchSummary{}, 0);
  p.activateWindow();
  QApplication::setActiveWindow(&p);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  for (const bool details : {false, true}) {
    SCOPED_TRACE(details ? "log shown" : "log hidden");
    p.ShowDetails(details);
    p.lbDetails->setFocus(Qt::TabFocusReason);
    QList<QWidget*> walk;
    for (int i = 0; i < 6 && !walk.contains(QApplication::focusWidget()); ++i) {
      walk << QApplication::focusWidget();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QList<QWidget*> expected{p.lbDetails, p.btClose, p.btCloseArrow};
    if (details) expected << p.vstLog;
    EXPECT_EQ(walk, expected);
  }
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


// The window opens on Cancel; Enter on the flat "Details" acts on it as
// Space does, and does not reach Cancel.
TEST_F(ProgressWindow, StartsOnCancelAndEnterActsOnTheFocusedFlatButton) {
  TfrmMain& w = Start();
  TfrmProgress& p = *progress_;
  TFakeBatch batch;
  p.SetMainWindow(&w);
  p.SetBatchControl(&batch);
  p.ShowForBatch({"/pics/a.jpg", "/pics/b.jpg"}, 0);
  EXPECT_EQ(p.focusWidget(), p.btCancel);

  p.lbDetails->setFocus(Qt::TabFocusReason);
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Return}) {
    const bool before = p.DetailsShown();
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::sendEvent(p.lbDetails, &press);
    EXPECT_NE(p.DetailsShown(), before) << key;
  }
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(batch.holds, 0);
  p.SetBatchControl(nullptr);
}

// Counts the paint events that cover the whole of a widget.
class TWholePaints : public QObject {
 public:
  explicit TWholePaints(QWidget* w) : w_(w) { w->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == w_ && e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().contains(w_->rect()))
      ++count;
    return false;
  }

 private:
  QWidget* w_;
};

// A batch of 72 files: after each file the bar holds the value the caption
// shows, and it is drawn whole from it (no part of it keeps an older value:
// nothing lies over it, and steps narrower than its chunks are drawn too).
TEST_F(ProgressWindow, BarFollowsTheCaptionThroughA72FileBatch) {
  TfrmProgress& p = *progress_;
  QStringList files;
  for (int i = 0; i < 72; ++i) files << QString("/pics/p%1.jpg").arg(i);
  p.ShowForBatch(files, 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(p.lbStatus->geometry().intersects(p.pbProgress->geometry()));
  EXPECT_FALSE(p.lbEtr->geometry().intersects(p.pbProgress->geometry()));
  TWholePaints whole(p.pbProgress);
  TBitmap32 picture(8, 8);
  for (int i = 0; i < 72; ++i) {
    const int before = whole.count;
    p.ShowProgress(i, files[i], 72, picture);
    QCoreApplication::processEvents();
    const int percent = (i + 1) * 100 / 72;
    EXPECT_EQ(p.pbProgress->maximum(), 72);
    EXPECT_EQ(p.pbProgress->value(), i + 1);
    EXPECT_EQ(p.Percent(), percent);
    EXPECT_EQ(p.windowTitle(), QString("Processing Images - %1%").arg(percent));
    EXPECT_GT(whole.count, before) << "file " << i;
  }
}

// The controls follow the window: grown with the log shown, the buttons
// stay at its right edge, the bar spans it and "Details" stays left.
TEST_F(ProgressWindow, ControlsFollowTheWindow) {
  TfrmProgress& p = *progress_;
  p.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(p.btCancel->geometry().right(), p.width() - 15);
  EXPECT_EQ(p.pbProgress->geometry().right(), p.width() - 15);
  p.ShowDetails(true);
  p.resize(700, 520);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.btCancel->geometry().right(), 700 - 15);
  EXPECT_EQ(p.pbProgress->geometry().right(), 700 - 15);
  EXPECT_EQ(p.imArrows->x(), 16);
  EXPECT_EQ(p.lbDetails->x(), p.imArrows->geometry().right() + 1 + 4);
  p.ShowSummary(TBatchSummary{}, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.btCloseArrow->geometry().right(), 700 - 15);
  EXPECT_EQ(p.btCloseArrow->x(), p.btClose->geometry().right() + 1);
  // A summary of more lines than the running window had room for is shown
  // whole: the collapsed window grows to it.
  p.ShowDetails(false);
  TBatchSummary s;
  s.StatusText = "1 image processed in 00:00:01.\r\nThe batch was stopped before all images were processed."
                 "\r\nThere were errors, check details for more information.\r\nSpace saved: 1 KB (-50.00%)";
  p.ShowSummary(s, 1);
  QCoreApplication::processEvents();
  EXPECT_GE(p.lbStatus->height(), p.lbStatus->heightForWidth(p.lbStatus->width()));
  EXPECT_EQ(p.minimumSize(), p.maximumSize());
}

// The time column is as wide as its texts, at any font size, until the
// user sizes it.
TEST_F(ProgressWindow, TimeColumnShowsTheWholeTime) {
  TfrmProgress& p = *progress_;
  p.show();
  p.ShowDetails(true);
  QCoreApplication::processEvents();
  const QString time = p.LogModel->index(0, 0).data().toString();
  EXPECT_GT(p.vstLog->columnWidth(0), p.vstLog->fontMetrics().horizontalAdvance(time));
  QFont big = p.vstLog->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  p.vstLog->setFont(big);
  p.Log.LogInfo("one more");
  EXPECT_GT(p.vstLog->columnWidth(0), QFontMetrics(big).horizontalAdvance(time));
  p.vstLog->header()->resizeSection(0, 50);
  p.Log.LogInfo("and another");
  EXPECT_EQ(p.vstLog->columnWidth(0), 50);
}

void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
  QApplication::sendEvent(target, &release);
}

// "Details" is reached with Tab and pressed with Space; Escape asks during
// the batch and closes the finished summary.
TEST_F(ProgressWindow, DetailsAndEscapeByKeyboard) {
  TfrmMain& w = Start();
  int closed = 0;
  QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
  TfrmProgress& p = *progress_;
  TFakeBatch batch;
  p.SetMainWindow(&w);
  p.SetBatchControl(&batch);
  p.ShowForBatch({"/pics/a.jpg", "/pics/b.jpg"}, 0);
  EXPECT_TRUE(p.lbDetails->focusPolicy() & Qt::TabFocus);
  // The next tab stop after Cancel.
  QWidget* next = p.btCancel->nextInFocusChain();
  while (next != p.btCancel && (!next->isVisible() || !(next->focusPolicy() & Qt::TabFocus)))
    next = next->nextInFocusChain();
  EXPECT_EQ(next, p.lbDetails);

  Key(p.lbDetails, Qt::Key_Space);
  EXPECT_TRUE(p.DetailsShown());
  Key(p.lbDetails, Qt::Key_Space);
  EXPECT_FALSE(p.DetailsShown());

  ui_.answers = {mbNo};
  Key(p.lbDetails, Qt::Key_Escape);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"Do you really want to cancel the process?"}));
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(batch.releases, 1);

  batch.running = false;
  p.ShowSummary(TBatchSummary{}, 0);
  Key(p.btClose, Qt::Key_Escape);
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ui_.messages.size(), 1u);
  p.SetBatchControl(nullptr);
}

// The estimate follows the pictures by their size: nothing is said after
// the first picture, which carries the batch's start-up, and a figure comes
// once a few more have set the rate. Six pictures of 200 KB and four of
// 2000 KB at 100 KB a second after 3 s of start-up: counted in pictures the
// figure would be about 12 s for 84 s of work. The time the cancel question
// stays open is no time of the batch's.
TEST_F(ProgressWindow, EstimateBySizeOnceAFewPicturesSetTheRate) {
  constexpr double kSec = 1.0 / 86400.0;
  TfrmMain& w = Start();
  TfrmProgress& p = *progress_;
  TFakeBatch batch;
  p.SetMainWindow(&w);
  p.SetBatchControl(&batch);
  TDateTime now = 46000.0;
  p.Etr1.SetClock([&] { return now; });
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList files;
  QList<int> seconds;
  for (int i = 0; i < 10; ++i) {
    const int kb = i < 6 ? 200 : 2000;
    files << dir.filePath(QString("p%1.jpg").arg(i));
    QFile f(files.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(kb * 1024, 'x')), kb * 1024);
    seconds << kb / 100;
  }
  p.ShowForBatch(files, 0);
  p.Etr1.Start();
  EXPECT_EQ(p.lbEtr->text(), "Estimated remaining time: ???");
  TBitmap32 picture(8, 8);
  now += (3 + seconds[0]) * kSec;
  p.ShowProgress(0, files[0], 10, picture);
  EXPECT_EQ(p.lbEtr->text(), "Estimated remaining time: ???");
  for (int i = 1; i <= 3; ++i) {
    now += seconds[i] * kSec;
    p.ShowProgress(i, files[i], 10, picture);
    if (i < 3) {
      EXPECT_EQ(p.lbEtr->text(), "Estimated remaining time: ???") << i;
    }
  }
  // 78 s by the rate of the small pictures, with 84 s to go.
  EXPECT_NEAR(p.Etr1.EstimatedTimeRemaining() / kSec, 84, 84 * 0.1);
  EXPECT_EQ(p.lbEtr->text(), "Estimated remaining time: 2 minutes");

  // The question is open for two minutes and answered No.
  ui_.onMessage = [&](const TMessageBox&) { now += 120 * kSec; };
  ui_.answers = {mbNo};
  p.close();
  EXPECT_FALSE(p.Etr1.Paused());
  EXPECT_EQ(p.Etr1.EtrText(), "2 minutes");
  now += seconds[4] * kSec;
  p.ShowProgress(4, files[4], 10, picture);
  EXPECT_NEAR(p.Etr1.EstimatedTimeRemaining() / kSec, 82, 82 * 0.1);
  EXPECT_EQ(p.lbEtr->text(), "Estimated remaining time: 2 minutes");
  p.Etr1.Stop();
  p.SetBatchControl(nullptr);
}

}  // namespace
