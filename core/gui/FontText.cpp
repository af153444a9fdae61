/*
 * Writes and reads the font text described in FontText.h, and converts between class-library
 * colours and QColor. FontToString packs the family, the size, the colour's red, green and blue
 * bytes and the style bits into one text. StringToFont checks every part before it touches the
 * font or the colour, so it either sets everything or changes nothing. Both use the same style
 * bits and the same byte order.
 */
#include "core/gui/FontText.h"

#include "core/common/natural_order.h"

#include <QStringList>

namespace {

constexpr int kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;

// A '$' text is checked digit by digit as hex, at most 8 digits; any other text must pass
// IsIntegerText. Either way the value must lie in 0..0xFFFFFF, so "$01000000" is refused by its
// range although it has only 8 digits.
bool ParseColour(const QString& text, uint32_t* out) {
  bool ok = false;
  qlonglong v = 0;
  if (text.startsWith('$')) {
    const QString hex = text.mid(1);
    if (hex.isEmpty() || hex.size() > 8) return false;
    for (QChar c : hex)
      if (!c.isDigit() && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
    v = hex.toLongLong(&ok, 16);
  } else {
    if (!IsIntegerText(text)) return false;
    v = text.toLongLong(&ok);
  }
  if (!ok || v < 0 || v > 0xFFFFFF) return false;
  *out = uint32_t(v);
  return true;
}

}  // namespace

QString FontToString(const QFont& font, const QColor& color) {
  int size = font.pointSize();
  // Points take precedence; a font sized in pixels is written as minus its pixels (16 pixels gives
  // -16), and a font with neither gives 0.
  if (size <= 0) size = font.pixelSize() > 0 ? -font.pixelSize() : 0;
  const QColor rgb = color.toRgb();
  const uint32_t bgr = uint32_t(rgb.red()) | uint32_t(rgb.green()) << 8 | uint32_t(rgb.blue()) << 16;
  const int style = (font.bold() ? kBold : 0) | (font.italic() ? kItalic : 0) | (font.underline() ? kUnderline : 0) |
                    (font.strikeOut() ? kStrikeOut : 0);
  const QString hex = QStringLiteral("%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
  return QStringList{font.family(), QString::number(size), '$' + hex, QString::number(style)}.join('|');
}

bool StringToFont(const QString& text, QFont& font, QColor& color) {
  if (text.size() < 4) return false;
  const QStringList parts = text.split('|');
  if (parts.size() != 4) return false;
  uint32_t bgr = 0;
  if (!IsIntegerText(parts[1]) || !ParseColour(parts[2], &bgr) || !IsIntegerText(parts[3])) return false;
  const int size = parts[1].toInt();
  const int style = parts[3].toInt();

  font.setFamily(parts[0]);
  if (size > 0) font.setPointSize(size);
  else if (size < 0) font.setPixelSize(-size);
  font.setBold(style & kBold);
  font.setItalic(style & kItalic);
  font.setUnderline(style & kUnderline);
  font.setStrikeOut(style & kStrikeOut);
  color = QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
  return true;
}

QColor ColorFromTColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

uint32_t TColorFromColor(const QColor& c) {
  return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}
