#include "ui/batch/ProgressWindow.h"

#include "support/SafeFormat.h"
#include "support/widgets/NameTable.h"
#include "ui/batch/AppTitle.h"
#include "ui/batch/BatchSummary.h"
#include "ui/batch/LogTreeModel.h"
#include "ui/batch/PreviewView.h"
#include "ui/main/ButtonEnterKey.h"
#include "ui/main/Icons.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiServices.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The window's design size: the collapsed window is never smaller.
constexpr int kClientWidth = 407;
constexpr int kClientHeight = 143;
// The log's design height, added below the collapsed window.
constexpr int kLogHeight = 145;
// The estimate follows the pictures: it is polled with every file's
// progress rather than after a fixed delay. The first picture carries the
// batch's start-up, and pictures finish in bursts when several are worked on
// at once: a figure is given once a few more pictures and seconds of steady
// work have set the rate.
constexpr int kNoEtrDelayMs = 0;
constexpr int kSettleSteps = 3;
constexpr int kSettleMs = 2000;
// What a file costs whatever its size (opening, writing, logging), counted
// as so many bytes of picture.
constexpr double kFileOverheadBytes = 16 * 1024;

// The work done once the first k files of the list are done, k = 0 .. n:
// a picture's work grows with its size, so a large one weighs more.
std::vector<double> WorkDoneBySize(const QStringList& files) {
  std::vector<double> done;
  done.reserve(size_t(files.size()) + 1);
  double sum = 0;
  done.push_back(sum);
  for (const QString& file : files) {
    const QFileInfo info(file);
    sum += double(std::max<qint64>(info.size(), 0)) + kFileOverheadBytes;
    done.push_back(sum);
  }
  return done;
}

QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Down to show the log, up to hide it.
QPixmap Arrow(const QWidget* w, bool expanded) {
  return AppIconPixmap(expanded ? TAppIcon::Collapse : TAppIcon::Expand, w, QSize(12, 12));
}

// A 32 x 32 picture of the summary, with the room to the status text in
// its own width, so the text starts 12 pixels right of the picture.
QLabel* MakeSummaryIcon(QWidget* parent, const char* name, const QIcon& icon) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setPixmap(icon.pixmap(32, 32));
  l->setFixedSize(32 + 6, 32);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->hide();
  return l;
}

// Keeps a control's room in the layout while it is hidden, so showing or
// hiding it moves nothing else.
void KeepRoomWhenHidden(QWidget* w) {
  QSizePolicy p = w->sizePolicy();
  p.setRetainSizeWhenHidden(true);
  w->setSizePolicy(p);
}

// The time column shortens its text from the left: the time of day, at its
// end, stays in view when the column is narrow.
class TTimeFirstDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideLeft;
  }
};

}  // namespace

TfrmProgress::TfrmProgress(const QStringList& arguments, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmProgress"));
  // The buttons as given: without CustomizeWindowHint every button is
  // added, and a maximise button on a window of fixed size does nothing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Processing Images - 0%"));
  TButtonEnterKey::Install();

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedSize(78, 54);
  Panel1->setFrameShape(QFrame::Box);
  Panel1->setAutoFillBackground(true);
  {
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(p);
  }
  imPreview = new TPreviewView(Panel1);
  imPreview->setObjectName(QStringLiteral("imPreview"));
  imPreview->setGeometry(1, 1, 76, 52);

  imDone = MakeSummaryIcon(this, "imDone", style()->standardIcon(QStyle::SP_DialogApplyButton));
  imErrors = MakeSummaryIcon(this, "imErrors", style()->standardIcon(QStyle::SP_MessageBoxCritical));
  imStopped = MakeSummaryIcon(this, "imStopped",
                              QIcon::fromTheme(QStringLiteral("process-stop"),
                                               style()->standardIcon(QStyle::SP_BrowserStop)));

  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setWordWrap(true);
  lbStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbStatus->setTextFormat(Qt::PlainText);
  lbStatus->setMinimumHeight(54);
  {
    // Its width comes from the window, its height from its wrapped text.
    QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    lbStatus->setSizePolicy(p);
  }

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setFixedHeight(17);
  pbProgress->setTextVisible(false);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  KeepRoomWhenHidden(pbProgress);

  lbEtr = new QLabel(this);
  lbEtr->setObjectName(QStringLiteral("lbEtr"));
  lbEtr->hide();
  KeepRoomWhenHidden(lbEtr);

  imArrows = new QLabel(this);
  imArrows->setObjectName(QStringLiteral("imArrows"));
  imArrows->setFixedSize(12, 12);
  imArrows->setCursor(Qt::PointingHandCursor);
  imArrows->setPixmap(Arrow(this, false));
  imArrows->installEventFilter(this);
  // A button, so Tab reaches it and Space or Enter shows the log.
  lbDetails = new QToolButton(this);
  lbDetails->setObjectName(QStringLiteral("lbDetails"));
  lbDetails->setText(QStringLiteral("Details"));
  lbDetails->setToolButtonStyle(Qt::ToolButtonTextOnly);
  lbDetails->setAutoRaise(true);
  lbDetails->setFocusPolicy(Qt::StrongFocus);
  lbDetails->setCursor(Qt::PointingHandCursor);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btCancel->setMinimumSize(89, 25);
  btClose = new QPushButton(this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setMinimumSize(74, 25);
  btClose->hide();
  // Enter presses the focused button, as Space does: Cancel during the
  // batch, Close (which has the focus) after it.
  btCancel->setAutoDefault(true);
  btClose->setAutoDefault(true);
  puCloseBtn = new QMenu(this);
  puCloseBtn->setObjectName(QStringLiteral("puCloseBtn"));
  mnuOpenDestination = puCloseBtn->addAction(QStringLiteral("Open destination folder"));
  mnuOpenDestination->setObjectName(QStringLiteral("mnuOpenDestination"));
  puCloseBtn->addSeparator();
  mnuOpenLogFile = puCloseBtn->addAction(QStringLiteral("Open log file"));
  mnuOpenLogFile->setObjectName(QStringLiteral("mnuOpenLogFile"));
  btCloseArrow = new QToolButton(this);
  btCloseArrow->setObjectName(QStringLiteral("btCloseArrow"));
  btCloseArrow->setMinimumSize(16, 25);
  btCloseArrow->setArrowType(Qt::DownArrow);
  btCloseArrow->setPopupMode(QToolButton::InstantPopup);
  btCloseArrow->setMenu(puCloseBtn);
  btCloseArrow->hide();

  LogModel = new TLogTreeModel(Log, this);
  vstLog = new QTreeView(this);
  vstLog->setObjectName(QStringLiteral("vstLog"));
  vstLog->setModel(LogModel);
  vstLog->setItemDelegateForColumn(0, new TTimeFirstDelegate(vstLog));
  vstLog->setRootIsDecorated(false);
  vstLog->setUniformRowHeights(true);
  vstLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  vstLog->setAllColumnsShowFocus(true);
  vstLog->setFocusPolicy(Qt::NoFocus);
  vstLog->setMinimumHeight(0);
  vstLog->header()->setSectionsMovable(true);
  vstLog->header()->setStretchLastSection(true);
  vstLog->header()->setSortIndicator(0, Qt::DescendingOrder);
  vstLog->header()->setSortIndicatorShown(true);
  vstLog->setColumnWidth(0, 120);
  vstLog->hide();
  connect(vstLog->header(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section == 0 && !fittingTimeColumn_) timeColumnSizedByUser_ = true;
  });
  connect(LogModel, &QAbstractItemModel::rowsInserted, this, [this] { FitTimeColumn(); });

  // ---- layout ----
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(Panel1, 0, Qt::AlignTop);
  for (QLabel* icon : {imDone, imErrors, imStopped}) top->addWidget(icon, 0, Qt::AlignVCenter);
  top->addWidget(lbStatus, 1);

  auto* closeButtons = new QHBoxLayout;
  closeButtons->setSpacing(0);
  closeButtons->addWidget(btClose);
  closeButtons->addWidget(btCloseArrow);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(4);
  bottom->addWidget(imArrows, 0, Qt::AlignVCenter);
  bottom->addWidget(lbDetails, 0, Qt::AlignVCenter);
  bottom->addSpacing(8);
  bottom->addWidget(Bevel1, 1, Qt::AlignVCenter);
  bottom->addSpacing(12);
  bottom->addWidget(btCancel);
  bottom->addLayout(closeButtons);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 10, 14, 6);
  root->setSpacing(4);
  root->addLayout(top);
  root->addSpacing(4);
  root->addWidget(pbProgress);
  root->addWidget(lbEtr);
  root->addLayout(bottom);
  root->addWidget(vstLog, 1);

  // Tab reads the window as it looks: "Details" at the left, then the
  // button at the right (Cancel, or Close and its menu's arrow), then the
  // log below them.
  setTabOrder(lbDetails, btCancel);
  setTabOrder(btCancel, btClose);
  setTabOrder(btClose, btCloseArrow);
  setTabOrder(btCloseArrow, vstLog);

  // The names language packs know the controls by.
  auto* packNames = new TNameTable(QStringLiteral("frmProgress"), this);
  const std::pair<QObject*, const char*> names[] = {
      {Panel1, "Panel1"}, {imPreview, "imPreview"}, {imDone, "imDone"}, {imErrors, "imErrors"},
      {lbStatus, "lbStatus"}, {pbProgress, "pbProgress"}, {lbEtr, "lbEtr"}, {lbDetails, "lbDetails"},
      {imArrows, "imArrows"}, {Bevel1, "Bevel1"}, {btCancel, "btCancel"}, {btClose, "btClose"},
      {btCloseArrow, "btCloseArrow"}, {puCloseBtn, "puCloseBtn"}, {mnuOpenDestination, "mnuOpenDestination"},
      {mnuOpenLogFile, "mnuOpenLogFile"}, {vstLog, "vstLog"}};
  for (const auto& [object, name] : names) packNames->Add(QString::fromLatin1(name), object);

  connect(btCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(btClose, &QPushButton::clicked, this, &QWidget::close);
  connect(lbDetails, &QToolButton::clicked, this, &TfrmProgress::lbDetailsClick);
  connect(mnuOpenDestination, &QAction::triggered, this, &TfrmProgress::mnuOpenDestinationClick);
  connect(mnuOpenLogFile, &QAction::triggered, this, &TfrmProgress::mnuOpenLogFileClick);

  // The collapsed window has its design size (or what its texts need) and
  // cannot be resized.
  FixCollapsedSize();

  Log.SetLogFileName(TLog::DefaultSessionLogFileName());
  Log.SetDateFormat(QStringLiteral("ddddd hh:nn:ss"));
  Log.SetFilter(NoDebugSeverities);
  Log.SetLogFileFilter(NoDebugSeverities);
  Log.LogSystemInfo();
  Log.LogCommandLine(false, arguments);

  Etr1.SetDisplayPeriod(3000);
  Etr1.SetPollPeriod(6000);
  Etr1.SetNoEtrDelay(kNoEtrDelayMs);
  Etr1.SetSettling(kSettleSteps, kSettleMs);
  Etr1.SetRatePerSecond(4);
  Etr1.SetOnPoll([this](TEtr*, int& position) { Etr1Poll(position); });
  connect(&Etr1, &TEtr::Display, this, &TfrmProgress::Etr1Display);
}

TfrmProgress::~TfrmProgress() {
  Etr1.Stop();
  // The view and its model read the log: they go before it.
  delete vstLog;
  vstLog = nullptr;
  delete LogModel;
  LogModel = nullptr;
  Log.Close();
}

QString TfrmProgress::T(const QString& text) const { return main_ ? main_->T(text) : text; }

void TfrmProgress::SetColumnTexts(const QString& time, const QString& description) {
  LogModel->SetColumnTexts(time, description);
}

bool TfrmProgress::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imArrows && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    lbDetailsClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmProgress::SetPercentCaption(int percent) {
  percent_ = percent;
  setWindowTitle(SafeWideFormat(T(QStringLiteral("Processing Images - %d%%")), {percent}));
  SetApplicationTitle(SafeWideFormat(QStringLiteral("%d%% - %s"), {percent, kAppTitle}));
}

int TfrmProgress::Percent() const { return percent_; }

void TfrmProgress::ShowForBatch(const QStringList& fileList, int currentIndex) {
  Etr1.SetUnitWords(T(QStringLiteral("hours")), T(QStringLiteral("hour")), T(QStringLiteral("minutes")),
                    T(QStringLiteral("minute")), T(QStringLiteral("seconds")), T(QStringLiteral("second")));
  if (main_) main_->hide();
  pbProgress->setRange(0, int(fileList.size()));
  pbProgress->setValue(0);
  const int max = pbProgress->maximum();
  SetPercentCaption(max > 0 ? int(std::lround(double(pbProgress->value()) / max * 100.0)) : 0);
  if (currentIndex >= 0 && currentIndex < fileList.size())
    lbStatus->setText(SafeWideFormat(T(QStringLiteral("Processing %s...")), {FileNamePart(fileList[currentIndex])}));
  Etr1.SetMin(pbProgress->minimum());
  Etr1.SetMax(pbProgress->maximum());
  Etr1.SetWorkDone(WorkDoneBySize(fileList));
  // The window opens on the answer asked for while it runs.
  btCancel->setFocus(Qt::OtherFocusReason);
  if (StartMinimized) showMinimized();
  else show();
  if (StartWithDetails) ShowDetails(true);
}

void TfrmProgress::ShowProgress(int index, const QString& fileName, int count, const TBitmap32& picture) {
  imPreview->Assign(picture);
  lbStatus->setText(SafeWideFormat(T(QStringLiteral("Processing %s...")), {FileNamePart(fileName)}));
  pbProgress->setMaximum(count);
  pbProgress->setValue(index + 1);
  // The bar skips repainting steps narrower than its chunks, and a partial
  // repaint can leave part of it at an older value: it is drawn whole from
  // the value the caption shows.
  pbProgress->update();
  const int max = pbProgress->maximum();
  SetPercentCaption(max > 0 ? int(std::floor(double(pbProgress->value()) / max * 100.0)) : 0);
  if (Etr1.Started()) {
    // Every picture done sharpens the estimate at once.
    Etr1.PollTimerTick();
    Etr1Display();
  }
  emit ProgressShown(index);
}

void TfrmProgress::ShowSummary(const TBatchSummary& summary, int errorCount) {
  if (summary.Stopped) {
    // Nothing is processed any more, and the batch did not get to 100 %:
    // the caption says that it stopped, and how far it got.
    SetPercentCaption(percent_);
    setWindowTitle(SafeWideFormat(T(QStringLiteral("Processing stopped at %d%%")), {percent_}));
  } else {
    SetPercentCaption(100);
  }
  Panel1->hide();
  (summary.Stopped ? imStopped : errorCount != 0 ? imErrors : imDone)->show();
  lbStatus->setText(summary.StatusText);
  pbProgress->hide();
  lbEtr->hide();
  btClose->setText(T(QStringLiteral("Close")));
  btCancel->hide();
  btClose->show();
  btCloseArrow->show();
  btClose->setFocus();
  // A longer summary may need more room than the running batch did.
  if (!detailsShown_) FixCollapsedSize();
}

bool TfrmProgress::BatchEnded() const { return pbProgress->isHidden(); }

void TfrmProgress::Etr1Poll(int& position) { position = pbProgress->value(); }

void TfrmProgress::Etr1Display() {
  lbEtr->show();
  const QString remaining = Etr1.EtrText();
  lbEtr->setText(SafeWideFormat(T(QStringLiteral("Estimated remaining time: %s")),
                                {remaining.isEmpty() ? QStringLiteral("???") : remaining}));
  lbEtr->adjustSize();
}

QSize TfrmProgress::CollapsedSize() const {
  // What the controls need without the log (it is hidden here), the status
  // text wrapped at the window's width. The layouts may not have seen the
  // status text's change yet: activating them clears what they cached.
  layout()->invalidate();
  layout()->activate();
  QSize need = layout()->totalMinimumSize();
  const int w = std::max({isVisible() ? width() : 0, normalWidth_, need.width()});
  if (layout()->hasHeightForWidth()) need.setHeight(std::max(need.height(), layout()->totalHeightForWidth(w)));
  return need.expandedTo(QSize(kClientWidth, kClientHeight));
}

void TfrmProgress::FixCollapsedSize() {
  const QSize s = CollapsedSize().expandedTo(QSize(normalWidth_, 0));
  normalWidth_ = s.width();
  normalHeight_ = s.height();
  setFixedSize(s);
}

void TfrmProgress::ShowDetails(bool show) {
  detailsShown_ = show;
  toggling_ = true;
  if (show) {
    imArrows->setPixmap(Arrow(this, true));
    const int h = normalHeight_ + kLogHeight + 12;
    vstLog->show();
    setMinimumSize(normalWidth_, h);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(std::max(width(), normalWidth_), h);
    FitTimeColumn();
  } else {
    vstLog->hide();
    imArrows->setPixmap(Arrow(this, false));
    setFixedSize(normalWidth_, normalHeight_);
  }
  vstLog->setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
  toggling_ = false;
}

void TfrmProgress::FitTimeColumn() {
  if (!detailsShown_ || timeColumnSizedByUser_) return;
  fittingTimeColumn_ = true;
  vstLog->resizeColumnToContents(0);
  fittingTimeColumn_ = false;
}

void TfrmProgress::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (event->key() == Qt::Key_Escape && plain) {
    // Escape answers as the visible button would: Close after the batch,
    // Cancel (which asks first) while it runs.
    if (BatchEnded()) close();
    else if (btCancel->isVisible() && btCancel->isEnabled()) btCancel->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
  if (questionOpen_) {
    event->ignore();
    return;
  }
  if (BatchEnded() || !control_ || !control_->BatchRunning()) {
    event->accept();
    CloseMainWindow();
    return;
  }
  questionOpen_ = true;
  control_->Hold();
  // The user's time with the question is none of the batch's.
  Etr1.Pause();
  TMessageBox box;
  box.owner = this;
  box.title = kAppTitle;
  box.text = T(QStringLiteral("Do you really want to cancel the process?"));
  box.icon = TMsgIcon::Question;
  box.buttons = mbYes | mbNo;
  const bool yes = main_ && main_->Ui().ShowMessage(box) == mbYes;
  questionOpen_ = false;

  if (!control_->EndQuestion()) {
    // The batch ran to its end while the user was asked: its summary is
    // shown; Yes still closes the window.
    if (yes) {
      event->accept();
      CloseMainWindow();
    } else {
      event->ignore();
    }
    return;
  }
  event->ignore();
  if (yes) {
    // The window stays: the summary of what was done follows as soon as
    // the worker has stopped, and Close then ends the program.
    Log.LogInfo(T(QStringLiteral("Operation cancelled by user")));
    btCancel->setEnabled(false);
    control_->Terminate();
  } else {
    Etr1.Resume();
    control_->Release();
  }
}

void TfrmProgress::CloseMainWindow() {
  if (main_) main_->close();
}

bool TfrmProgress::OpenOrTell(const QString& path) {
  if (!main_ || main_->Ui().OpenLocalPath(path)) return true;
  // Nothing on this desktop opens it: the user learns where it is and can
  // open it later; the summary stays, so the other command can be chosen.
  TellNothingOpens(main_->Ui(), this, path, T(QStringLiteral("No program was found to open \"%s\".")));
  return false;
}

void TfrmProgress::mnuOpenDestinationClick() {
  if (!ExplorerFolder.isEmpty() && !OpenOrTell(ExplorerFolder)) return;
  close();
}

void TfrmProgress::mnuOpenLogFileClick() {
  Log.SaveToFile(Log.LogFileName());
  if (!OpenOrTell(Log.LogFileName())) return;
  close();
}
