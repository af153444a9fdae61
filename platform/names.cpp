/*
 * Converts between the system's byte names and QString. Each byte outside valid UTF-8 becomes the
 * unit 0xDC00 plus that byte, and turns back into the byte on the way out. NameFromSystem accepts
 * only shortest-form sequences of Unicode scalar values through ValidSequence. SystemName,
 * DisplayName and HoldsEscapedBytes recognise escapes only through IsEscapeAt, so a low surrogate
 * that completes a pair is never read as a byte.
 */
#include "platform/names.h"

#include <cstring>

namespace plat {
namespace {

// Bytes below 0x80 are always valid UTF-8, so only bytes 0x80 to 0xFF are escaped, into DC80 to
// DCFF.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

// An escaped byte: a unit of the range that is not the second half of a
// surrogate pair (U+10080 is D800 DC80).
bool IsEscapeAt(const QString& s, qsizetype i) {
  const char16_t u = s[i].unicode();
  if (u < kEscapeFirst || u > kEscapeLast) return false;
  return i == 0 || !QChar::isHighSurrogate(s[i - 1].unicode());
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p (n bytes left), or 0.
int ValidSequence(const unsigned char* p, qsizetype n) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 could only start overlong forms, so they are refused.
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && Continuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !Continuation(p[1]) || !Continuation(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !Continuation(p[1]) || !Continuation(p[2]) || !Continuation(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

QString NameFromSystem(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  // The common case: valid UTF-8 throughout.
  qsizetype i = 0;
  while (i < n) {
    const int len = ValidSequence(p + i, n - i);
    if (len == 0) break;
    i += len;
  }
  // Fast path: the whole array is valid, so it is decoded in one call.
  if (i == n) return QString::fromUtf8(bytes);

  // The valid prefix, up to the first bad byte, is decoded at once.
  QString out = QString::fromUtf8(bytes.constData(), i);
  while (i < n) {
    const int len = ValidSequence(p + i, n - i);
    if (len == 0) {
      // Example: the byte 0xFF becomes U+DCFF, one unit per byte.
      out += QChar(char16_t(0xDC00 + p[i]));
      ++i;
      continue;
    }
    out += QString::fromUtf8(bytes.constData() + i, len);
    i += len;
  }
  return out;
}

QString NameFromSystem(const char* bytes) {
  // A null pointer gives an empty name.
  return bytes ? NameFromSystem(QByteArray(bytes, qsizetype(std::strlen(bytes)))) : QString();
}

QByteArray SystemName(const QString& name) {
  if (!HoldsEscapedBytes(name)) return name.toUtf8();
  QByteArray out;
  // Three bytes per UTF-16 unit is the most UTF-8 needs.
  out.reserve(name.size() * 3);
  qsizetype start = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!IsEscapeAt(name, i)) continue;
    out += QStringView(name).mid(start, i - start).toUtf8();
    // Example: U+DCFF becomes the byte 0xFF again.
    out += char(name[i].unicode() - 0xDC00);
    start = i + 1;
  }
  out += QStringView(name).mid(start).toUtf8();
  return out;
}

QString DisplayName(const QString& name) {
  if (!HoldsEscapedBytes(name)) return name;
  QString out = name;
  for (qsizetype i = 0; i < name.size(); ++i)
    if (IsEscapeAt(name, i)) out[i] = QChar(char16_t(0xFFFD));
  return out;
}

bool HoldsEscapedBytes(const QString& name) {
  for (qsizetype i = 0; i < name.size(); ++i)
    if (IsEscapeAt(name, i)) return true;
  return false;
}

QString FileUriOfName(const QString& name) {
  // toPercentEncoding leaves unreserved ASCII alone and is told to keep '/'.
  return QStringLiteral("file://") + QString::fromLatin1(SystemName(name).toPercentEncoding("/"));
}

}  // namespace plat
