/*
 * Judges a name mask in two ways. MaskTextAccepted looks at the text as typed. MaskNamesAFile
 * fills its tags with sample values and judges the name that results. Both find the counter tag
 * with the same pattern and use its first match only.
 */
#include "core/settings/MaskRule.h"

#include <QRegularExpression>

namespace {

// The counter tag as the batch finds it: the first match only.
const QRegularExpression& CounterTag() {
  static const QRegularExpression re(QStringLiteral("%([Nn]+)(?:=(\\d+))?"));
  return re;
}

bool OnlyDots(const QString& name) {
  for (QChar c : name)
    if (c != u'.') return false;
  return true;
}

}  // namespace

bool MaskTextAccepted(const QString& mask) {
  if (mask.contains(u'/') || mask == u"." || mask == u"..") return false;
  const QRegularExpressionMatch m = CounterTag().match(mask);
  // The pattern only lets digits into the start value, so toInt fails only when the value does not
  // fit an int, as with "%N=99999999999".
  if (m.hasMatch() && m.capturedLength(2) > 0) {
    bool ok = false;
    m.captured(2).toInt(&ok, 10);
    if (!ok) return false;
  }
  return true;
}

bool MaskNamesAFile(const QString& mask, const QString& profileName) {
  QString name = mask;
  const QRegularExpressionMatch m = CounterTag().match(mask);
  name.replace(QStringLiteral("%f"), QStringLiteral("x"), Qt::CaseInsensitive);
  if (m.hasMatch()) name.replace(m.captured(0), QStringLiteral("1"), Qt::CaseInsensitive);
  // "%yyyy" is replaced before "%yy", which would otherwise turn it into "1yy".
  for (const char* tag : {"%d", "%m", "%yyyy", "%yy", "%ext"})
    name.replace(QLatin1String(tag), QStringLiteral("1"), Qt::CaseInsensitive);
  name.replace(QStringLiteral("%p"), profileName, Qt::CaseInsensitive);
  for (const char* tag : {"%w", "%h"}) name.replace(QLatin1String(tag), QStringLiteral("1"), Qt::CaseInsensitive);
  return !name.isEmpty() && !OnlyDots(name) && !name.contains(u'/');
}
