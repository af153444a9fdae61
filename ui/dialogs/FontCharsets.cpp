/*
 * Holds a fixed table of character-set rows and works out which of them a font face can show, by
 * testing the face's own glyphs against each row's sample text. Both lookups scan the table in
 * order and return the first row that matches.
 */
#include "ui/dialogs/FontCharsets.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <array>

namespace {

constexpr std::array<TCharSetRec, 19> kTable = {{
    {"ANSI_CHARSET", 0, u"AaBbYyZz"},
    {"DEFAULT_CHARSET", 1, u"AaBbYyZz"},
    {"SYMBOL_CHARSET", 2, u"Symbol"},
    {"SHIFTJIS_CHARSET", 128, u"Aa\u3042\u3041\u30A2\u30A1\u4E9C\u5B87"},
    {"HANGEUL_CHARSET", 129, u"\uAC00\uB098\uB2E4AaBbYyZz"},
    {"GB2312_CHARSET", 134, u"\u5FAE\u8F6F\u4E2D\u6587\u8F6F\u4EF6"},
    {"CHINESEBIG5_CHARSET", 136, u"\u4E2D\u6587\u5B57\u578B\u7BC4\u4F8B"},
    {"OEM_CHARSET", 255, u"AaBb\u00F8\u00F1\u00FD"},
    {"JOHAB_CHARSET", 130, u"\uAC00\uB098\uB2E4AaBbYyZz"},
    {"HEBREW_CHARSET", 177, u"AaBb\u05E0\u05E1\u05E9\u05EA"},
    {"ARABIC_CHARSET", 178, u"AaBb\u0627\u0628\u062C\u062F\u0647\u0648\u0632"},
    {"GREEK_CHARSET", 161, u"AaBb\u0391\u03B1\u0392\u03B2"},
    {"TURKISH_CHARSET", 162, u"AaBb\u011E\u011F\u015E\u015F"},
    {"VIETNAMESE_CHARSET", 163, u"AaBb\u01A0\u01A1\u01AF\u01B0"},
    {"THAI_CHARSET", 222, u"AaBb\u0E2D\u0E31\u0E01\u0E29\u0E23\u0E44\u0E17\u0E22"},
    {"EASTEUROPE_CHARSET", 238, u"AaBb\u00C1\u00E1\u00D4\u00F4"},
    {"RUSSIAN_CHARSET", 204, u"AaBb\u0411\u0431\u0424\u0444"},
    {"MAC_CHARSET", 77, u"AaBbYyZz"},
    {"BALTIC_CHARSET", 186, u"AaBbYyZz"},
}};

// Sets that stand for no script a face could be asked about.
bool NamesAScript(int number) {
  // These numbers are the rows named DEFAULT, OEM, MAC, JOHAB and BALTIC in kTable.
  switch (number) {
    case 1: case 255: case 77: case 130: case 186: return false;
    default: return true;
  }
}

}  // namespace

std::span<const TCharSetRec> CharSetTable() { return kTable; }

const TCharSetRec* FindCharSetByName(const QString& name) {
  for (const TCharSetRec& r : kTable)
    if (name == QLatin1String(r.Name)) return &r;
  return nullptr;
}

const TCharSetRec* FindCharSetByNumber(int number) {
  for (const TCharSetRec& r : kTable)
    if (r.Number == number) return &r;
  return nullptr;
}

QStringList ListFontCharsets(const QString& face) {
  QStringList names;
  // An empty face name lists nothing.
  if (face.isEmpty()) return names;
  // A face that reports the symbol writing system gets the symbol row alone, with no glyph test.
  if (QFontDatabase::writingSystems(face).contains(QFontDatabase::Symbol)) {
    names << QString::fromLatin1(FindCharSetByNumber(2)->Name);
    return names;
  }
  // The face itself, not the fonts the system would fall back to.
  const QRawFont raw = QRawFont::fromFont(QFont(face));
  for (const TCharSetRec& r : kTable) {
    // The symbol row is offered only through the writing-system test above.
    if (!NamesAScript(r.Number) || r.Number == 2) continue;
    const QString sample = QString::fromUtf16(r.Sample);
    bool held = true;
    // A single sample character the face lacks drops the whole row.
    for (QChar c : sample)
      if (!raw.supportsCharacter(c)) {
        held = false;
        break;
      }
    // Rows keep table order, and a name already listed is not added again.
    if (held && !names.contains(QLatin1String(r.Name))) names << QString::fromLatin1(r.Name);
  }
  return names;
}
