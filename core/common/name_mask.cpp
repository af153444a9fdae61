/*
 * Every routine tests characters one by one against kRefused, so the check and the filter agree.
 */
#include "core/common/name_mask.h"

namespace {
constexpr char16_t kRefused[] = u"\"*/:;<>?|";
}  // namespace

bool IsRefusedMaskChar(QChar c) { return QStringView(kRefused).contains(c); }

bool IsAllowedMaskText(const QString& text) {
  for (QChar c : text)
    if (IsRefusedMaskChar(c)) return false;
  return true;
}

QString WithoutRefusedMaskChars(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  for (QChar c : text)
    if (!IsRefusedMaskChar(c)) kept.append(c);
  return kept;
}

// Written by hand; a character added to kRefused must be added here too.
QString RefusedMaskCharsList() { return QStringLiteral("/ : ; * ? \" < > |"); }
