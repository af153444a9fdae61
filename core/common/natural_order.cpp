/*
 * Walks both texts together, comparing digit runs by numeric value and other characters by
 * case-folded code. When those are all equal it decides by leading zeros and then by exact codes,
 * so only identical texts compare equal.
 */
#include "core/common/natural_order.h"

#include <climits>

namespace {

bool IsDigit(QChar c) { return c.isDigit(); }

// Compares two characters without regard to case.
int CompareChar(QChar a, QChar b) {
  const char16_t fa = a.toCaseFolded().unicode(), fb = b.toCaseFolded().unicode();
  return fa == fb ? 0 : (fa < fb ? -1 : 1);
}

}  // namespace

int NaturalCompare(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  int zeroTie = 0;  // first difference in leading zeros, for equal numbers
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      qsizetype za = i, zb = j;
      while (za < a.size() && IsDigit(a[za]) && a[za].digitValue() == 0) ++za;
      while (zb < b.size() && IsDigit(b[zb]) && b[zb].digitValue() == 0) ++zb;
      qsizetype ea = za, eb = zb;
      while (ea < a.size() && IsDigit(a[ea])) ++ea;
      while (eb < b.size() && IsDigit(b[eb])) ++eb;
      // Without leading zeros the longer run is the bigger number.
      if (ea - za != eb - zb) return ea - za < eb - zb ? -1 : 1;
      for (qsizetype k = 0; k < ea - za; ++k) {
        const int da = a[za + k].digitValue(), db = b[zb + k].digitValue();
        if (da != db) return da < db ? -1 : 1;
      }
      // Only the first run that differs in zeros decides: "x01" against "x1" records 1, so it
      // sorts after, and later runs cannot change that.
      if (zeroTie == 0 && (za - i) != (zb - j)) zeroTie = (za - i) < (zb - j) ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    const int c = CompareChar(a[i], b[j]);
    if (c != 0) return c;
    ++i;
    ++j;
  }
  // A text that goes on past the other's end sorts after it: "img" before "img2".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  if (zeroTie != 0) return zeroTie;
  // Texts equal apart from case end here: "A" against "a" is decided by raw UTF-16 codes.
  const int exact = a.compare(b);
  return exact == 0 ? 0 : (exact < 0 ? -1 : 1);
}

int NaturalCompareStrings(const QStringList& list, int index1, int index2) {
  return NaturalCompare(list.at(index1), list.at(index2));
}

bool IsIntegerText(const QString& text) {
  qsizetype i = 0;
  // An empty text or a lone sign is no number. Too many digits for 64 bits make toLongLong fail,
  // and the range check refuses values beyond 32 bits, such as 3000000000.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (qsizetype k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  return ok && v >= INT_MIN && v <= INT_MAX;
}
