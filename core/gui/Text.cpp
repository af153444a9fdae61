// One-line text on a bitmap.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/gui/Font.h"
#include "core/bitmap/Blend.h"

namespace {

// Fonts come from the font database of a QGuiApplication; without one Qt
// would abort the process, so text then measures 0 and draws nothing.
bool HaveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

TFont32::TFont32() { setPointSize(8); }

QFont FontForDrawing(const TFont32& font, bool antialiased) {
  QFont f(font);
  if (font.pointSizeF() > 0) {
    f.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 96.0 / 72.0))));
  } else if (font.pixelSize() < 1) {
    f.setPixelSize(1);
  }
  f.setStyleStrategy(QFont::StyleStrategy(
      (antialiased ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::NoSubpixelAntialias));
  return f;
}

namespace {
void FreeFont(TFont32* font) { delete font; }
}  // namespace

const TFont32& TBitmap32::Font() const {
  if (!font_) font_ = std::unique_ptr<TFont32, void (*)(TFont32*)>(new TFont32(), &FreeFont);
  return *font_;
}

TFont32& TBitmap32::Font() { return const_cast<TFont32&>(std::as_const(*this).Font()); }

int TBitmap32::TextWidth(const QString& text) const {
  if (!HaveGuiApplication()) return 0;
  return QFontMetrics(FontForDrawing(Font())).horizontalAdvance(text);
}

int TBitmap32::TextHeight(const QString& /*text*/) const {
  if (!HaveGuiApplication()) return 0;
  return QFontMetrics(FontForDrawing(Font())).height();
}

bool TBitmap32::RenderText(int x, int y, const QString& text, bool antialiased) {
  if (Empty() || !HaveGuiApplication()) return false;
  if (text.isEmpty()) return true;
  // QPainter straight onto Format_ARGB32 pixels leaves glyph edges on
  // transparent pixels premultiplied (dark fringes around light text on a
  // watermark layer). So QPainter only draws the glyph coverage, into a mask
  // the size of the text's box, and the colour is merged here by that
  // coverage with straight-alpha "source over".
  const QFont font = FontForDrawing(Font(), antialiased);
  const QFontMetrics metrics(font);
  // The ink can reach past the advance box (italics, side bearings): take
  // both, with a pixel to spare.
  const QRect ink = metrics.boundingRect(text).translated(0, metrics.ascent());
  const QRect advance(0, 0, metrics.horizontalAdvance(text), metrics.height());
  const QRect box = ink.united(advance).adjusted(-1, -1, 1, 1);
  const int64_t left = std::max<int64_t>(0, int64_t(x) + box.left());
  const int64_t top = std::max<int64_t>(0, int64_t(y) + box.top());
  const int64_t right = std::min<int64_t>(width_, int64_t(x) + box.right() + 1);
  const int64_t bottom = std::min<int64_t>(height_, int64_t(y) + box.bottom() + 1);
  if (right <= left || bottom <= top) return true;

  QImage mask(int(right - left), int(bottom - top), QImage::Format_Alpha8);
  if (mask.isNull()) return false;
  mask.fill(0);
  {
    QPainter painter(&mask);
    if (!painter.isActive()) return false;
    painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 255));
    painter.drawText(QPointF(double(int64_t(x) - left), double(int64_t(y) - top + metrics.ascent())),
                     text);
  }
  const TColor32 colour = Font().Color;
  for (int my = 0; my < mask.height(); ++my) {
    const uchar* coverage = mask.constScanLine(my);
    TColor32* d = PixelPtr(int(left), int(top) + my);
    for (int mx = 0; mx < mask.width(); ++mx)
      if (coverage[mx]) d[mx] = MergeReg(colour, d[mx], coverage[mx]);
  }
  return true;
}
