#pragma once
// TfrmProgress: the window that follows a batch.
//
// While a batch runs it is the only visible window of the program: the file
// being processed, a bar, the percentage in its caption, a preview of the
// picture just loaded, an estimate of the remaining time and, on request,
// the event log. It owns the program's event log `Log` and the estimator
// `Etr1` for the whole run (every part of the program logs into Log). When
// the batch has ended it shows the summary and a Close button with two
// commands: open the destination folder, open the log file. Each closes the
// window; when the desktop has no application to open the folder or file,
// a box names its path instead and the summary stays.
//
// Closing it ends the program. While the batch runs, closing (the Cancel
// button, Escape, the close box) first holds the worker and asks whether to
// cancel: Yes logs "Operation cancelled by user" and stops the worker, and
// the summary of what was done follows, marked as stopped; No lets it go
// on. The worker may end while the question is open (it was past its last
// check point): its summary is then shown when the question has been
// answered, and nothing is asked of the ended worker. Escape on the
// finished summary closes the window.
//
// The controls sit in layouts that follow the window: the collapsed window
// has a fixed size (at least its design size, more when its texts need it),
// the window with the log shown can be resized and the log takes the room.
// "Details" is a focusable button, so the log can be shown by keyboard
// (Space or Enter). The window opens with the focus on Cancel; Tab goes
// from left to right and down: "Details", Cancel (or Close and its menu's
// arrow), the log.
//
// UI thread only.
#include "support/Etr.h"
#include "support/Logger.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeView;
class TBitmap32;
class TLogTreeModel;
class TPreviewView;
class TfrmMain;
struct TBatchSummary;

// What the progress window asks of the batch it follows while the cancel
// question is open.
class TBatchControl {
 public:
  virtual ~TBatchControl() = default;
  // A batch was started and its end has not been shown yet.
  virtual bool BatchRunning() const = 0;
  // The question opens: the worker pauses at its next check point.
  virtual void Hold() = 0;
  // The question has been answered. False when the batch ended while it
  // was open: its summary has now been shown and there is nothing left to
  // cancel or resume. True: Terminate or Release follows.
  virtual bool EndQuestion() = 0;
  // Yes: the held worker stops before its next step; the summary of what
  // was done follows once it has ended, marked as stopped.
  virtual void Terminate() = 0;
  // No: the worker goes on where it was held.
  virtual void Release() = 0;
};

class TfrmProgress : public QWidget {
  Q_OBJECT
 public:
  // `arguments`: the program's arguments, its own path first, as the log
  // lists them at its head.
  explicit TfrmProgress(const QStringList& arguments = QCoreApplication::arguments(), QWidget* parent = nullptr);
  // Closes the log: the session log is written.
  ~TfrmProgress() override;

  // The main window: its text store, its message boxes, and closing it ends
  // the program. Not owned.
  void SetMainWindow(TfrmMain* main) { main_ = main; }
  void SetBatchControl(TBatchControl* control) { control_ = control; }

  TLog Log;
  TEtr Etr1;

  // Set from the options "minimized" and "details" before the batch starts.
  bool StartMinimized = false;
  bool StartWithDetails = false;
  // The folder "Open destination folder" shows; empty until the summary.
  QString ExplorerFolder;

  // ---- the batch ------------------------------------------------------------
  // The batch starts: the window shows itself with the first file and hides
  // the main window.
  void ShowForBatch(const QStringList& fileList, int currentIndex);
  // One file has been loaded (index 0-based, count of the list); `picture`
  // is the source as loaded and turned upright.
  void ShowProgress(int index, const QString& fileName, int count, const TBitmap32& picture);
  // The end of the batch: icon (stopped, errors or done), status, Close
  // button.
  void ShowSummary(const TBatchSummary& summary, int errorCount);
  // The batch has ended (its summary is shown).
  bool BatchEnded() const;
  // The caption's percentage now.
  int Percent() const;

  void ShowDetails(bool show);
  bool DetailsShown() const { return detailsShown_; }

  // ---- commands after the summary --------------------------------------------
  void mnuOpenDestinationClick();
  void mnuOpenLogFileClick();
  void lbDetailsClick() { ShowDetails(!detailsShown_); }

  // ---- controls ----------------------------------------------------------------
  QFrame* Panel1;
  TPreviewView* imPreview;
  QLabel* imDone;
  QLabel* imErrors;
  QLabel* imStopped;
  QLabel* lbStatus;
  QProgressBar* pbProgress;
  QLabel* lbEtr;
  QToolButton* lbDetails;
  QLabel* imArrows;
  QFrame* Bevel1;
  QPushButton* btCancel;
  QPushButton* btClose;
  QToolButton* btCloseArrow;
  QMenu* puCloseBtn;
  QAction* mnuOpenDestination;
  QAction* mnuOpenLogFile;
  QTreeView* vstLog;
  TLogTreeModel* LogModel;

  // The column captions (the main window translates them).
  void SetColumnTexts(const QString& time, const QString& description);

 signals:
  // A file's progress has been shown (tests and the program follow it).
  void ProgressShown(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Etr1Poll(int& position);
  void Etr1Display();
  QString T(const QString& text) const;
  void SetPercentCaption(int percent);
  // The collapsed size: the design size, or what the texts need.
  QSize CollapsedSize() const;
  void FixCollapsedSize();
  // The time column as wide as its texts, unless the user sized it.
  void FitTimeColumn();
  void CloseMainWindow();
  // Opens a file or folder with the desktop's application for it; when
  // there is none, says so, naming the path, and returns false.
  bool OpenOrTell(const QString& path);

  TfrmMain* main_ = nullptr;
  TBatchControl* control_ = nullptr;
  bool toggling_ = false;
  bool detailsShown_ = false;
  bool questionOpen_ = false;
  bool timeColumnSizedByUser_ = false;
  bool fittingTimeColumn_ = false;
  int normalWidth_ = 407;
  int normalHeight_ = 143;
  int percent_ = 0;
};
