#include "core/common/name_mask.h"

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

TEST(NameMask, RefusedCharacters) {
  // Every character of the list shown to the user is refused, and only those
  // among the printable ASCII characters.
  const QString shown = RefusedMaskCharsList();
  for (char16_t c = 0x20; c < 0x7F; ++c) {
    const bool listed = c != u' ' && shown.contains(QChar(c));
    EXPECT_EQ(IsRefusedMaskChar(QChar(c)), listed) << char(c);
  }
  // The path delimiter is refused; the backslash and other name characters
  // are not.
  EXPECT_TRUE(IsRefusedMaskChar(u'/'));
  for (QChar c : QStringLiteral("\\%[]()._-é")) EXPECT_FALSE(IsRefusedMaskChar(c)) << int(c.unicode());
}

TEST(NameMask, WholeTexts) {
  struct Case {
    const char* text;
    bool allowed;
    const char* kept;
  };
  const Case cases[] = {
      {"%F [%P]", true, "%F [%P]"},
      {"", true, ""},
      {"a\\b", true, "a\\b"},
      {"out/%F", false, "out%F"},
      {"%F: \"x\" <y>?|*;", false, "%F x y"},
      {"////", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAllowedMaskText(QString::fromUtf8(c.text)), c.allowed) << c.text;
    EXPECT_EQ(WithoutRefusedMaskChars(QString::fromUtf8(c.text)), QString::fromUtf8(c.kept)) << c.text;
  }
}

}  // namespace
