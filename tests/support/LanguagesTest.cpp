/*
 * Checks the language table and its lookups. The table must hold unique identifiers in picker
 * order. FindLanguage must report whether an identifier matched and whether the match was exact.
 * DescribeLanguage must format an identifier with its name, and locale names and the locale
 * variables must map to identifiers.
 */
#include "support/Languages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LanguageTable, HoldsEveryIdentifierOnceInPickerOrder) {
  std::set<std::uint16_t> ids;
  // A set drops duplicates, so a set as large as kLangCount shows that no identifier repeats.
  for (int i = 0; i < kLangCount; ++i) ids.insert(LangTableEntry(i).id);
  EXPECT_EQ(ids.size(), static_cast<size_t>(kLangCount));
  // The first two entries and the last one pin the order the picker shows.
  EXPECT_EQ(LangTableEntry(0).id, 0x0000);
  EXPECT_EQ(LangTableEntry(1).id, 0x0400);
  EXPECT_EQ(LangTableEntry(kLangCount - 1).id, 0x042A);
  EXPECT_EQ(QString::fromUtf16(LangTableEntry(kLangCount - 1).name), QStringLiteral("Vietnamese"));
}

TEST(LanguageTable, FindLanguage) {
  struct {
    std::uint16_t id;
    bool found;
    bool exact;
    const char* name;
  } cases[] = {
      {1036, true, true, "French (Standard)"},
      {0x0C0C, true, true, "French (Canadian)"},
      {0x1C0C, false, false, ""},
      {0x0800, true, false, "Language Neutral"},  // primary language 0
      {0x0462, false, false, ""},
      {0x0000, true, true, "Language Neutral"},
  };
  // A miss leaves Index at -1 and the name empty; 0x0800 finds an entry without being exact.
  for (const auto& c : cases) {
    TLAnguage l;
    EXPECT_EQ(l.FindLanguage(c.id), c.found) << c.id;
    EXPECT_EQ(l.Exact(), c.exact) << c.id;
    EXPECT_EQ(l.GetLanguageName(), QString::fromUtf8(c.name)) << c.id;
    if (!c.found) {
      EXPECT_EQ(l.Index(), -1);
    }
  }
}

TEST(LanguageTable, DescribesAnIdentifier) {
  TLAnguage l;
  EXPECT_EQ(l.DescribeLanguage(1036), QStringLiteral("1036 (0x040Ch) - French (Standard)"));
  // An unknown identifier still gets both numbers, with nothing after the dash, and the next check
  // shows the call also sets the object's name.
  EXPECT_EQ(l.DescribeLanguage(0x0462), QStringLiteral("1122 (0x0462h) - "));
  EXPECT_EQ(l.GetLanguageName(), QString());
  // The range is half-open: the lower bound is in, while the upper bound and anything below the
  // lower bound are out.
  EXPECT_TRUE(IndexInRange(0, 0, 146));
  EXPECT_FALSE(IndexInRange(146, 0, 146));
  EXPECT_FALSE(IndexInRange(-1, 0, 146));
}

TEST(LanguageTable, LocaleNamesMapToIdentifiers) {
  struct {
    const char* locale;
    std::uint16_t id;
  } cases[] = {
      {"fr_FR.UTF-8", 0x040C}, {"fr_CA.UTF-8", 0x0C0C}, {"de_CH", 0x0807},   {"de_DE@euro", 0x0407},
      {"de_BR.UTF-8", 0x0407}, {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},   {"en", 0x0409},
      {"C", 0x0409},           {"C.UTF-8", 0x0409},     {"POSIX", 0x0409},   {"", 0x0409},
      {"sr_RS", 0x0C1A},       {"sr_RS@latin", 0x081A}, {"sr-Latn-RS", 0x081A}, {"uz_UZ", 0x0443},
      {"uz_UZ@cyrillic", 0x0843}, {"es_ES.UTF-8", 0x0C0A}, {"es_ES@traditional", 0x040A}, {"es_US", 0x0C0A},
      {"es_MX", 0x080A},       {"zh_TW.UTF-8", 0x0404}, {"zh-Hant-TW", 0x0404}, {"zh_XX", 0x0804},
      {"pt_BR", 0x0416},       {"pt_PT", 0x0816},       {"nb_NO", 0x0414},   {"no_NO", 0x0414},
      {"he_IL", 0x040D},       {"xx_YY.UTF-8", 0x0000}, {"tlh", 0x0000},
  };
  // The encoding suffix is dropped, and an unlisted territory falls back to the language default
  // (de_BR gives de_DE's 0x0407). A modifier or script tag picks the variant, C, POSIX and an
  // empty name give 0x0409, and an unknown language gives 0.
  for (const auto& c : cases) EXPECT_EQ(LangIdFromLocaleName(QString::fromUtf8(c.locale)), c.id) << c.locale;
}

TEST(LanguageTable, UserDefaultFollowsTheEnvironment) {
  const QByteArray savedAll = qgetenv("LC_ALL");
  const QByteArray savedMsg = qgetenv("LC_MESSAGES");
  const QByteArray savedLang = qgetenv("LANG");
  // With LC_ALL unset, an empty LC_MESSAGES is passed over and LANG decides; a set LC_MESSAGES
  // then wins over LANG, and LC_ALL wins over both.
  qunsetenv("LC_ALL");
  qputenv("LC_MESSAGES", "");
  qputenv("LANG", "de_AT.UTF-8");
  EXPECT_EQ(UserDefaultLangId(), 0x0C07);
  qputenv("LC_MESSAGES", "fr_BE.UTF-8");
  EXPECT_EQ(UserDefaultLangId(), 0x080C);
  qputenv("LC_ALL", "it_CH");
  TLAnguage l;
  EXPECT_EQ(l.UserDefaultLanguage(), QStringLiteral("2064 (0x0810h) - Italian (Switzerland)"));
  qputenv("LC_ALL", savedAll);
  qputenv("LC_MESSAGES", savedMsg);
  qputenv("LANG", savedLang);
  EXPECT_TRUE(l.SystemDefaultLanguage().contains(QStringLiteral(" - ")));
}

}  // namespace
