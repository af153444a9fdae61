// The main window: its controls, their layout and wiring, and the texts the
// code composes.
#include "ui/main/MainWindow.h"

#include "core/settings/ProgramSettings.h"
#include "support/LangList.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/widgets/NameTable.h"
#include "support/fileutils/system_utils.h"
#include "ui/main/BalloonHint.h"
#include "ui/main/Banner.h"
#include "ui/main/ButtonEnterKey.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/Icons.h"
#include "ui/main/MainTexts.h"
#include "ui/main/SpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A drop-down box that tells when its list opens and closes.
class TNotifyComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;
  std::function<void()> onCloseUp;
  // Told once the list is open, so what it shows next to the list (the
  // policies' descriptions) can be placed beside it and not under it.
  void showPopup() override {
    QComboBox::showPopup();
    open_ = true;
    if (onDropDown) onDropDown();
  }
  // Also called when the box itself is hidden (the window closing): only a
  // list that was open closes up.
  void hidePopup() override {
    QComboBox::hidePopup();
    const bool wasOpen = open_;
    open_ = false;
    if (wasOpen && onCloseUp) onCloseUp();
  }

 private:
  bool open_ = false;
};

// A control that keeps its room while hidden: showing it (the quality for
// JPEG, the pad colour for its policy) moves nothing and widens nothing.
void KeepRoomWhenHidden(QWidget* w) {
  QSizePolicy p = w->sizePolicy();
  p.setRetainSizeWhenHidden(true);
  w->setSizePolicy(p);
}

QComboBox* MakeEditableBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
  return box;
}

// "&Other..." as an item text: a combo box shows no mnemonics.
QString WithoutAccelerator(QString text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'&') text.remove(i, 1);  // "&&" keeps one '&'
  return text;
}

// Drops what a layout and every layout inside it measured. Invalidating a
// layout reaches the layouts around it, not those inside it; a hidden page's
// inner rows would keep widths measured for other texts.
void ForgetMeasures(QLayout* layout) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayoutItem* item = layout->itemAt(i)) {
      if (QLayout* inner = item->layout()) ForgetMeasures(inner);
      else item->invalidate();
    }
  layout->invalidate();
}

}  // namespace

TfrmMain::TfrmMain(const QStringList& args, QWidget* parent)
    : QWidget(parent),
      ts_(new TTextStorage(QStringLiteral("Ts"), this, MainTsTexts())),
      tsHint_(new TTextStorage(QStringLiteral("TsHint"), this, MainTsHintTexts())),
      tsLinks_(new TTextStorage(QStringLiteral("TsLinks"), this, MainTsLinksTexts())),
      balloon_(new TBalloonHint(this)),
      ownUi_(std::make_unique<TQtUiServices>()),
      ui_(ownUi_.get()),
      cmdLine_(args) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(kAppTitle);
  TButtonEnterKey::Install();
  LngLanguage = new TLangList(QStringLiteral("LngLanguage"), this);
  // The window takes the size its contents need: minimise and close, no
  // maximise (without CustomizeWindowHint every button would be added).
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  ConnectOptionSync();
  ConnectHandlers();
  SetUpLanguages();
  images_.SetNotFoundHandler([this](const QString& text) { ShowNotFound(text); });
  images_.SetUnreadableFolderHandler([this](const QString& folder, const QString& reason) {
    if (log_) log_->LogWarning(SafeWideFormat(T(QStringLiteral("Unable to read \"%s\": %s")), {folder, reason}));
  });
  images_.SetListProblemHandler([this](const QString& list, TImageList::TListProblem problem, int line,
                                       qint64 count) {
    ShowListProblem(list, problem, line, count);
  });
  recreateFolderStruct_ = [] { return ReadProgramFlag(psRecreateFolderStruct); };
  replacementColor_ = [] { return ReadProgramColor(psReplacementColor); };
  RefreshComposedTexts();
  // The options start as the controls were built; the saved defaults come
  // at the first activation.
  TakeAllOptions();
}

TfrmMain::~TfrmMain() {
  // The drop-down calls back into the window; the window goes first.
  auto* policy = static_cast<TNotifyComboBox*>(cbResizeMode);
  policy->onDropDown = nullptr;
  policy->onCloseUp = nullptr;
  // A shown window closes as its base class is destroyed, and the control
  // with the focus then reports its last edit (an editable box its
  // "activated"): nothing of this window may hear of it any more.
  for (QObject* control : findChildren<QObject*>()) QObject::disconnect(control, nullptr, this, nullptr);
}

QString TfrmMain::T(const QString& text) const {
  // A text the store does not hold can never be translated: a typo here
  // shows in every debug run.
  Q_ASSERT_X(ts_->DesignItems().contains(text, Qt::CaseInsensitive), "TfrmMain::T", qPrintable(text));
  return ts_->GetText(text);
}

void TfrmMain::BuildControls() {
  // The banner: its picture on top, the tiled background below; a click
  // on any of the three opens the maker's web site.
  pnlBanner = new QLabel(this);
  pnlBanner->setObjectName(QStringLiteral("pnlBanner"));
  pnlBanner->setFixedWidth(kBannerWidth);
  pnlBanner->setCursor(Qt::PointingHandCursor);
  const qreal ratio = devicePixelRatioF();
  imBanner = new QLabel(pnlBanner);
  imBanner->setPixmap(BannerPicture(ratio));
  imBanner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Folded option pages make the window shorter than the picture: it is
  // cut, and never holds the window open.
  imBanner->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  imBanner->setMaximumHeight(kBannerHeight);
  imBanner->setCursor(Qt::PointingHandCursor);
  imBannerBg = new QLabel(pnlBanner);
  imBannerBg->setAutoFillBackground(true);
  {
    QPalette p = imBannerBg->palette();
    p.setBrush(QPalette::Window, QBrush(BannerTile(ratio)));
    imBannerBg->setPalette(p);
  }
  imBannerBg->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  // An empty label's own width is a few pixels: the tiles fill the banner's.
  imBannerBg->setFixedWidth(kBannerWidth);
  imBannerBg->setCursor(Qt::PointingHandCursor);
  {
    auto* v = new QVBoxLayout(pnlBanner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(imBanner, kBannerHeight);
    v->addWidget(imBannerBg, 1);
  }

  // ---- options ----
  gbOptions = new QGroupBox(this);
  lbProfile = new QLabel(QStringLiteral("Profile:"), gbOptions);
  cbProfile = MakeEditableBox(gbOptions);
  cbProfile->setMinimumWidth(221);
  btSaveProfile = new QToolButton(gbOptions);
  btSaveProfile->setText(QStringLiteral("Save"));
  btSaveProfile->setToolTip(QStringLiteral("Save Profile"));
  btSaveProfile->setIcon(AppIcon(TAppIcon::Save, this));
  btSaveProfile->setAutoRaise(true);
  btDeleteProfile = new QToolButton(gbOptions);
  btDeleteProfile->setText(QStringLiteral("Delete"));
  btDeleteProfile->setToolTip(QStringLiteral("Delete Profile"));
  btDeleteProfile->setIcon(AppIcon(TAppIcon::Delete, this));
  btDeleteProfile->setAutoRaise(true);
  SetProfileButtons(false);

  lbResolution = new QLabel(QStringLiteral("Resolution:"), gbOptions);
  // Digits only as typed; text set by code is not limited, as a profile or
  // the command line may set any text (the OK checks judge it).
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this);
  edWidth = new QLineEdit(gbOptions);
  edWidth->setValidator(digits);
  edWidth->setFixedWidth(46);
  Label3 = new QLabel(QStringLiteral("x"), gbOptions);
  edHeight = new QLineEdit(gbOptions);
  edHeight->setValidator(digits);
  edHeight->setFixedWidth(46);
  cbResUnit = new QComboBox(gbOptions);
  cbResUnit->addItems(OptionItems(opResUnit));
  cbResUnit->setToolTip(QStringLiteral("Select between px (pixel) or % (percentage)"));
  imArrows = new QLabel(gbOptions);
  imArrows->setCursor(Qt::PointingHandCursor);
  lbMore = new QToolButton(gbOptions);
  lbMore->setToolButtonStyle(Qt::ToolButtonTextOnly);
  lbMore->setAutoRaise(true);
  lbMore->setFocusPolicy(Qt::StrongFocus);
  lbMore->setCursor(Qt::PointingHandCursor);

  pcOptions = new QTabWidget(gbOptions);
  tsGeneral = new QWidget;
  tsEffects = new QWidget;
  tsMisc = new QWidget;
  pcOptions->addTab(tsGeneral, QStringLiteral("General"));
  pcOptions->addTab(tsEffects, QStringLiteral("Effects"));
  pcOptions->addTab(tsMisc, QStringLiteral("Misc"));

  // General
  lbFiltering = new QLabel(QStringLiteral("Filtering:"), tsGeneral);
  cbFiltering = new QComboBox(tsGeneral);
  cbFiltering->addItems(OptionItems(opFiltering));
  cbFiltering->setToolTip(QStringLiteral("Filter quality used for resizing (Low = fastest)"));
  lbFormat = new QLabel(QStringLiteral("Format:"), tsGeneral);
  cbFormat = new QComboBox(tsGeneral);
  cbFormat->addItems(OptionItems(opFormat));
  cbFormat->setToolTip(QStringLiteral("Output graphics format"));
  lbQuality = new QLabel(QStringLiteral("Quality:"), tsGeneral);
  sedQuality = new TSpinEdit(tsGeneral);
  // A value typed out of range stays as typed: the check at OK refuses it
  // with its message instead of the field changing it unseen.
  SetOptionLimits(sedQuality, opQuality);
  sedQuality->setValue(OptionDefaultShown(opQuality));
  sedQuality->setSuffix(QStringLiteral("%"));
  sedQuality->setFixedWidth(64);
  KeepRoomWhenHidden(lbQuality);
  KeepRoomWhenHidden(sedQuality);
  ckKeepAspectRatio = new QCheckBox(QStringLiteral("Keep aspect ratio of original"), tsGeneral);
  ckKeepAspectRatio->setToolTip(
      QStringLiteral("Prevents images from getting squeezed, may lead to smaller resolution than specified"));
  ckKeepAspectRatio->setChecked(OptionDefault(opKeepAspectRatio).toBool());
  ckAdjustPortrait = new QCheckBox(QStringLiteral("Adjust resolution for portrait"), tsGeneral);
  ckAdjustPortrait->setToolTip(QStringLiteral("Swap width and height for portrait images"));
  lbFilename = new QLabel(QStringLiteral("Filename Mask:"), tsGeneral);
  cbFilenameMask = MakeEditableBox(tsGeneral);
  cbFilenameMask->setMinimumWidth(184);
  SetComboText(cbFilenameMask, OptionDefault(opFilenameMask).toString());
  btMaskHelp = new QToolButton(tsGeneral);
  btMaskHelp->setText(QStringLiteral("Help"));
  btMaskHelp->setIcon(AppIcon(TAppIcon::Help, this));
  btMaskHelp->setAutoRaise(true);
  {
    auto* g = new QGridLayout(tsGeneral);
    g->addWidget(lbFiltering, 0, 0);
    g->addWidget(cbFiltering, 0, 1);
    g->addWidget(lbFormat, 1, 0);
    g->addWidget(cbFormat, 1, 1);
    auto* q = new QHBoxLayout;
    q->addWidget(lbQuality);
    q->addWidget(sedQuality);
    g->addLayout(q, 1, 2);
    g->addWidget(ckKeepAspectRatio, 2, 0, 1, 3);
    g->addWidget(ckAdjustPortrait, 3, 0, 1, 3);
    g->addWidget(lbFilename, 4, 0);
    auto* m = new QHBoxLayout;
    m->addWidget(cbFilenameMask, 1);
    m->addWidget(btMaskHelp);
    g->addLayout(m, 4, 1, 1, 2);
    g->setRowStretch(5, 1);
  }

  // Effects
  ckWatermark = new QCheckBox(QStringLiteral("Integrate watermark"), tsEffects);
  ckWatermark->setToolTip(QStringLiteral("Integrate a custom watermark logo or text into your images"));
  btWatermark = new QPushButton(QStringLiteral("Watermark..."), tsEffects);
  btWatermark->setToolTip(QStringLiteral("Click here to set watermark options"));
  btWatermark->setEnabled(false);
  imWmWarning = new QLabel(tsEffects);
  imWmWarning->setPixmap(AppIconPixmap(TAppIcon::Warning, this, QSize(16, 16)));
  imWmWarning->setVisible(false);
  ckInvertColors = new QCheckBox(QStringLiteral("Invert colors"), tsEffects);
  ckInvertColors->setToolTip(QStringLiteral("Turn your images into negatives"));
  ckGrayscale = new QCheckBox(QStringLiteral("Convert to grayscale"), tsEffects);
  ckGrayscale->setToolTip(QStringLiteral("Convert all images to grayscale"));
  ckSepia = new QCheckBox(QStringLiteral("Sepia effect"), tsEffects);
  ckSepia->setToolTip(QStringLiteral("Apply a sepia (old photo style) effect on your images"));
  ckAddBorder = new QCheckBox(QStringLiteral("Add border (canvas size)"), tsEffects);
  btBorder = new QPushButton(QStringLiteral("Border..."), tsEffects);
  btBorder->setToolTip(QStringLiteral("Click here to set border options"));
  btBorder->setEnabled(false);
  ckAutoEnhance = new QCheckBox(QStringLiteral("Auto enhance"), tsEffects);
  ckAutoEnhance->setToolTip(QStringLiteral("Apply auto enhancement filter on your images"));
  lbPcInfo = new QLabel(QStringLiteral("<a href=\"#\">More Info...</a>"), tsEffects);
  lbPcInfo->setCursor(Qt::PointingHandCursor);
  ckAutoEnhance->setVisible(false);
  lbPcInfo->setVisible(false);
  {
    auto* g = new QGridLayout(tsEffects);
    g->addWidget(ckWatermark, 0, 0);
    auto* w = new QHBoxLayout;
    w->addWidget(btWatermark);
    w->addWidget(imWmWarning);
    w->addStretch();
    g->addLayout(w, 0, 1);
    g->addWidget(ckInvertColors, 1, 0);
    g->addWidget(ckGrayscale, 2, 0);
    g->addWidget(ckSepia, 3, 0);
    g->addWidget(ckAddBorder, 4, 0);
    g->addWidget(btBorder, 4, 1, Qt::AlignLeft);
    auto* a = new QHBoxLayout;
    a->addWidget(ckAutoEnhance);
    a->addWidget(lbPcInfo);
    a->addStretch();
    g->addLayout(a, 5, 0, 1, 2);
    g->setRowStretch(6, 1);
  }

  // Misc
  lbResizeMode = new QLabel(QStringLiteral("Resize policy:"), tsMisc);
  auto* resizeMode = new TNotifyComboBox(tsMisc);
  resizeMode->onDropDown = [this] { cbResizeModeDropDown(); };
  resizeMode->onCloseUp = [this] { cbResizeModeCloseUp(); };
  cbResizeMode = resizeMode;
  cbResizeMode->addItems(OptionItems(opResizeMode));
  cbResizeMode->setToolTip(QStringLiteral("Select how images are resized (reduced/enlarged)"));
  clPadColor = new TColorSelector(tsMisc);
  clPadColor->setToolTip(QStringLiteral("Select color to pad images with"));
  clPadColor->setVisible(false);
  KeepRoomWhenHidden(clPadColor);
  ckCopyExif = new QCheckBox(QStringLiteral("Copy EXIF information (JPEG)"), tsMisc);
  ckCopyExif->setToolTip(
      QStringLiteral("Copy advanced image information (camera data, etc), only works for JPEG images"));
  ckKeepFileDate = new QCheckBox(QStringLiteral("Keep original file date"), tsMisc);
  ckKeepFileDate->setToolTip(QStringLiteral("Save output images with the same date as the source"));
  {
    auto* g = new QGridLayout(tsMisc);
    g->addWidget(lbResizeMode, 0, 0);
    auto* r = new QHBoxLayout;
    r->addWidget(cbResizeMode, 1);
    r->addWidget(clPadColor);
    g->addLayout(r, 0, 1);
    g->addWidget(ckCopyExif, 1, 0, 1, 2);
    g->addWidget(ckKeepFileDate, 2, 0, 1, 2);
    g->setRowStretch(3, 1);
  }

  {
    auto* g = new QGridLayout(gbOptions);
    g->addWidget(lbProfile, 0, 0);
    auto* p = new QHBoxLayout;
    p->addWidget(cbProfile, 1);
    p->addWidget(btSaveProfile);
    p->addWidget(btDeleteProfile);
    g->addLayout(p, 0, 1);
    g->addWidget(lbResolution, 1, 0);
    auto* r = new QHBoxLayout;
    r->addWidget(edWidth);
    r->addWidget(Label3);
    r->addWidget(edHeight);
    r->addWidget(cbResUnit);
    r->addStretch();
    r->addWidget(imArrows);
    r->addWidget(lbMore);
    g->addLayout(r, 1, 1);
    g->addWidget(pcOptions, 2, 0, 1, 2);
  }

  // ---- action and destination ----
  gbActDest = new QGroupBox(this);
  lbAction = new QLabel(QStringLiteral("Action:"), gbActDest);
  cbAction = new QComboBox(gbActDest);
  cbAction->addItems(OptionItems(opAction));
  cbAction->setToolTip(QStringLiteral("Action to be performed on your images"));
  lbDestination = new QLabel(QStringLiteral("Destination:"), gbActDest);
  cbFolder = MakeEditableBox(gbActDest);
  cbFolder->setMinimumWidth(221);
  btBrowse = new QToolButton(gbActDest);
  btBrowse->setToolTip(QStringLiteral("Browse"));
  btBrowse->setIcon(AppIcon(TAppIcon::Browse, this));
  btBrowse->setAutoRaise(true);
  {
    auto* g = new QGridLayout(gbActDest);
    g->addWidget(lbAction, 0, 0);
    g->addWidget(cbAction, 0, 1, Qt::AlignLeft);
    g->addWidget(lbDestination, 1, 0);
    auto* d = new QHBoxLayout;
    d->addWidget(cbFolder, 1);
    d->addWidget(btBrowse);
    g->addLayout(d, 1, 1);
  }

  // ---- buttons ----
  btOk = new QPushButton(QStringLiteral("OK"), this);
  btOk->setDefault(true);
  btOk->setContextMenuPolicy(Qt::CustomContextMenu);
  puOkBtn = new QMenu(btOk);
  mnuExportBatch = puOkBtn->addAction(QStringLiteral("Export Batch File"));
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Enter on the focused Cancel button cancels rather than starting.
  btCancel->setAutoDefault(true);
  btSettings = new QToolButton(this);
  btSettings->setIcon(AppIcon(TAppIcon::Settings, this));
  btSettings->setToolTip(QStringLiteral("Settings"));
  btSettings->setEnabled(false);
  ckDefaultSettings = new QCheckBox(QStringLiteral("Save as default"), this);
  ckDefaultSettings->setToolTip(QStringLiteral("Save current settings as default"));

  auto* right = new QVBoxLayout;
  right->addWidget(gbOptions);
  right->addWidget(gbActDest);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btSettings);
  buttons->addWidget(ckDefaultSettings);
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  right->addLayout(buttons);
  // The window's margins belong to the options' side: the banner runs to
  // the window's left, top and bottom edges.
  right->setContentsMargins(0, 0, 12, 12);
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(pnlBanner);
  top->addLayout(right, 1);
  // The window takes the size its contents need, so folding the option
  // pages away shrinks it.
  top->setSizeConstraint(QLayout::SetFixedSize);

  // Tab follows the rows as they are read: the settings button and the
  // defaults box sit left of OK and Cancel.
  setTabOrder(btBrowse, btSettings);
  setTabOrder(btSettings, ckDefaultSettings);
  setTabOrder(ckDefaultSettings, btOk);
  setTabOrder(btOk, btCancel);

  Timer1.setSingleShot(true);
  Timer1.setInterval(1);

  // Names for language packs and for finding controls.
  const std::pair<QObject*, const char*> names[] = {
      {gbOptions, "gbOptions"}, {lbProfile, "lbProfile"}, {cbProfile, "cbProfile"},
      {btSaveProfile, "btSaveProfile"}, {btDeleteProfile, "btDeleteProfile"}, {lbResolution, "lbResolution"},
      {edWidth, "edWidth"}, {Label3, "Label3"}, {edHeight, "edHeight"}, {cbResUnit, "cbResUnit"},
      {imArrows, "imArrows"}, {lbMore, "lbMore"}, {pcOptions, "pcOptions"}, {tsGeneral, "tsGeneral"},
      {tsEffects, "tsEffects"}, {tsMisc, "tsMisc"}, {lbFiltering, "lbFiltering"}, {cbFiltering, "cbFiltering"},
      {lbFormat, "lbFormat"}, {cbFormat, "cbFormat"}, {lbQuality, "lbQuality"}, {sedQuality, "sedQuality"},
      {ckKeepAspectRatio, "ckKeepAspectRatio"}, {ckAdjustPortrait, "ckAdjustPortrait"},
      {lbFilename, "lbFilename"}, {cbFilenameMask, "cbFilenameMask"}, {btMaskHelp, "btMaskHelp"},
      {ckWatermark, "ckWatermark"}, {btWatermark, "btWatermark"}, {imWmWarning, "imWmWarning"},
      {ckInvertColors, "ckInvertColors"}, {ckGrayscale, "ckGrayscale"}, {ckSepia, "ckSepia"},
      {ckAddBorder, "ckAddBorder"}, {btBorder, "btBorder"}, {ckAutoEnhance, "ckAutoEnhance"},
      {lbPcInfo, "lbPcInfo"}, {lbResizeMode, "lbResizeMode"}, {cbResizeMode, "cbResizeMode"},
      {clPadColor, "clPadColor"}, {ckCopyExif, "ckCopyExif"}, {ckKeepFileDate, "ckKeepFileDate"},
      {gbActDest, "gbActDest"}, {lbAction, "lbAction"}, {cbAction, "cbAction"},
      {lbDestination, "lbDestination"}, {cbFolder, "cbFolder"}, {btBrowse, "btBrowse"}, {btOk, "btOk"},
      {puOkBtn, "puOkBtn"}, {mnuExportBatch, "mnuExportBatch"}, {btCancel, "btCancel"},
      {btSettings, "btSettings"}, {ckDefaultSettings, "ckDefaultSettings"}, {&Timer1, "Timer1"},
      {imBanner, "imBanner"}, {imBannerBg, "imBannerBg"},
      {balloon_, "JvBalloonHint1"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // The same names for language packs, kept apart from the object names.
  auto* packNames = new TNameTable(QStringLiteral("frmMain"), this);
  for (const auto& [object, name] : names) packNames->Add(QString::fromLatin1(name), object);
  RegisterPackNames(packNames);

  // The help button shows and hides the mask help itself.
  balloon_->KeepOnClicksIn({btMaskHelp});

  CollapseOptions();
  optionsExpanded_ = false;
  ExpandOptions();
  optionsExpanded_ = true;
}

void TfrmMain::ConnectHandlers() {
  connect(edWidth, &QLineEdit::textChanged, this, &TfrmMain::edWidthChange);
  connect(edHeight, &QLineEdit::textChanged, this, &TfrmMain::edHeightChange);
  connect(cbResUnit, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbResUnitChange);
  connect(ckKeepAspectRatio, &QCheckBox::toggled, this, &TfrmMain::ckKeepAspectRatioClick);
  connect(ckAdjustPortrait, &QCheckBox::toggled, this, &TfrmMain::ckAdjustPortraitClick);
  connect(cbFiltering, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbFilteringChange);
  connect(cbFormat, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbFormatChange);
  connect(sedQuality, qOverload<int>(&QSpinBox::valueChanged), this, &TfrmMain::sedQualityChange);
  connect(cbFilenameMask, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbFilenameMaskChange);
  connect(cbFilenameMask->lineEdit(), &QLineEdit::textEdited, this, &TfrmMain::cbFilenameMaskEdited);
  connect(cbFilenameMask->lineEdit(), &QLineEdit::textEdited, this, &TfrmMain::cbFilenameMaskChange);
  connect(btMaskHelp, &QToolButton::clicked, this, &TfrmMain::btMaskHelpClick);
  connect(ckWatermark, &QCheckBox::toggled, this, &TfrmMain::ckWatermarkClick);
  connect(btWatermark, &QPushButton::clicked, this, &TfrmMain::btWatermarkClick);
  connect(ckInvertColors, &QCheckBox::toggled, this, &TfrmMain::ckInvertColorsClick);
  connect(ckGrayscale, &QCheckBox::toggled, this, &TfrmMain::ckGrayscaleClick);
  connect(ckSepia, &QCheckBox::toggled, this, &TfrmMain::ckSepiaClick);
  connect(ckAddBorder, &QCheckBox::toggled, this, &TfrmMain::ckAddBorderClick);
  connect(btBorder, &QPushButton::clicked, this, &TfrmMain::btBorderClick);
  connect(ckAutoEnhance, &QCheckBox::toggled, this, &TfrmMain::ckAutoEnhanceClick);
  connect(lbPcInfo, &QLabel::linkActivated, this, &TfrmMain::lbPcInfoClick);
  connect(cbResizeMode, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbResizeModeChange);
  connect(clPadColor, &TColorSelector::Select, this, &TfrmMain::clPadColorSelect);
  connect(ckCopyExif, &QCheckBox::toggled, this, &TfrmMain::ckCopyExifClick);
  connect(ckKeepFileDate, &QCheckBox::toggled, this, &TfrmMain::ckKeepFileDateClick);
  connect(cbAction, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbActionChange);
  connect(cbFolder, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    cbFolderClick();
    cbFolderSelect(index);
  });
  connect(btBrowse, &QToolButton::clicked, this, &TfrmMain::btBrowseClick);
  connect(lbMore, &QToolButton::clicked, this, &TfrmMain::lbMoreClick);
  connect(&Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
  connect(cbProfile, qOverload<int>(&QComboBox::activated), this, &TfrmMain::cbProfileChange);
  connect(cbProfile->lineEdit(), &QLineEdit::textEdited, this, &TfrmMain::cbProfileChange);
  connect(btSaveProfile, &QToolButton::clicked, this, &TfrmMain::btSaveProfileClick);
  connect(btDeleteProfile, &QToolButton::clicked, this, &TfrmMain::btDeleteProfileClick);
  connect(btSettings, &QToolButton::clicked, this, &TfrmMain::btSettingsClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmMain::btCancelClick);
  connect(btOk, &QPushButton::clicked, this, &TfrmMain::btOkClick);
  connect(btOk, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { puOkBtn->popup(btOk->mapToGlobal(pos)); });
  connect(mnuExportBatch, &QAction::triggered, this, &TfrmMain::ExportBatchFile);

  for (QObject* o : {static_cast<QObject*>(edWidth), static_cast<QObject*>(edHeight),
                     static_cast<QObject*>(cbFilenameMask->lineEdit()), static_cast<QObject*>(cbFolder->lineEdit()),
                     static_cast<QObject*>(cbFilenameMask), static_cast<QObject*>(cbFolder),
                     static_cast<QObject*>(imArrows),
                     static_cast<QObject*>(pnlBanner), static_cast<QObject*>(imBanner),
                     static_cast<QObject*>(imBannerBg)})
    o->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // An editable box has the focus itself and hands its keys and focus
  // changes to its text field directly, past the field's filters: both are
  // watched, the field for what is sent to it alone.
  const bool mask = watched == cbFilenameMask || watched == cbFilenameMask->lineEdit();
  const bool folder = watched == cbFolder || watched == cbFolder->lineEdit();
  if (type == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == edWidth && key->text().size() == 1) return edWidthKeyPress(key->text()[0]);
    if (mask) {
      if (key->key() == Qt::Key_F1) {
        cbFilenameMaskKeyDown(Qt::Key_F1);
        return true;
      }
      if (key->text().size() == 1) return cbFilenameMaskKeyPress(key->text()[0]);
    }
  } else if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
    // Entering and leaving are moves of the focus between controls: not the
    // window being activated or left, nor the box's own list opening.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    const bool move = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    if (type == QEvent::FocusIn) {
      if (mask && move) cbFilenameMaskEnter();
    } else if (watched == edHeight) {
      edHeightExit();
    } else if (mask && move) {
      cbFilenameMaskExit();
    } else if (folder && move) {
      cbFolderExit();
    }
  } else if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == imArrows) {
      lbMoreClick();
      return true;
    }
    if (watched == pnlBanner || watched == imBanner || watched == imBannerBg) {
      pnlBannerClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  // A plain window has no default or cancel button of its own: the keys a
  // control leaves unhandled arrive here.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // A focused button has taken Enter itself (TButtonEnterKey).
        if (btOk->isVisible() && btOk->isEnabled()) {
          btOk->click();
          return;
        }
        break;
      case Qt::Key_Escape:
        // A balloon is the last thing shown: Escape takes it away, and only
        // it; the window and the user's settings stay.
        if (balloon_->IsShown()) {
          balloon_->HideBalloon();
          return;
        }
        if (btCancel->isVisible() && btCancel->isEnabled()) {
          btCancel->click();
          return;
        }
        break;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit Closed();
}

void TfrmMain::SetUiServices(TUiServices* services) { ui_ = services ? services : ownUi_.get(); }

void TfrmMain::SetWatermarkDialog(std::function<bool(TWatermarkInfo&)> dialog) {
  watermarkDialog_ = std::move(dialog);
  btWatermark->setEnabled(watermarkDialog_ && ckWatermark->isChecked());
}

void TfrmMain::SetBorderDialog(std::function<bool(TBorderInfo&)> dialog) {
  borderDialog_ = std::move(dialog);
  btBorder->setEnabled(borderDialog_ && ckAddBorder->isChecked());
}

void TfrmMain::SetSettingsDialog(std::function<void()> dialog) {
  settingsDialog_ = std::move(dialog);
  btSettings->setEnabled(bool(settingsDialog_));
}

void TfrmMain::SetSettingsDialogValues(std::function<bool()> recreateFolderStruct,
                                       std::function<TColor()> replacementColor) {
  if (recreateFolderStruct) recreateFolderStruct_ = std::move(recreateFolderStruct);
  if (replacementColor) replacementColor_ = std::move(replacementColor);
}

void TfrmMain::SetProfileEditingEnabled(bool on) {
  profileEditing_ = on;
  if (!on) SetProfileButtons(false);
}

void TfrmMain::SetProfileButtons(bool enabled) {
  btSaveProfile->setEnabled(enabled && profileEditing_);
  btDeleteProfile->setEnabled(enabled && profileEditing_);
}

void TfrmMain::SetAutoEnhanceAvailable(bool on) {
  autoEnhanceAvailable_ = on;
  ckAutoEnhance->setVisible(on);
  lbPcInfo->setVisible(on);
}

int TfrmMain::Message(const QString& text, TMsgIcon icon, int buttons, bool titled) {
  TMessageBox box;
  box.title = titled ? kAppTitle : QString();
  box.text = text;
  box.icon = icon;
  box.buttons = buttons;
  return ui_->ShowMessage(box);
}

void TfrmMain::UpdateCaption() {
  const qsizetype n = FileList().size();
  const QString pattern = T(n == 1 ? QStringLiteral("%s - %d image") : QStringLiteral("%s - %d images"));
  setWindowTitle(SafeWideFormat(pattern, {kAppTitle, qint64(n)}));
}

void TfrmMain::RefreshComposedTexts() {
  QStringList units;
  for (const char* w : {"byte", "KB", "MB", "GB", "TB"}) units << T(QString::fromLatin1(w));
  SetByteSizeUnits(units);
  cbFolder->setToolTip(T(QStringLiteral("Specify the destination folder")));
  cbProfile->setToolTip(T(QStringLiteral("Select a profile (predefined set of parameters)")));
  edWidth->setToolTip(T(QStringLiteral("Width")));
  edHeight->setToolTip(T(QStringLiteral("Height")));
  UpdateCaption();
  sedQuality->setToolTip(T(QStringLiteral("JPEG Quality")));
  btBrowse->setText(T(QStringLiteral("Browse")));

  if (cbProfile->count() >= 2) {
    const int selected = ItemIndex(cbProfile);
    cbProfile->setItemText(0, T(QStringLiteral("<Desktop Resolution>")));
    cbProfile->setItemText(1, T(QStringLiteral("<Original Resolution>")));
    TranslateProfileEntries();
    const QSignalBlocker block(cbProfile);
    cbProfile->setCurrentIndex(selected);
  }
  if (cbFolder->count() >= 2) {
    const int selected = ItemIndex(cbFolder);
    const QString typed = cbFolder->currentText();
    cbFolder->setItemText(0, T(QStringLiteral("<Same Folder as Original>")));
    cbFolder->setItemText(1, T(QStringLiteral("<Desktop>")));
    const QSignalBlocker block(cbFolder);
    if (selected >= 0) cbFolder->setCurrentIndex(selected);
    else SetComboText(cbFolder, typed);
  }
  lbMore->setText(WithMnemonic(optionsExpanded_ ? T(QStringLiteral("Less...")) : T(QStringLiteral("More..."))));
  imWmWarning->setToolTip(T(QStringLiteral("Please review the watermark settings")));
  ckAutoEnhance->setText(T(QStringLiteral("Auto enhance")));
  clPadColor->SetOtherCaption(WithoutAccelerator(T(QStringLiteral("&Other..."))));
  MeasureListsAgain();
}

void TfrmMain::MeasureListsAgain() {
  // A list keeps the width it measured for its entries until it is first
  // shown, and keeps that width afterwards: a list on a page not yet opened
  // would widen the window when its page opens in another language, and a
  // shown one stay as wide as an earlier language. Changing the policy
  // drops the measure, so each list is measured again with the entries it
  // holds now, shown or not.
  for (QComboBox* list : {cbResUnit, cbFiltering, cbFormat, cbResizeMode, cbAction}) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  }
  // A page not shown keeps what its inner rows measured before: they are
  // measured again now, as showing the page would.
  for (QWidget* page : {tsGeneral, tsEffects, tsMisc}) ForgetMeasures(page->layout());
}

void TfrmMain::ExpandOptions() {
  lbMore->setText(WithMnemonic(T(QStringLiteral("Less..."))));
  imArrows->setPixmap(AppIconPixmap(TAppIcon::Collapse, this, QSize(12, 12)));
  pcOptions->setVisible(true);
}

void TfrmMain::CollapseOptions() {
  lbMore->setText(WithMnemonic(T(QStringLiteral("More..."))));
  imArrows->setPixmap(AppIconPixmap(TAppIcon::Expand, this, QSize(12, 12)));
  pcOptions->setVisible(false);
}

void TfrmMain::UpdateQualityVisibility() {
  const bool shown = options_.QualityApplies();
  lbQuality->setVisible(shown);
  sedQuality->setVisible(shown);
}
