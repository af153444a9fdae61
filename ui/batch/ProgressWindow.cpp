#include "ui/batch/ProgressWindow.h"

#include "support/SafeFormat.h"
#include "support/widgets/NameTable.h"
#include "ui/batch/AppTitle.h"
#include "ui/batch/BatchSummary.h"
#include "ui/batch/LogTreeModel.h"
#include "ui/batch/PreviewView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiServices.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

namespace {

constexpr int kClientWidth = 407;
constexpr int kClientHeight = 143;
constexpr int kLogTop = 144;
constexpr int kLogHeight = 145;

QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QPixmap Arrow(const QWidget* w, bool expanded) {
  return w->style()->standardIcon(expanded ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown).pixmap(13, 9);
}

}  // namespace

TfrmProgress::TfrmProgress(const QStringList& arguments, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmProgress"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Processing Images - 0%"));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(16, 10, 78, 54);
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

  imDone = new QLabel(this);
  imDone->setObjectName(QStringLiteral("imDone"));
  imDone->setGeometry(16, 26, 32, 32);
  imDone->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
  imDone->hide();
  imErrors = new QLabel(this);
  imErrors->setObjectName(QStringLiteral("imErrors"));
  imErrors->setGeometry(16, 26, 32, 32);
  imErrors->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  imErrors->hide();

  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setGeometry(100, 30, 293, 60);
  lbStatus->setWordWrap(true);
  lbStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbStatus->setTextFormat(Qt::PlainText);

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setGeometry(16, 72, 377, 17);
  pbProgress->setTextVisible(false);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);

  lbEtr = new QLabel(this);
  lbEtr->setObjectName(QStringLiteral("lbEtr"));
  lbEtr->move(17, 93);
  lbEtr->hide();

  lbDetails = new QLabel(QStringLiteral("Details"), this);
  lbDetails->setObjectName(QStringLiteral("lbDetails"));
  lbDetails->move(29, 117);
  lbDetails->setCursor(Qt::PointingHandCursor);
  imArrows = new QLabel(this);
  imArrows->setObjectName(QStringLiteral("imArrows"));
  imArrows->setGeometry(16, 120, 13, 9);
  imArrows->setCursor(Qt::PointingHandCursor);
  imArrows->setPixmap(Arrow(this, false));
  lbDetails->installEventFilter(this);
  imArrows->installEventFilter(this);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(72, 122, 217, 3);

  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btCancel->setGeometry(304, 112, 89, 25);
  btClose = new QPushButton(this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setGeometry(304, 112, 74, 25);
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
  btCloseArrow->setGeometry(377, 112, 16, 25);
  btCloseArrow->setArrowType(Qt::DownArrow);
  btCloseArrow->setPopupMode(QToolButton::InstantPopup);
  btCloseArrow->setMenu(puCloseBtn);
  btCloseArrow->hide();

  LogModel = new TLogTreeModel(Log, this);
  vstLog = new QTreeView(this);
  vstLog->setObjectName(QStringLiteral("vstLog"));
  vstLog->setGeometry(16, kLogTop, 377, kLogHeight);
  vstLog->setModel(LogModel);
  vstLog->setRootIsDecorated(false);
  vstLog->setUniformRowHeights(true);
  vstLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  vstLog->setAllColumnsShowFocus(true);
  vstLog->setFocusPolicy(Qt::NoFocus);
  vstLog->header()->setSectionsMovable(true);
  vstLog->header()->setStretchLastSection(true);
  vstLog->header()->setSortIndicator(0, Qt::DescendingOrder);
  vstLog->header()->setSortIndicatorShown(true);
  vstLog->setColumnWidth(0, 120);
  vstLog->hide();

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
  connect(mnuOpenDestination, &QAction::triggered, this, &TfrmProgress::mnuOpenDestinationClick);
  connect(mnuOpenLogFile, &QAction::triggered, this, &TfrmProgress::mnuOpenLogFileClick);

  // The collapsed window has the size of its design and cannot be resized.
  setFixedSize(kClientWidth, kClientHeight);
  normalWidth_ = kClientWidth;
  normalHeight_ = kClientHeight;

  Log.SetLogFileName(TLog::DefaultSessionLogFileName());
  Log.SetDateFormat(QStringLiteral("ddddd hh:nn:ss"));
  Log.SetFilter(NoDebugSeverities);
  Log.SetLogFileFilter(NoDebugSeverities);
  Log.LogSystemInfo();
  Log.LogCommandLine(false, arguments);

  Etr1.SetDisplayPeriod(3000);
  Etr1.SetPollPeriod(6000);
  Etr1.SetNoEtrDelay(8000);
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
  if ((watched == lbDetails || watched == imArrows) && event->type() == QEvent::MouseButtonRelease &&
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
  if (StartMinimized) showMinimized();
  else show();
  if (StartWithDetails) ShowDetails(true);
}

void TfrmProgress::ShowProgress(int index, const QString& fileName, int count, const TBitmap32& picture) {
  imPreview->Assign(picture);
  lbStatus->setText(SafeWideFormat(T(QStringLiteral("Processing %s...")), {FileNamePart(fileName)}));
  pbProgress->setMaximum(count);
  pbProgress->setValue(index + 1);
  const int max = pbProgress->maximum();
  SetPercentCaption(max > 0 ? int(std::floor(double(pbProgress->value()) / max * 100.0)) : 0);
  emit ProgressShown(index);
}

void TfrmProgress::ShowSummary(const TBatchSummary& summary, int errorCount) {
  SetPercentCaption(100);
  Panel1->hide();
  (errorCount != 0 ? imErrors : imDone)->show();
  const int left = imDone->x() + imDone->width() + 12;
  const int right = lbStatus->x() + lbStatus->width();
  lbStatus->setGeometry(left, lbStatus->y(), right - left, lbStatus->height());
  lbStatus->setText(summary.StatusText);
  pbProgress->hide();
  lbEtr->hide();
  btClose->setText(T(QStringLiteral("Close")));
  btCancel->hide();
  btClose->show();
  btCloseArrow->show();
  btClose->setFocus();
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

void TfrmProgress::ShowDetails(bool show) {
  detailsShown_ = show;
  toggling_ = true;
  if (show) {
    imArrows->setPixmap(Arrow(this, true));
    const int h = height() + vstLog->height() + 12;
    setMinimumSize(normalWidth_, h);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(width(), h);
    vstLog->show();
  } else {
    vstLog->hide();
    vstLog->setGeometry(16, kLogTop, normalWidth_ - 30, kLogHeight);
    imArrows->setPixmap(Arrow(this, false));
    setFixedSize(normalWidth_, normalHeight_);
  }
  vstLog->setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
  PlaceControls();
  toggling_ = false;
}

void TfrmProgress::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

void TfrmProgress::PlaceControls() {
  // The log follows the window's size while it is shown.
  if (detailsShown_) vstLog->setGeometry(16, kLogTop, width() - 30, height() - kLogTop - 11);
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
  if (yes) {
    Log.LogInfo(T(QStringLiteral("Operation cancelled by user")));
    Etr1.Stop();
    control_->Terminate();
    event->accept();
    CloseMainWindow();
  } else {
    control_->Release();
    event->ignore();
  }
}

void TfrmProgress::CloseMainWindow() {
  if (main_) main_->close();
}

void TfrmProgress::mnuOpenDestinationClick() {
  if (!ExplorerFolder.isEmpty() && main_) main_->Ui().OpenLocalPath(ExplorerFolder);
  close();
}

void TfrmProgress::mnuOpenLogFileClick() {
  Log.SaveToFile(Log.LogFileName());
  if (main_) main_->Ui().OpenLocalPath(Log.LogFileName());
  close();
}
