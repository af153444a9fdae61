/*
 * Builds the watermark dialog in code and moves a TWatermarkInfo into and out of it. Execute
 * copies the info into the controls, runs the dialog modally and writes the controls back only on
 * acceptance; done sends every acceptance through FormCloseQuery, so the dialog stays open while
 * the file, text, spacing or opacity is invalid. The mode buttons switch a stacked widget between
 * the image and text pages, the opacity slider and spin edit mirror each other under the
 * syncingOpacity_ guard, and seven position buttons form an exclusive group keyed by position
 * code. The font, its colour and the background live in font_, fontColor_ and background_ and are
 * edited through a separate font dialog.
 */
#include "ui/dialogs/WatermarkDialog.h"

#include "core/common/opacity.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"
#include "support/widgets/NameTable.h"
#include "ui/dialogs/DialogTexts.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/main/ImageList.h"
#include "ui/main/SpinEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The buttons in position-code order (code 0 top left ... 5 bottom right,
// 6 centre) and where each sits in the 3 x 3 grid.
struct PositionPlace {
  // Object name, which is also the language pack's key for the button.
  const char* name;
  const char* hint;
  // The button's cell in the 3 x 3 grid.
  int row, column;
};
// The index is the position code: the constructor stores buttons by these indexes and reads them
// back through wpTopLeft to wpCenter, so this order must match those values.
constexpr PositionPlace kPositions[7] = {
    {"sbTopLeft", "Top Left", 0, 0},       {"sbTopCenter", "Top Center", 0, 1},
    {"sbTopRight", "Top Right", 0, 2},     {"sbBottomLeft", "Bottom Left", 2, 0},
    {"sbBottomCenter", "Bottom Center", 2, 1}, {"sbBottomRight", "Bottom Right", 2, 2},
    {"sbCenter", "Center", 1, 1},
};
// The order in which OK looks for the pressed button.
constexpr int kPressedOrder[7] = {0, 1, 2, 6, 3, 4, 5};

// A picture of a frame with a block where the watermark goes.
QIcon PositionIcon(const PositionPlace& place, const QPalette& palette) {
  constexpr int size = 16;
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(palette.color(QPalette::WindowText));
  p.drawRect(0, 0, size - 1, size - 1);
  const int block = 5;
  // The step is column * 7 / 2 in integer steps, so for columns 0, 1 and 2 the block starts at x =
  // 2, 5 and 9; at 9 it ends at 14, inside the frame's right edge at 15.
  const int x = 2 + place.column * (size - 4 - block) / 2;
  const int y = 2 + place.row * (size - 4 - block) / 2;
  p.fillRect(x, y, block, block, palette.color(QPalette::Highlight));
  return QIcon(pm);
}

// An empty string gives true; a sign, a decimal point or any character outside '0' to '9' gives
// false.
bool IsDigitsOnly(const QString& t) {
  for (QChar c : t)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

TfrmWatermark::TfrmWatermark(QWidget* parent)
    : QDialog(parent),
      TsWm(new TTextStorage(QStringLiteral("TsWm"), this, WatermarkTsWmTexts())),
      ownUi_(std::make_unique<TQtUiServices>()),
      ui_(ownUi_.get()) {
  setObjectName(QStringLiteral("frmWatermark"));
  setWindowTitle(QStringLiteral("Watermark"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  // ---- mode ----
  gbGeneral = new QGroupBox(QStringLiteral("General"), this);
  rbImage = new QRadioButton(QStringLiteral("Image"), gbGeneral);
  rbText = new QRadioButton(QStringLiteral("Text"), gbGeneral);
  {
    auto* h = new QHBoxLayout(gbGeneral);
    h->addWidget(rbImage);
    // The text button sits 10 pixels right of the image button.
    h->addSpacing(10);
    h->addWidget(rbText);
    h->addStretch();
  }

  JvPageControl1 = new QStackedWidget(this);
  tsImage = new QWidget;
  tsText = new QWidget;
  // The pages are parentless until addWidget takes them into the stack.
  JvPageControl1->addWidget(tsImage);
  JvPageControl1->addWidget(tsText);
  edFilename = new QLineEdit(tsImage);
  edFilename->setMinimumWidth(260);
  btBrowse = new QToolButton(tsImage);
  btBrowse->setText(QStringLiteral("Browse"));
  btBrowse->setToolTip(QStringLiteral("Browse"));
  btBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  btBrowse->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  {
    auto* v = new QVBoxLayout(tsImage);
    v->setContentsMargins(0, 0, 0, 0);
    auto* h = new QHBoxLayout;
    h->addWidget(edFilename, 1);
    h->addWidget(btBrowse);
    v->addLayout(h);
    v->addStretch();
  }
  memText = new QPlainTextEdit(tsText);
  memText->setTabChangesFocus(true);
  // Room for a few lines; the image page beside it stays compact.
  memText->setFixedHeight(memText->fontMetrics().lineSpacing() * 4 + 2 * memText->frameWidth() + 8);
  ckReduceFont = new QCheckBox(QStringLiteral("Reduce font size to fit"), tsText);
  btFont = new QToolButton(tsText);
  btFont->setText(QStringLiteral("Font"));
  btFont->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  btFont->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  {
    auto* v = new QVBoxLayout(tsText);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(memText, 1);
    auto* h = new QHBoxLayout;
    h->addWidget(ckReduceFont);
    h->addStretch();
    h->addWidget(btFont);
    v->addLayout(h);
  }

  // ---- opacity ----
  gbOpacity = new QGroupBox(QStringLiteral("Opacity"), this);
  tbOpacity = new QSlider(Qt::Horizontal, gbOpacity);
  seOpacity = new TSpinEdit(gbOpacity);
  // The spin edit takes its range from the option; the slider then copies Low and High from it, so
  // both share one range.
  SetOptionLimits(seOpacity, opWatermarkAlpha);
  seOpacity->setSuffix(QStringLiteral("%"));
  seOpacity->setValue(OptionDefaultShown(opWatermarkAlpha));
  tbOpacity->setRange(seOpacity->Low(), seOpacity->High());
  tbOpacity->setPageStep(10);
  tbOpacity->setTickInterval(10);
  tbOpacity->setTickPosition(QSlider::TicksBelow);
  // These values are set before the change handlers are connected, so no handler runs during
  // construction.
  tbOpacity->setValue(seOpacity->value());
  {
    auto* h = new QHBoxLayout(gbOpacity);
    h->addWidget(tbOpacity, 1);
    h->addWidget(seOpacity);
  }

  // ---- position ----
  gbPosition = new QGroupBox(QStringLiteral("Position"), this);
  auto* group = new QButtonGroup(this);
  // In an exclusive group checking one button unchecks the others, so at most one position is
  // checked.
  group->setExclusive(true);
  QToolButton* buttons[7];
  {
    auto* g = new QGridLayout(gbPosition);
    for (int code = 0; code < 7; ++code) {
      const PositionPlace& place = kPositions[code];
      auto* b = new QToolButton(gbPosition);
      b->setObjectName(QString::fromLatin1(place.name));
      b->setCheckable(true);
      b->setAutoRaise(false);
      b->setToolTip(QString::fromLatin1(place.hint));
      b->setIcon(PositionIcon(place, palette()));
      b->setIconSize(QSize(16, 16));
      // The button's id in the group equals its position code.
      group->addButton(b, code);
      g->addWidget(b, place.row, place.column);
      // The lambda passes the clicked button itself as the sender.
      connect(b, &QToolButton::clicked, this, [this, b] { PositionClick(b); });
      buttons[code] = b;
    }
  }
  sbTopLeft = buttons[wpTopLeft];
  sbTopCenter = buttons[wpTopCenter];
  sbTopRight = buttons[wpTopRight];
  sbBottomLeft = buttons[wpBottomLeft];
  sbBottomCenter = buttons[wpBottomCenter];
  sbBottomRight = buttons[wpBottomRight];
  sbCenter = buttons[wpCenter];
  // The centre starts checked; showEvent then disables the spacing fields for it.
  sbCenter->setChecked(true);

  // ---- spacing ----
  gbSpacing = new QGroupBox(QStringLiteral("Spacing"), this);
  lbSpaceX = new QLabel(QStringLiteral("Horizontal:"), gbSpacing);
  seSpaceX = new TSpinEdit(gbSpacing);
  SetOptionLimits(seSpaceX, opWatermarkOffsetX);
  seSpaceX->setToolTip(QStringLiteral("Specify horizontal spacing from border"));
  lbSpaceY = new QLabel(QStringLiteral("Vertical:"), gbSpacing);
  seSpaceY = new TSpinEdit(gbSpacing);
  SetOptionLimits(seSpaceY, opWatermarkOffsetY);
  seSpaceY->setToolTip(QStringLiteral("Specify vertical spacing from border"));
  lbSpaceX->setBuddy(seSpaceX);
  lbSpaceY->setBuddy(seSpaceY);
  {
    auto* f = new QFormLayout(gbSpacing);
    f->addRow(lbSpaceX, seSpaceX);
    f->addRow(lbSpaceY, seSpaceY);
  }

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  // accept goes through done, where the fields are checked before the dialog may close.
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(gbGeneral);
  layout->addWidget(JvPageControl1);
  layout->addWidget(gbOpacity);
  auto* row = new QHBoxLayout;
  row->addWidget(gbPosition);
  row->addWidget(gbSpacing, 1);
  layout->addLayout(row);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btOK);
  bottom->addWidget(btCancel);
  layout->addLayout(bottom);

  const std::pair<QObject*, const char*> names[] = {
      {gbGeneral, "gbGeneral"}, {rbImage, "rbImage"}, {rbText, "rbText"},
      {JvPageControl1, "JvPageControl1"}, {tsImage, "tsImage"}, {tsText, "tsText"},
      {edFilename, "edFilename"}, {btBrowse, "btBrowse"}, {memText, "memText"},
      {ckReduceFont, "ckReduceFont"}, {btFont, "btFont"}, {gbOpacity, "gbOpacity"},
      {tbOpacity, "tbOpacity"}, {seOpacity, "seOpacity"}, {gbPosition, "gbPosition"},
      {gbSpacing, "gbSpacing"}, {lbSpaceX, "lbSpaceX"}, {seSpaceX, "seSpaceX"},
      {lbSpaceY, "lbSpaceY"}, {seSpaceY, "seSpaceY"}, {btOK, "btOK"}, {btCancel, "btCancel"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // The names language packs know the controls by. The position buttons
  // show no caption: a pack gives them their tool tips (CaptionsToHints).
  auto* packNames = new TNameTable(QStringLiteral("frmWatermark"), this);
  for (const auto& [object, name] : names) {
    // The stack and its two pages are not registered; every other named control is.
    if (object != JvPageControl1 && object != tsImage && object != tsText)
      packNames->Add(QString::fromLatin1(name), object);
  }
  // Position buttons are registered under their kPositions names, which the naming list above does
  // not contain.
  for (int code = 0; code < 7; ++code) packNames->Add(QString::fromLatin1(kPositions[code].name), buttons[code]);
  packNames->Add(TsWm->objectName(), TsWm);

  connect(rbImage, &QRadioButton::clicked, this, &TfrmWatermark::rbImageClick);
  connect(rbText, &QRadioButton::clicked, this, &TfrmWatermark::rbTextClick);
  connect(seOpacity, qOverload<int>(&QSpinBox::valueChanged), this, &TfrmWatermark::seOpacityChange);
  connect(tbOpacity, &QSlider::valueChanged, this, &TfrmWatermark::tbOpacityChange);
  connect(btFont, &QToolButton::clicked, this, &TfrmWatermark::btFontClick);
  connect(btBrowse, &QToolButton::clicked, this, &TfrmWatermark::btBrowseClick);

  rbImage->setChecked(true);
  // setChecked does not emit clicked, so the image page is shown and focused by calling the
  // handler directly.
  rbImageClick();
}

TfrmWatermark::~TfrmWatermark() = default;

void TfrmWatermark::SetUiServices(TUiServices* ui) { ui_ = ui ? ui : ownUi_.get(); }

QToolButton* TfrmWatermark::PositionButton(int code) const {
  switch (code) {
    case wpTopLeft: return sbTopLeft;
    case wpTopCenter: return sbTopCenter;
    case wpTopRight: return sbTopRight;
    case wpBottomLeft: return sbBottomLeft;
    case wpBottomCenter: return sbBottomCenter;
    case wpBottomRight: return sbBottomRight;
    case wpCenter: return sbCenter;
    // A code outside the seven gives nullptr; Execute checks for it, and PressedPosition only
    // passes codes from kPressedOrder.
    default: return nullptr;
  }
}

int TfrmWatermark::PressedPosition() const {
  for (int code : kPressedOrder)
    if (PositionButton(code)->isChecked()) return code;
  // -1 when no button is checked; Execute then keeps the position it was given.
  return -1;
}

bool TfrmWatermark::Execute(TWatermarkInfo* info) {
  // A null info returns false without showing the dialog.
  if (!info) return false;
  if (info->Mode == wmText) {
    rbText->setChecked(true);
    // As in the constructor, setChecked emits no clicked, so the page switch is done by hand.
    rbTextClick();
  } else {
    rbImage->setChecked(true);
    rbImageClick();
  }
  edFilename->setText(info->FileName);
  memText->setPlainText(info->Text);
  font_ = info->Font;
  fontColor_ = info->FontColor;
  background_ = info->Background;
  ckReduceFont->setChecked(info->ReduceFont);
  // The stored alpha is shown as a percentage; AlphaFromPercent converts back on OK.
  tbOpacity->setValue(PercentFromAlpha(info->Alpha));
  // The spin edit follows the track bar also when the value is unchanged
  // (a cancelled opening may have left another number in it).
  seOpacity->setValue(tbOpacity->value());
  seSpaceX->setValue(info->OffsetX);
  seSpaceY->setValue(info->OffsetY);
  // An unknown position leaves whichever button was already checked.
  if (QToolButton* b = PositionButton(info->Position)) b->setChecked(true);

  // On Cancel nothing is written back to info.
  if (exec() != QDialog::Accepted) return false;

  info->Mode = rbImage->isChecked() ? wmImage : wmText;
  info->FileName = edFilename->text();
  // The memo shows line breaks as LF; a text that was not edited keeps its
  // own breaks.
  if (memText->toPlainText() != QString(info->Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
    info->Text = memText->toPlainText();
  info->Font = font_;
  info->FontColor = fontColor_;
  info->Background = background_;
  info->ReduceFont = ckReduceFont->isChecked();
  info->Alpha = AlphaFromPercent(tbOpacity->value());
  info->OffsetX = seSpaceX->value();
  info->OffsetY = seSpaceY->value();
  const int position = PressedPosition();
  // Only a found button changes the stored position.
  if (position >= 0) info->Position = TWatermarkPosition(position);
  return true;
}

void TfrmWatermark::CaptionsToHints() {
  for (int code = 0; code < 7; ++code) {
    QToolButton* b = PositionButton(code);
    // Buttons without a caption are skipped, so a second call changes nothing.
    if (b->text().isEmpty()) continue;
    // A tool tip already set, such as the hint from kPositions, wins over the caption; the caption
    // is then cleared.
    if (b->toolTip().isEmpty()) b->setToolTip(b->text());
    b->setText(QString());
  }
}

void TfrmWatermark::rbImageClick() {
  JvPageControl1->setCurrentWidget(tsImage);
  edFilename->setFocus();
}

void TfrmWatermark::rbTextClick() {
  JvPageControl1->setCurrentWidget(tsText);
  memText->setFocus();
}

void TfrmWatermark::PositionClick(QToolButton* sender) {
  // Makes sure the clicked button ends up checked before the spacing state is worked out.
  if (sender && !sender->isChecked()) sender->setChecked(true);
  // The centre has no spacing.
  const bool spaced = !sbCenter->isChecked();
  seSpaceX->setEnabled(spaced);
  seSpaceY->setEnabled(spaced);
  lbSpaceX->setEnabled(spaced);
  lbSpaceY->setEnabled(spaced);
}

void TfrmWatermark::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A nullptr sender only refreshes the spacing fields for the button Execute checked, since
  // setChecked sent no click.
  PositionClick(nullptr);
}

void TfrmWatermark::seOpacityChange() {
  // A typed value out of range stays as typed (OK refuses it); the track
  // bar shows the nearest it can.
  syncingOpacity_ = true;
  tbOpacity->setValue(seOpacity->value());
  syncingOpacity_ = false;
}

void TfrmWatermark::tbOpacityChange() {
  if (syncingOpacity_) return;
  // The spin edit's change re-enters seOpacityChange, which sets the slider to the value it
  // already holds, so the exchange stops there.
  seOpacity->setValue(tbOpacity->value());
}

void TfrmWatermark::btFontClick() {
  // Without a font dialog the button does nothing; the three values change only as that dialog's
  // Execute writes them.
  if (fontDialog_) fontDialog_->Execute(font_, fontColor_, background_);
}

void TfrmWatermark::btBrowseClick() {
  // The request comes from openRequest_ when set, but the owner and single selection are always
  // forced here.
  TOpenFilesRequest request = openRequest_ ? openRequest_() : TOpenFilesRequest{};
  request.owner = this;
  request.multiSelect = false;
  const QStringList files = Ui().OpenFiles(request);
  // Only the first returned file is used, made absolute before it goes into the box.
  if (!files.isEmpty()) edFilename->setText(AbsolutePath(files.first()));
}

void TfrmWatermark::Warn(const QString& text, QWidget* focus) {
  TMessageBox box;
  box.text = text;
  box.icon = TMsgIcon::Warning;
  box.buttons = mbOK;
  Ui().ShowMessage(box);
  // Focus goes back to the control at fault, and spin boxes select their text so typing replaces
  // it; focus must not be nullptr.
  focus->setFocus();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) spin->selectAll();
}

bool TfrmWatermark::FormCloseQuery() {
  // The checks run in order (file, text, spacing, opacity) and only the first failure is shown.
  if (rbImage->isChecked() && !WideFileExists(edFilename->text())) {
    Warn(TsWm->GetText(QStringLiteral("The specified image file does not exist.")), edFilename);
    return false;
  }
  if (rbText->isChecked() && memText->toPlainText().isEmpty()) {
    Warn(TsWm->GetText(QStringLiteral("Please enter the watermark text.")), memText);
    return false;
  }
  // The spacing is checked in both modes, also when the centre position
  // has disabled the fields.
  for (TSpinEdit* spacing : {seSpaceX, seSpaceY}) {
    // cleanText drops the prefix and suffix; digits only rules out signs and decimals, and InRange
    // then checks the bounds.
    if (IsDigitsOnly(spacing->cleanText()) && spacing->InRange()) continue;
    // The limits are passed as doubles for the %f placeholders.
    Warn(SafeWideFormat(TsWm->GetText(QStringLiteral("Please enter a valid spacing (%f-%f).")),
                        {double(spacing->Low()), double(spacing->High())}),
         spacing);
    return false;
  }
  if (!seOpacity->InRange()) {
    Warn(SpinEditRangeText(seOpacity), seOpacity);
    return false;
  }
  return true;
}

void TfrmWatermark::done(int result) {
  // Only acceptance is checked: Cancel and the close box close at once, and returning without the
  // base call keeps the dialog open.
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  QDialog::done(result);
}
