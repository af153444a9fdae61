/*
 * Keeps one colour in color_ and mirrors it into the combo box. The constructor adds one swatch
 * item per palette colour and a last item for other colours. Pick and SetColor change color_, then
 * ShowColor selects the matching item with signals blocked, and Changed is emitted only when the
 * colour differs from before. showPopup replaces the usual list with a grid of buttons that call
 * Pick. paintEvent draws the colour itself, so a colour outside the palette still shows. Once
 * AddNoneItem inserts the no-colour item at the top, every palette index shifts by one.
 */
#include "ui/main/ColorSelector.h"

#include "ui/main/UiServices.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace {
// Class-library named colours (0x00BBGGRR).
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
}  // namespace

// Order matters: an item's index minus PaletteOffset gives its place here, and the popup lays the
// entries out row by row in kGridColumns columns, so 40 entries fill five rows of eight.
const std::array<TColor, 40> kColorPalette = {
    clBlack,  13209,    13107,    13056,    6697728,  clNavy,   3486515,  3355443,
    clMaroon, 26367,    clOlive,  clGreen,  clTeal,   clBlue,   10053222, clGray,
    clRed,    39423,    52377,    6723891,  13421619, 16737843, clPurple, 10066329,
    clFuchsia, 52479,   clYellow, clLime,   clAqua,   16763904, 6697881,  clSilver,
    13408767, 10079487, 10092543, 13434828, 16777164, 16764057, 16751052, clWhite};

TColorSelector::TColorSelector(QWidget* parent) : QComboBox(parent) {
  for (TColor c : kColorPalette) {
    QPixmap swatch(14, 14);
    swatch.fill(ColorFromTColor(c));
    // Each item keeps its colour as uint data and an empty text; the icon alone shows it.
    addItem(QIcon(swatch), QString(), QVariant::fromValue(uint(c)));
  }
  addItem(QStringLiteral("More Colors..."));
  // activated fires on every user pick, also when the current item is picked again.
  connect(this, qOverload<int>(&QComboBox::activated), this, &TColorSelector::Pick);
  ShowColor();
}

void TColorSelector::AddNoneItem(const QString& caption) {
  if (hasNone_) return;
  hasNone_ = true;
  // Inserting at 0 moves the current index; blocked so that move reaches no listener, and
  // ShowColor reselects with the new offset.
  const QSignalBlocker block(this);
  insertItem(0, caption);
  ShowColor();
}

void TColorSelector::SetColor(TColor c) {
  const TColor before = color_;
  // Only the low 24 bits are kept, so 0x01FF0000 becomes 0xFF0000 (clBlue); kNoBackground passes
  // unmasked only when the no-colour item exists.
  color_ = hasNone_ && c == kNoBackground ? kNoBackground : c & 0xFFFFFF;
  ShowColor();
  if (color_ != before) emit Changed();
}

void TColorSelector::SetOtherCaption(const QString& caption) { setItemText(OtherIndex(), caption); }

void TColorSelector::Pick(int index) {
  const TColor before = color_;
  if (index == NoneIndex()) {
    color_ = kNoBackground;
  } else {
    // With the no-colour item, index 1 gives palette entry 0. The last item falls outside 0..39
    // and leaves color_ as it was, so only Select reports it.
    const int p = index - PaletteOffset();
    if (p >= 0 && p < int(kColorPalette.size())) color_ = kColorPalette[p];
  }
  ShowColor();
  if (color_ != before) emit Changed();
  emit Select(index);
}

bool TColorSelector::ChooseOtherColor(TUiServices& ui, QWidget* form) {
  if (form) {
    form->raise();
    form->activateWindow();
  }
  // With no colour the dialog starts on white.
  const QColor initial = color_ == kNoBackground ? QColor(Qt::white) : ColorFromTColor(color_);
  const std::optional<QColor> c = ui.ChooseColor(this, initial);
  if (!c) {
    // Cancelled: the box may show the "More Colors..." item after its activation, so the item
    // matching the kept colour is selected again.
    ShowColor();
    return false;
  }
  // SetColor masks the colour, reselects and emits Changed when it differs.
  SetColor(TColorFromColor(*c));
  return true;
}

void TColorSelector::ShowColor() {
  int found = -1;
  if (color_ == kNoBackground) {
    found = NoneIndex();
  } else {
    // A colour not in the palette leaves found at -1, which clears the selection while paintEvent
    // still draws the colour.
    for (int i = 0; i < int(kColorPalette.size()); ++i)
      if (kColorPalette[i] == color_) found = i + PaletteOffset();
  }
  const QSignalBlocker block(this);
  setCurrentIndex(found);
  update();
}

void TColorSelector::showPopup() {
  // An open grid is closed first, so at most one is open.
  hidePopup();
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setObjectName(QStringLiteral("colorGrid"));
  // Closing deletes the frame; grid_ is a QPointer and reads null afterwards.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(popup);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setSpacing(2);
  const int current = currentIndex();
  QToolButton* focus = nullptr;
  auto button = [&](int index) {
    auto* b = new QToolButton(popup);
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setChecked(index == current);
    connect(b, &QToolButton::clicked, this, [this, popup, index] {
      popup->close();
      Pick(index);
    });
    // Focus goes to the current item's button, or else to the first button made.
    if (index == current || !focus) focus = b;
    return b;
  };
  int row = 0;
  auto wide = [&](int index) {
    QToolButton* b = button(index);
    b->setText(itemText(index));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(b, row++, 0, 1, kGridColumns);
  };
  if (hasNone_) wide(NoneIndex());
  const int side = 16;
  for (int i = 0; i < int(kColorPalette.size()); ++i) {
    QToolButton* b = button(i + PaletteOffset());
    const QColor c = ColorFromTColor(kColorPalette[size_t(i)]);
    QPixmap swatch(side, side);
    swatch.fill(c);
    {
      QPainter p(&swatch);
      p.setPen(QColor(0x80, 0x80, 0x80));
      p.drawRect(0, 0, side - 1, side - 1);
    }
    b->setIcon(QIcon(swatch));
    b->setIconSize(QSize(side, side));
    b->setToolTip(c.name().toUpper());
    grid->addWidget(b, row + i / kGridColumns, i % kGridColumns);
  }
  // Moves row past the palette rows: (40 + 7) / 8 = 5, so "More Colors..." sits below them.
  row += (int(kColorPalette.size()) + kGridColumns - 1) / kGridColumns;
  wide(OtherIndex());
  popup->adjustSize();

  // Below the box, or above it where the screen ends; on the screen.
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    // Flipped above the box when it would pass the screen's bottom, then clamped at the left,
    // right and top so it stays on the screen.
    if (at.y() + popup->height() > room.bottom() + 1) at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - popup->width())));
    at.setY(std::max(room.top(), at.y()));
  }
  popup->move(at);
  grid_ = popup;
  popup->show();
  if (focus) focus->setFocus();
}

void TColorSelector::hidePopup() {
  // Closes the grid as well as anything the base class has open.
  if (grid_) grid_->close();
  QComboBox::hidePopup();
}

void TColorSelector::paintEvent(QPaintEvent*) {
  // The closed box shows the colour itself, also one outside the palette;
  // no colour shows the no-colour item's caption.
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // Icon cleared, and text cleared unless there is no colour, so the style draws an empty field
  // for the swatch.
  opt.currentIcon = QIcon();
  const bool none = color_ == kNoBackground && hasNone_;
  opt.currentText = none ? itemText(NoneIndex()) : QString();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  if (none) {
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
    return;
  }
  // The edit field shrunk by 2 pixels at the sides and 3 at top and bottom, filled with the colour
  // and outlined in the text colour.
  const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this)
                      .adjusted(2, 3, -2, -3);
  p.fillRect(r, ColorFromTColor(color_));
  p.setPen(palette().color(QPalette::Text));
  p.drawRect(r.adjusted(0, 0, -1, -1));
}
