#pragma once
// The fixed table of Windows language identifiers with their English names,
// the lookup TLAnguage, and how a Linux locale maps onto the table.
//
// The table's order is the order of the languages in the language picker;
// entry 0 is "Language Neutral", entry 1 "Process Default Language".
#include <QString>

#include <cstdint>

struct TLangInfo {
  std::uint16_t id;
  const char16_t* name;
};

inline constexpr int kLangCount = 146;
// Entries 0..kLangCount-1, in table order.
const TLangInfo& LangTableEntry(int index);

// low <= value < high.
constexpr bool IndexInRange(int value, int low, int high) { return low <= value && value < high; }

class TLAnguage {
 public:
  TLAnguage() = default;

  // First an exact search of all 16 bits; then a search for an entry whose
  // whole identifier equals the sought one's primary language (its low 10
  // bits), which in this table only entry 0 can satisfy (0x0800 is found as
  // "Language Neutral", not exact). Sets Index (-1 when not found) and Exact.
  bool FindLanguage(std::uint16_t id);
  int Index() const { return index_; }
  bool Exact() const { return exact_; }

  // The English name at Index; empty when Index is outside the table.
  QString GetLanguageName() const;

  // "%d (0x%.4xh) - %s" of the system's / the user's default language
  // identifier: "1036 (0x040Ch) - French (Standard)"; an identifier missing
  // from the table gets an empty name after " - ".
  QString SystemDefaultLanguage();
  QString UserDefaultLanguage();
  // The same text for any identifier.
  QString DescribeLanguage(std::uint16_t id);

 private:
  int index_ = -1;
  bool exact_ = false;
};

// ---- Linux locales as Windows language identifiers -------------------------
//
// A locale name "ll[_CC][.codeset][@modifier]" (also "ll-CC") is mapped:
//  1. "C", "POSIX" and the empty name are American English, 0x0409, the
//     language of the messages in that locale.
//  2. Language and territory (and the script a modifier "@latin" or
//     "@cyrillic" names) equal to a table language's: that identifier
//     (de_CH -> 0x0807 German (Switzerland), sr_RS@latin -> 0x081A).
//  3. Only the language matches: that language's main identifier
//     (de_BR -> 0x0407 German (Standard), es_US -> 0x0C0A, zh_xx -> 0x0804).
//  4. A language the table does not hold: 0x0000 Language Neutral, so no
//     language pack is picked for it.
// Spanish of Spain maps to 0x0C0A (Spanish (Modern Sort)); 0x040A
// (Traditional Sort) is reached only by the modifier "@traditional".
std::uint16_t LangIdFromLocaleName(const QString& localeName);

// The user's language: the locale named by LC_ALL, else LC_MESSAGES, else
// LANG (the first one set and not empty), mapped as above.
std::uint16_t UserDefaultLangId();
// The system's language: LANG of /etc/locale.conf, else of
// /etc/default/locale; the user's language when neither names one.
std::uint16_t SystemDefaultLangId();
