/*
 * Maps Windows language identifiers to their English names, and Linux locale names to those
 * identifiers. `kLanguages` is the table in picker order: `TLAnguage` searches it by identifier,
 * and `LangTableEntry` reads it by index. `kLocales` maps language, territory and script onto
 * identifiers of that table. `LangIdFromLocaleName` parses a locale name and scans `kLocales`,
 * keeping the language's first row and its first row of matching script as fallbacks. The user's
 * and the system's default identifiers are found by reading the environment variables or system
 * locale files and then mapping the result through `LangIdFromLocaleName`.
 */
#include "support/Languages.h"

#include "support/SafeFormat.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdlib>

namespace {

// Windows language identifiers and their English names, in picker order.
constexpr TLangInfo kLanguages[kLangCount] = {
    {0x0000, u"Language Neutral"},
    {0x0400, u"Process Default Language"},
    {0x0436, u"Afrikaans"},
    {0x041C, u"Albanian"},
    {0x0401, u"Arabic (Saudi Arabia)"},
    {0x0801, u"Arabic (Iraq)"},
    {0x0C01, u"Arabic (Egypt)"},
    {0x1001, u"Arabic (Libya)"},
    {0x1401, u"Arabic (Algeria)"},
    {0x1801, u"Arabic (Morocco)"},
    {0x1C01, u"Arabic (Tunisia)"},
    {0x2001, u"Arabic (Oman)"},
    {0x2401, u"Arabic (Yemen)"},
    {0x2801, u"Arabic (Syria)"},
    {0x2C01, u"Arabic (Jordan)"},
    {0x3001, u"Arabic (Lebanon)"},
    {0x3401, u"Arabic (Kuwait)"},
    {0x3801, u"Arabic (U.A.E.)"},
    {0x3C01, u"Arabic (Bahrain)"},
    {0x4001, u"Arabic (Qatar)"},
    {0x042B, u"Armenian"},
    {0x044D, u"Assamese"},
    {0x042C, u"Azeri (Latin)"},
    {0x082C, u"Azeri (Cyrillic)"},
    {0x042D, u"Basque"},
    {0x0423, u"Belarussian"},
    {0x0445, u"Bengali"},
    {0x0402, u"Bulgarian"},
    {0x0455, u"Burmese"},
    {0x0403, u"Catalan"},
    {0x0404, u"Chinese (Taiwan Region)"},
    {0x0804, u"Chinese (PRC)"},
    {0x0C04, u"Chinese (Hong Kong SAR, PRC)"},
    {0x1004, u"Chinese (Singapore)"},
    {0x1404, u"Chinese (Macau)"},
    {0x041A, u"Croatian"},
    {0x0405, u"Czech"},
    {0x0406, u"Danish"},
    {0x0413, u"Dutch (Netherlands)"},
    {0x0813, u"Dutch (Belgium)"},
    {0x0409, u"English (United States)"},
    {0x0809, u"English (United Kingdom)"},
    {0x0C09, u"English (Australian)"},
    {0x1009, u"English (Canadian)"},
    {0x1409, u"English (New Zealand)"},
    {0x1809, u"English (Ireland)"},
    {0x1C09, u"English (South Africa)"},
    {0x2009, u"English (Jamaica)"},
    {0x2409, u"English (Caribbean)"},
    {0x2809, u"English (Belize)"},
    {0x2C09, u"English (Trinidad)"},
    {0x3009, u"English (Zimbabwe)"},
    {0x3409, u"English (Philippines)"},
    {0x0425, u"Estonian"},
    {0x0438, u"Faeroese"},
    {0x0429, u"Farsi"},
    {0x040B, u"Finnish"},
    {0x040C, u"French (Standard)"},
    {0x080C, u"French (Belgian)"},
    {0x0C0C, u"French (Canadian)"},
    {0x100C, u"French (Switzerland)"},
    {0x140C, u"French (Luxembourg)"},
    {0x180C, u"French (Monaco)"},
    {0x0456, u"Galician"},
    {0x0437, u"Georgian"},
    {0x0407, u"German (Standard)"},
    {0x0807, u"German (Switzerland)"},
    {0x0C07, u"German (Austria)"},
    {0x1007, u"German (Luxembourg)"},
    {0x1407, u"German (Liechtenstein)"},
    {0x0408, u"Greek"},
    {0x0447, u"Gujarati"},
    {0x040D, u"Hebrew"},
    {0x0439, u"Hindi"},
    {0x040E, u"Hungarian"},
    {0x040F, u"Icelandic"},
    {0x0421, u"Indonesian"},
    {0x0410, u"Italian (Standard)"},
    {0x0810, u"Italian (Switzerland)"},
    {0x0411, u"Japanese"},
    {0x044B, u"Kannada"},
    {0x0860, u"Kashmiri (India)"},
    {0x043F, u"Kazakh"},
    {0x0457, u"Konkani"},
    {0x0412, u"Korean"},
    {0x0812, u"Korean (Johab)"},
    {0x0426, u"Latvian"},
    {0x0427, u"Lithuanian"},
    {0x0827, u"Lithuanian (Classic)"},
    {0x042F, u"Macedonian"},
    {0x043E, u"Malay (Malaysian)"},
    {0x083E, u"Malay (Brunei Darussalam)"},
    {0x044C, u"Malayalam"},
    {0x0458, u"Manipuri"},
    {0x044E, u"Marathi"},
    {0x0861, u"Nepali (India)"},
    {0x0414, u"Norwegian (Bokmal)"},
    {0x0814, u"Norwegian (Nynorsk)"},
    {0x0448, u"Oriya"},
    {0x0415, u"Polish"},
    {0x0416, u"Portuguese (Brazil)"},
    {0x0816, u"Portuguese (Standard)"},
    {0x0446, u"Punjabi"},
    {0x0418, u"Romanian"},
    {0x0419, u"Russian"},
    {0x044F, u"Sanskrit"},
    {0x0C1A, u"Serbian (Cyrillic)"},
    {0x081A, u"Serbian (Latin)"},
    {0x0459, u"Sindhi"},
    {0x041B, u"Slovak"},
    {0x0424, u"Slovenian"},
    {0x040A, u"Spanish (Traditional Sort)"},
    {0x080A, u"Spanish (Mexican)"},
    {0x0C0A, u"Spanish (Modern Sort)"},
    {0x100A, u"Spanish (Guatemala)"},
    {0x140A, u"Spanish (Costa Rica)"},
    {0x180A, u"Spanish (Panama)"},
    {0x1C0A, u"Spanish (Dominican Republic)"},
    {0x200A, u"Spanish (Venezuela)"},
    {0x240A, u"Spanish (Colombia)"},
    {0x280A, u"Spanish (Peru)"},
    {0x2C0A, u"Spanish (Argentina)"},
    {0x300A, u"Spanish (Ecuador)"},
    {0x340A, u"Spanish (Chile)"},
    {0x380A, u"Spanish (Uruguay)"},
    {0x3C0A, u"Spanish (Paraguay)"},
    {0x400A, u"Spanish (Bolivia)"},
    {0x440A, u"Spanish (El Salvador)"},
    {0x480A, u"Spanish (Honduras)"},
    {0x4C0A, u"Spanish (Nicaragua)"},
    {0x500A, u"Spanish (Puerto Rico)"},
    {0x0430, u"Sutu"},
    {0x0441, u"Swahili (Kenya)"},
    {0x041D, u"Swedish"},
    {0x081D, u"Swedish (Finland)"},
    {0x0449, u"Tamil"},
    {0x0444, u"Tatar (Tatarstan)"},
    {0x044A, u"Telugu"},
    {0x041E, u"Thai"},
    {0x041F, u"Turkish"},
    {0x0422, u"Ukrainian"},
    {0x0420, u"Urdu (Pakistan)"},
    {0x0820, u"Urdu (India)"},
    {0x0443, u"Uzbek (Latin)"},
    {0x0843, u"Uzbek (Cyrillic)"},
    {0x042A, u"Vietnamese"},
};

// Locales of the table's languages. The first row of a language is its main
// identifier, taken when only the language matches. `script` is the locale
// modifier that selects a script ("latin", "cyrillic") or a sort.
struct LocaleRow {
  // Lowercase language code; it is compared with the lowercased first part of the locale name.
  const char* language;
  // Uppercase territory; it is compared with the uppercased first part of the name that is not a
  // four-letter script subtag.
  const char* territory;
  // An empty script matches any modifier except "latin", "cyrillic" and "traditional", so
  // "de_DE@euro" still finds the German rows.
  const char* script;
  // An identifier of `kLanguages`; several rows share one (he/iw, id/in, nb/no, and Serbian Latin
  // for both RS and ME).
  std::uint16_t id;
};

// Row order matters: a language's first row is its fallback when only the language matches. For
// example, zh falls back to 0x0804 even though `kLanguages` lists 0x0404 first, and es falls back
// to 0x0C0A, not 0x040A.
constexpr LocaleRow kLocales[] = {
    {"af", "ZA", "", 0x0436},
    {"sq", "AL", "", 0x041C},
    {"ar", "SA", "", 0x0401},
    {"ar", "IQ", "", 0x0801},
    {"ar", "EG", "", 0x0C01},
    {"ar", "LY", "", 0x1001},
    {"ar", "DZ", "", 0x1401},
    {"ar", "MA", "", 0x1801},
    {"ar", "TN", "", 0x1C01},
    {"ar", "OM", "", 0x2001},
    {"ar", "YE", "", 0x2401},
    {"ar", "SY", "", 0x2801},
    {"ar", "JO", "", 0x2C01},
    {"ar", "LB", "", 0x3001},
    {"ar", "KW", "", 0x3401},
    {"ar", "AE", "", 0x3801},
    {"ar", "BH", "", 0x3C01},
    {"ar", "QA", "", 0x4001},
    {"hy", "AM", "", 0x042B},
    {"as", "IN", "", 0x044D},
    {"az", "AZ", "latin", 0x042C},
    {"az", "AZ", "cyrillic", 0x082C},
    {"eu", "ES", "", 0x042D},
    {"be", "BY", "", 0x0423},
    {"bn", "IN", "", 0x0445},
    {"bg", "BG", "", 0x0402},
    {"my", "MM", "", 0x0455},
    {"ca", "ES", "", 0x0403},
    {"zh", "CN", "", 0x0804},
    {"zh", "TW", "", 0x0404},
    {"zh", "HK", "", 0x0C04},
    {"zh", "SG", "", 0x1004},
    {"zh", "MO", "", 0x1404},
    {"hr", "HR", "", 0x041A},
    {"cs", "CZ", "", 0x0405},
    {"da", "DK", "", 0x0406},
    {"nl", "NL", "", 0x0413},
    {"nl", "BE", "", 0x0813},
    {"en", "US", "", 0x0409},
    {"en", "GB", "", 0x0809},
    {"en", "AU", "", 0x0C09},
    {"en", "CA", "", 0x1009},
    {"en", "NZ", "", 0x1409},
    {"en", "IE", "", 0x1809},
    {"en", "ZA", "", 0x1C09},
    {"en", "JM", "", 0x2009},
    {"en", "BZ", "", 0x2809},
    {"en", "TT", "", 0x2C09},
    {"en", "ZW", "", 0x3009},
    {"en", "PH", "", 0x3409},
    {"et", "EE", "", 0x0425},
    {"fo", "FO", "", 0x0438},
    {"fa", "IR", "", 0x0429},
    {"fi", "FI", "", 0x040B},
    {"fr", "FR", "", 0x040C},
    {"fr", "BE", "", 0x080C},
    {"fr", "CA", "", 0x0C0C},
    {"fr", "CH", "", 0x100C},
    {"fr", "LU", "", 0x140C},
    {"fr", "MC", "", 0x180C},
    {"gl", "ES", "", 0x0456},
    {"ka", "GE", "", 0x0437},
    {"de", "DE", "", 0x0407},
    {"de", "CH", "", 0x0807},
    {"de", "AT", "", 0x0C07},
    {"de", "LU", "", 0x1007},
    {"de", "LI", "", 0x1407},
    {"el", "GR", "", 0x0408},
    {"gu", "IN", "", 0x0447},
    {"he", "IL", "", 0x040D},
    {"iw", "IL", "", 0x040D},
    {"hi", "IN", "", 0x0439},
    {"hu", "HU", "", 0x040E},
    {"is", "IS", "", 0x040F},
    {"id", "ID", "", 0x0421},
    {"in", "ID", "", 0x0421},
    {"it", "IT", "", 0x0410},
    {"it", "CH", "", 0x0810},
    {"ja", "JP", "", 0x0411},
    {"kn", "IN", "", 0x044B},
    {"ks", "IN", "", 0x0860},
    {"kk", "KZ", "", 0x043F},
    {"kok", "IN", "", 0x0457},
    {"ko", "KR", "", 0x0412},
    {"lv", "LV", "", 0x0426},
    {"lt", "LT", "", 0x0427},
    {"mk", "MK", "", 0x042F},
    {"ms", "MY", "", 0x043E},
    {"ms", "BN", "", 0x083E},
    {"ml", "IN", "", 0x044C},
    {"mni", "IN", "", 0x0458},
    {"mr", "IN", "", 0x044E},
    {"ne", "IN", "", 0x0861},
    {"nb", "NO", "", 0x0414},
    {"no", "NO", "", 0x0414},
    {"nn", "NO", "", 0x0814},
    {"or", "IN", "", 0x0448},
    {"pl", "PL", "", 0x0415},
    {"pt", "BR", "", 0x0416},
    {"pt", "PT", "", 0x0816},
    {"pa", "IN", "", 0x0446},
    {"ro", "RO", "", 0x0418},
    {"ru", "RU", "", 0x0419},
    {"sa", "IN", "", 0x044F},
    {"sr", "RS", "cyrillic", 0x0C1A},
    {"sr", "RS", "latin", 0x081A},
    {"sr", "ME", "latin", 0x081A},
    {"sd", "IN", "", 0x0459},
    {"sk", "SK", "", 0x041B},
    {"sl", "SI", "", 0x0424},
    {"es", "ES", "", 0x0C0A},
    {"es", "ES", "traditional", 0x040A},
    {"es", "MX", "", 0x080A},
    {"es", "GT", "", 0x100A},
    {"es", "CR", "", 0x140A},
    {"es", "PA", "", 0x180A},
    {"es", "DO", "", 0x1C0A},
    {"es", "VE", "", 0x200A},
    {"es", "CO", "", 0x240A},
    {"es", "PE", "", 0x280A},
    {"es", "AR", "", 0x2C0A},
    {"es", "EC", "", 0x300A},
    {"es", "CL", "", 0x340A},
    {"es", "UY", "", 0x380A},
    {"es", "PY", "", 0x3C0A},
    {"es", "BO", "", 0x400A},
    {"es", "SV", "", 0x440A},
    {"es", "HN", "", 0x480A},
    {"es", "NI", "", 0x4C0A},
    {"es", "PR", "", 0x500A},
    {"st", "ZA", "", 0x0430},
    {"sw", "KE", "", 0x0441},
    {"sv", "SE", "", 0x041D},
    {"sv", "FI", "", 0x081D},
    {"ta", "IN", "", 0x0449},
    {"tt", "RU", "", 0x0444},
    {"te", "IN", "", 0x044A},
    {"th", "TH", "", 0x041E},
    {"tr", "TR", "", 0x041F},
    {"uk", "UA", "", 0x0422},
    {"ur", "PK", "", 0x0420},
    {"ur", "IN", "", 0x0820},
    {"uz", "UZ", "latin", 0x0443},
    {"uz", "UZ", "cyrillic", 0x0843},
    {"vi", "VN", "", 0x042A},
};

// Builds the text `DescribeLanguage` returns. The identifier fills both the decimal and the hex
// field, so 0x040C with "French (Standard)" gives "1036 (0x040Ch) - French (Standard)".
QString FormatLanguage(std::uint16_t id, const QString& name) {
  const int v = id;
  return SafeWideFormat(QStringLiteral("%d (0x%.4xh) - %s"), {v, v, name});
}

// Checks the variables in the order LC_ALL, LC_MESSAGES, LANG and takes the first one that is set
// and not empty. When none is, the result is empty, which `LangIdFromLocaleName` maps to 0x0409.
QString LocaleFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return QString::fromLocal8Bit(v);
  }
  return QString();
}

// LANG=... from a system locale file (values may be quoted).
QString LangFromFile(const QString& path) {
  // A missing or unreadable file gives an empty string, so the caller tries its next file.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream in(&f);
  QString found;
  // The scan goes to the end of the file, so when LANG= appears more than once, the last one wins.
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.startsWith(QLatin1String("LANG="))) continue;
    QString v = line.mid(5).trimmed();
    // A pair of quotes is stripped only when the first and last characters are the same quote:
    // "\"de_DE.UTF-8\"" becomes de_DE.UTF-8. Mismatched quotes are kept as they are.
    if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) && v.endsWith(v.at(0)))
      v = v.mid(1, v.size() - 2);
    found = v;
  }
  return found;
}

}  // namespace

// No bounds check: `index` must be 0..kLangCount-1.
const TLangInfo& LangTableEntry(int index) { return kLanguages[index]; }

// Two linear passes. An exact match of all 16 bits always wins over the primary-language match.
bool TLAnguage::FindLanguage(std::uint16_t id) {
  for (int i = 0; i < kLangCount; ++i) {
    if (kLanguages[i].id == id) {
      index_ = i;
      exact_ = true;
      return true;
    }
  }
  // Keeps the low 10 bits. For example, 0x0800 becomes 0x0000 and is found as entry 0, "Language
  // Neutral", with `exact_` false.
  const std::uint16_t primary = id & 0x3FF;
  for (int i = 0; i < kLangCount; ++i) {
    if (kLanguages[i].id == primary) {
      index_ = i;
      exact_ = false;
      return true;
    }
  }
  // Resets the index, so `GetLanguageName` returns an empty name after a failed search.
  index_ = -1;
  exact_ = false;
  return false;
}

QString TLAnguage::GetLanguageName() const {
  // Guards against the -1 that a failed or never-run search leaves.
  if (!IndexInRange(index_, 0, kLangCount)) return QString();
  return QString::fromUtf16(kLanguages[index_].name);
}

// The result of `FindLanguage` is not checked. An identifier missing from the table leaves
// `index_` at -1, so the name after " - " is empty.
QString TLAnguage::DescribeLanguage(std::uint16_t id) {
  FindLanguage(id);
  return FormatLanguage(id, GetLanguageName());
}

QString TLAnguage::SystemDefaultLanguage() { return DescribeLanguage(SystemDefaultLangId()); }

QString TLAnguage::UserDefaultLanguage() { return DescribeLanguage(UserDefaultLangId()); }

std::uint16_t LangIdFromLocaleName(const QString& localeName) {
  QString name = localeName.trimmed();
  QString modifier;
  // The modifier is split off first because it follows the codeset. "sr_RS.UTF-8@latin" gives the
  // modifier "latin", and the dot step below then cuts the name to "sr_RS".
  const qsizetype at = name.indexOf(QLatin1Char('@'));
  if (at >= 0) {
    modifier = name.mid(at + 1).toLower();
    name.truncate(at);
  }
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  // This runs after the codeset is removed, so "C.UTF-8" also maps to 0x0409.
  if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return 0x0409;

  // Splits on '_' or '-', dropping empty parts. A name made only of separators, such as "_", has
  // no parts and gives 0x0000.
  const QStringList parts = name.split(QRegularExpression(QStringLiteral("[_-]")), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return 0x0000;
  const QString language = parts.first().toLower();
  QString territory;
  // Any four-letter part is treated as a script subtag, and only Latn and Cyrl change the
  // modifier. The first other part becomes the territory and later parts are ignored. For example,
  // "sr-Latn-RS" gives the modifier latin and the territory RS, hence 0x081A.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& p = parts.at(i);
    if (p.size() == 4) {  // a BCP 47 script subtag: Latn, Cyrl
      if (p.compare(QLatin1String("Latn"), Qt::CaseInsensitive) == 0) modifier = QStringLiteral("latin");
      else if (p.compare(QLatin1String("Cyrl"), Qt::CaseInsensitive) == 0) modifier = QStringLiteral("cyrillic");
    } else if (territory.isEmpty()) {
      territory = p.toUpper();
    }
  }

  // `first` is the language's first row. `sameScript` is its first row whose script matches the
  // modifier, whatever its territory.
  const LocaleRow* first = nullptr;
  const LocaleRow* sameScript = nullptr;
  for (const LocaleRow& r : kLocales) {
    if (language != QLatin1String(r.language)) continue;
    if (!first) first = &r;
    // For "es_ES@traditional", the row with the empty script fails this test because the modifier
    // is "traditional". The "traditional" row then matches and returns 0x040A, while a plain
    // "es_ES" returns the empty-script row's 0x0C0A.
    const bool scriptMatches = modifier == QLatin1String(r.script) ||
                               (*r.script == '\0' && modifier != QLatin1String("latin") &&
                                modifier != QLatin1String("cyrillic") && modifier != QLatin1String("traditional"));
    if (!scriptMatches) continue;
    // An exact language, territory and script match returns at once, so an earlier row never
    // shadows a later exact row.
    if (territory == QLatin1String(r.territory)) return r.id;
    if (!sameScript) sameScript = &r;
  }
  // A script the table has no row for (e.g. a plain "sr_RS" is Cyrillic,
  // its first row) falls back to the language's main identifier.
  if (sameScript && !modifier.isEmpty() && *sameScript->script != '\0') return sameScript->id;
  // Reached when no script was asked for, when the matching row has no script, or when no row had
  // the script. For example, "de_BR" gives 0x0407 and "sr_RS@foo" gives 0x0C1A.
  if (first) return first->id;
  // The language has no row in `kLocales`: Language Neutral.
  return 0x0000;
}

// With none of the variables set, the empty name maps to 0x0409.
std::uint16_t UserDefaultLangId() { return LangIdFromLocaleName(LocaleFromEnvironment()); }

// The files are tried in order, and the first one giving a non-empty LANG decides. A missing file
// simply yields nothing, so the next one is tried.
std::uint16_t SystemDefaultLangId() {
  for (const char* path : {"/etc/locale.conf", "/etc/default/locale"}) {
    const QString v = LangFromFile(QString::fromLatin1(path));
    if (!v.isEmpty()) return LangIdFromLocaleName(v);
  }
  return UserDefaultLangId();
}
