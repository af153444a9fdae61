/*
 * Converts between opacity texts, per cent and alpha bytes. ParseAlpha reads a text with
 * ParseWhole, which accepts only a sign and digits, then clamps the value through ClampWide or
 * AlphaFromPercent.
 */
#include "core/common/opacity.h"

#include <cmath>

namespace {

// Optional sign and digits; values beyond 64 bits saturate. False for any
// other text.
bool ParseWhole(const QString& text, int64_t* out) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Once v reaches the bound, further digits are ignored, so the value stops growing instead of
    // overflowing: "99999999999999999999" still parses and clamps to 255.
    if (v < (INT64_MAX - 9) / 10) v = v * 10 + (text[i].unicode() - '0');
  }
  *out = negative ? -v : v;
  return true;
}

uint8_t ClampWide(int64_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

uint8_t ClampByte(int value) { return ClampWide(value); }

uint8_t AlphaFromPercent(int percent) {
  const double alpha = std::nearbyint(double(percent) * 255.0 / 100.0);
  return alpha <= 0 ? 0 : (alpha >= 255 ? 255 : uint8_t(alpha));
}

int PercentFromAlpha(int alpha) { return int(std::nearbyint(double(ClampByte(alpha)) * 100.0 / 255.0)); }

uint8_t ParseAlpha(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return 255;
  int64_t v = 0;
  if (t.endsWith('%')) {
    t.chop(1);
    t = t.trimmed();
    if (!ParseWhole(t, &v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(t));
    // Limiting to ±1000 keeps the int conversion and the ×255 product in range; any value at that
    // limit already clamps to 0 or 255.
    const int percent = int(v < -1000 ? -1000 : (v > 1000 ? 1000 : v));
    return AlphaFromPercent(percent);
  }
  return ParseWhole(t, &v) ? ClampWide(v) : 255;
}
