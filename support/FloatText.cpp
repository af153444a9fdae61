/*
 * Formats a double by first taking its exact decimal expansion as a digit string with an exponent.
 * That string is rounded once to the needed count of digits and laid out in the general,
 * scientific or fixed form. Because rounding works on exact digits, no second rounding creeps in.
 * The locale supplies only the decimal point and the group separator.
 */
#include "support/FloatText.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// value = 0.d1d2d3... x 10^exp, digits without trailing zeros; no digits is 0.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exp = 0;
};

void StripTrailingZeros(Decimal& x) {
  while (!x.digits.empty() && x.digits.back() == '0') x.digits.pop_back();
  // Resets the exponent, so every zero has the same form: no digits and exponent 0.
  if (x.digits.empty()) x.exp = 0;
}

// The exact decimal expansion of a finite double: at most 767 significant
// digits, so 767 decimals of the scientific form print it without any
// rounding. std::to_chars, not printf: printf writes the decimal point of the
// C locale, which Qt sets from the system's (a comma in German), and the
// digits after a comma would be lost.
Decimal Exact(double v) {
  Decimal x;
  x.negative = std::signbit(v);
  const double a = std::fabs(v);
  // Both zeros return no digits; Sign then prints no minus sign for -0.
  if (a == 0.0) return x;
  char buf[820];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 767);
  if (r.ec != std::errc()) return x;
  const char* p = buf;
  const char* const end = r.ptr;
  x.digits.push_back(*p++);
  if (p < end && *p == '.') ++p;
  while (p < end && *p >= '0' && *p <= '9') x.digits.push_back(*p++);
  if (p < end && *p == 'e') {
    int e = 0;
    const char* q = p + 1;
    if (q < end && *q == '+') ++q;
    std::from_chars(q, end, e);
    // "d.ddd e E" equals 0.dddd × 10^(E+1): "1.25e+02" gives digits "125" and exp 3.
    x.exp = e + 1;
  }
  StripTrailingZeros(x);
  return x;
}

// Keeps `keep` significant digits, rounding half away from zero. With the
// exact expansion at hand, the first dropped digit alone decides.
void RoundTo(Decimal& x, int keep) {
  if (x.digits.empty() || keep >= static_cast<int>(x.digits.size())) return;
  // keep 0 still rounds: 0.006 to two decimals has digits "6" and exp -2, which becomes "1" with
  // exp -1, that is 0.01.
  if (keep < 0) {
    x.digits.clear();
    x.exp = 0;
    return;
  }
  const bool up = x.digits[static_cast<size_t>(keep)] >= '5';
  x.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && x.digits[static_cast<size_t>(i)] == '9') x.digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      x.digits.insert(x.digits.begin(), '1');
      ++x.exp;
    } else {
      ++x.digits[static_cast<size_t>(i)];
    }
  }
  StripTrailingZeros(x);
}

char DigitAt(const Decimal& x, long idx) {
  // Digits past either end read as '0', so the layouts can index past the stored digits.
  return (idx >= 0 && idx < static_cast<long>(x.digits.size())) ? x.digits[static_cast<size_t>(idx)] : '0';
}

QString ExponentText(int e, int minDigits) {
  QString s = QString::number(std::abs(e));
  // ExponentText(5, 3) gives "E+005"; with minDigits 0 it gives "E+5".
  if (s.size() < minDigits) s.prepend(QString(minDigits - s.size(), QLatin1Char('0')));
  return QString(QLatin1Char('E')) + QLatin1Char(e < 0 ? '-' : '+') + s;
}

QString Sign(const Decimal& x) { return (x.negative && !x.digits.empty()) ? QStringLiteral("-") : QString(); }

QString FixedText(Decimal x, int decimals, const QString& point, const QString& group) {
  // exp + decimals significant digits leave exactly `decimals` places after the point.
  RoundTo(x, x.exp + decimals);
  QString intPart;
  if (x.exp <= 0) {
    intPart = QStringLiteral("0");
  } else {
    for (long i = 0; i < x.exp; ++i) intPart += QLatin1Char(DigitAt(x, i));
  }
  if (!group.isEmpty()) {
    // Inserts the group separator every three digits from the right: "1234567" becomes "1,234,567"
    // with ',' as the separator.
    for (qsizetype at = intPart.size() - 3; at > 0; at -= 3) intPart.insert(at, group);
  }
  QString s = Sign(x) + intPart;
  if (decimals > 0) {
    s += point;
    for (int i = 0; i < decimals; ++i) s += QLatin1Char(DigitAt(x, static_cast<long>(x.exp) + i));
  }
  return s;
}

QString ExponentFormText(Decimal x, int precision, int expDigits, const QString& point) {
  RoundTo(x, precision);
  QString s = Sign(x);
  s += QLatin1Char(DigitAt(x, 0));
  if (precision > 1) {
    s += point;
    for (int i = 1; i < precision; ++i) s += QLatin1Char(DigitAt(x, i));
  }
  return s + ExponentText(x.digits.empty() ? 0 : x.exp - 1, expDigits);
}

QString GeneralText(Decimal x, int precision, int expDigits, const QString& point) {
  RoundTo(x, precision);
  if (x.digits.empty()) return QStringLiteral("0");
  const long n = static_cast<long>(x.digits.size());
  QString s = Sign(x);
  // Scientific form when the exponent exceeds the precision or the value is below 0.0001. 0.00001
  // (exp -4) gives "1E-5", and 1234567 at precision 5 gives "1.2346E+6".
  if (x.exp > precision || x.exp < -3) {
    s += QLatin1Char(x.digits[0]);
    if (n > 1) s += point + QString::fromLatin1(x.digits.data() + 1, n - 1);
    return s + ExponentText(x.exp - 1, expDigits);
  }
  if (x.exp <= 0) {
    // 0.0125 has digits "125" and exp -1, giving "0.0125".
    return s + QLatin1Char('0') + point + QString(-x.exp, QLatin1Char('0')) +
           QString::fromLatin1(x.digits.data(), n);
  }
  for (long i = 0; i < x.exp; ++i) s += QLatin1Char(DigitAt(x, i));
  // An integral value prints no decimal point.
  if (n > x.exp) s += point + QString::fromLatin1(x.digits.data() + x.exp, n - x.exp);
  return s;
}

}  // namespace

QString FloatToText(double value, FloatFormat format, int precision, int digits, const QLocale& locale) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  precision = qBound(1, precision, 18);
  const QString point = locale.decimalPoint();
  const Decimal x = Exact(value);
  switch (format) {
    case FloatFormat::General:
      return GeneralText(x, precision, qBound(0, digits, 4), point);
    case FloatFormat::Exponent:
      return ExponentFormText(x, precision, qBound(0, digits, 4), point);
    case FloatFormat::Fixed:
      return FixedText(x, qBound(0, digits, 18), point, QString());
    case FloatFormat::Number:
      return FixedText(x, qBound(0, digits, 18), point, locale.groupSeparator());
  }
  return QString();
}
