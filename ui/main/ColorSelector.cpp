#include "ui/main/ColorSelector.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {
// Class-library named colours (0x00BBGGRR).
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
}  // namespace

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
    addItem(QIcon(swatch), QString(), QVariant::fromValue(uint(c)));
  }
  addItem(QStringLiteral("More Colors..."));
  connect(this, qOverload<int>(&QComboBox::activated), this, &TColorSelector::Pick);
  ShowColor();
}

void TColorSelector::SetColor(TColor c) {
  const TColor before = color_;
  color_ = c & 0xFFFFFF;
  ShowColor();
  if (color_ != before) emit Changed();
}

void TColorSelector::SetOtherCaption(const QString& caption) { setItemText(OtherIndex(), caption); }

void TColorSelector::Pick(int index) {
  const TColor before = color_;
  if (index >= 0 && index < int(kColorPalette.size())) color_ = kColorPalette[index];
  ShowColor();
  if (color_ != before) emit Changed();
  emit Select(index);
}

void TColorSelector::ShowColor() {
  int found = -1;
  for (int i = 0; i < int(kColorPalette.size()); ++i)
    if (kColorPalette[i] == color_) found = i;
  const QSignalBlocker block(this);
  setCurrentIndex(found);
  update();
}

void TColorSelector::paintEvent(QPaintEvent*) {
  // The closed box shows the colour itself, also one outside the palette.
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this)
                      .adjusted(2, 3, -2, -3);
  p.fillRect(r, ColorFromTColor(color_));
  p.setPen(palette().color(QPalette::Text));
  p.drawRect(r.adjusted(0, 0, -1, -1));
}
