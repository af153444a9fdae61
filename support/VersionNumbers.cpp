#include "support/VersionNumbers.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Decimal digits as a non-negative 32-bit signed integer; empty, non-digit or
// out-of-range text gives 0.
std::int64_t DigitsToInt32(const QString& digits) {
  if (digits.isEmpty()) return 0;
  std::int64_t v = 0;
  for (QChar c : digits) {
    if (!IsDigit(c)) return 0;
    v = v * 10 + (c.unicode() - '0');
    if (v > INT32_MAX) return 0;
  }
  return v;
}

// Strict decimal number with '.' as the separator: optional blanks, sign,
// digits, optional fraction, optional exponent, nothing after.
bool ReadCNumber(const QString& s, double* out) {
  const QByteArray a = s.toLatin1();
  if (a.isEmpty() || a.contains('\0')) return false;
  const char* p = a.constData();
  while (*p == ' ') ++p;
  // Only what a plain decimal literal holds: no hex, no "inf", no "nan".
  for (const char* q = p; *q; ++q) {
    const char c = *q;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  }
  if (!*p) return false;
  // std::from_chars, not strtod: strtod reads the decimal point of the C
  // locale, which Qt sets from the system's (a comma in German).
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  const char* const end = a.constData() + a.size();
  double v = 0;
  const std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

TPackedVersion VersionStrToInt(const QString& s) {
  std::int64_t parts[5] = {0, 0, 0, 0, 0};
  int read = 0;
  QString buffer;
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n && read < 5; ++i) {
    const QChar c = s.at(i);
    if (IsDigit(c) && buffer.size() < 24) buffer += c;
    if (c == QLatin1Char('.') || c == QLatin1Char(',') || i == n - 1) {
      parts[read++] = DigitsToInt32(buffer);
      buffer.clear();
    }
  }
  return (static_cast<TPackedVersion>(parts[0] & 0xFF) << 24) | (static_cast<TPackedVersion>(parts[1] & 0xFF) << 16) |
         (static_cast<TPackedVersion>(parts[2] & 0x3F) << 10) | static_cast<TPackedVersion>(parts[3] & 0x3FF);
}

QString VersionIntToStr(TPackedVersion v) {
  return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 10) & 0x3F).arg(v & 0x3FF);
}

TPackedVersion VersionHexToInt(const QString& hex) {
  bool ok = false;
  const qulonglong v = hex.trimmed().toULongLong(&ok, 16);
  return (ok && v <= 0xFFFFFFFFULL) ? static_cast<TPackedVersion>(v) : 0;
}

int CompareVersions(const QString& a, const QString& b) {
  const qsizetype na = a.size();
  const qsizetype nb = b.size();
  qsizetype pa = 0;
  qsizetype pb = 0;
  auto inGroup = [](QChar c) { return c == QLatin1Char('\t') || c == QLatin1Char(' ') || IsDigit(c); };
  auto nextGroup = [&inGroup](const QString& s, qsizetype n, qsizetype& p) {
    while (p < n && !inGroup(s.at(p))) ++p;
    QString g;
    while (p < n && inGroup(s.at(p))) {
      if (s.at(p) != QLatin1Char(' ')) g += s.at(p);
      ++p;
    }
    return DigitsToInt32(g);  // a tab makes the group unreadable: 0
  };
  for (;;) {
    const std::int64_t va = nextGroup(a, na, pa);
    const std::int64_t vb = nextGroup(b, nb, pb);
    const std::int64_t d = va - vb;  // both in [0, 2^31): fits in 32 bits
    if (d != 0) return static_cast<int>(d);
    if (pa >= na && pb >= nb) return 0;
  }
}

double StrToFloatLoose(const QString& input) {
  if (input.isEmpty()) return 0;
  QString s = input;
  const qsizetype comma = s.indexOf(QLatin1Char(','));
  if (comma >= 0) s[comma] = QLatin1Char('.');
  double v = 0;
  if (ReadCNumber(s, &v)) return v;

  // Keep the first '.' as the decimal separator and drop every other blank,
  // comma, dot and letter: "2.10 Build 5" -> "2.105".
  const QString sep = QLocale().decimalPoint();
  qsizetype dot = s.indexOf(QLatin1Char('.'));
  QString cleaned;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (i == dot) {
      cleaned += sep;
      if (i == s.size() - 1) cleaned += QLatin1Char('0');
      continue;
    }
    const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') || letter) continue;
    cleaned += c;
  }
  // The locale's conversion: sign, digits, the separator, digits; anything
  // else is a conversion error, which reads as 0.
  QString canonical;
  bool digits = false;
  bool seenSep = false;
  qsizetype i = 0;
  if (cleaned.startsWith(QLatin1Char('-')) || cleaned.startsWith(QLatin1Char('+'))) {
    canonical += cleaned.at(0);
    i = 1;
  }
  while (i < cleaned.size()) {
    if (!seenSep && QStringView(cleaned).mid(i).startsWith(sep)) {
      canonical += QLatin1Char('.');
      seenSep = true;
      i += sep.size();
      continue;
    }
    const QChar c = cleaned.at(i);
    if (!IsDigit(c)) return 0;
    canonical += c;
    digits = true;
    ++i;
  }
  if (!digits) return 0;
  return ReadCNumber(canonical, &v) ? v : 0;
}
