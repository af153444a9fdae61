/*
 * Checks NaturalCompare through the sign of its result, testing each pair both ways so the order
 * must be antisymmetric. It then sorts indices with NaturalCompareStrings and checks which texts
 * IsIntegerText accepts.
 */
#include "core/common/natural_order.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

// Only the sign of the comparison is specified, not its size.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(NaturalOrder, Pairs) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Digit runs compare by value (2 < 10) and letters regardless of case. Lowercase sorts after
  // uppercase only when the texts are otherwise equal, and a leading zero sorts after the same
  // value without it. 30-digit runs must compare without overflow.
  const Case cases[] = {
      {"img2", "img10", -1},       {"img10", "img2", 1},     {"IMG2", "img10", -1},
      {"a", "B", -1},              {"abc", "ABC", 1},        {"abc", "abc", 0},
      {"x9", "x09", -1},           {"x010", "x9", 1},        {"a1b2", "a1b10", -1},
      {"photo", "photo 2", -1},    {"", "a", -1},            {"2", "a", -1},
      {"123456789012345678901234567890", "123456789012345678901234567891", -1},
      {"v1.10", "v1.9", 1},        {"Profil ä", "Profil ä", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(NaturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(NaturalCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a))), -c.sign) << c.b << " / " << c.a;
  }
}

TEST(NaturalOrder, SortsAListLikeAFileManager) {
  QStringList list{"img10.jpg", "Img1.jpg", "img2.jpg", "img02.jpg", "img1a.jpg", "abc", "img100.jpg", "Zeta"};
  std::vector<int> order(size_t(list.size()));
  for (int i = 0; i < list.size(); ++i) order[size_t(i)] = i;
  // NaturalCompareStrings takes the list and two indices, so indices are sorted, not the strings.
  std::sort(order.begin(), order.end(), [&](int x, int y) { return NaturalCompareStrings(list, x, y) < 0; });
  QStringList sorted;
  for (int i : order) sorted << list[i];
  EXPECT_EQ(sorted, (QStringList{"abc", "Img1.jpg", "img1a.jpg", "img2.jpg", "img02.jpg", "img10.jpg", "img100.jpg",
                                 "Zeta"}));
}

TEST(NaturalOrder, IntegerTexts) {
  struct Case {
    const char* text;
    bool integer;
  };
  // The bounds of a 32-bit int: 2147483648 is refused and -2147483648 accepted. Signs are allowed,
  // while spaces, decimals and non-ASCII digits are not.
  const Case cases[] = {{"1", true},  {"-1", true},          {"+7", true},          {"0", true},
                        {"1x", false}, {"", false},          {"-", false},          {" 1", false},
                        {"1.0", false}, {"2147483647", true}, {"2147483648", false}, {"-2147483648", true},
                        {"٣", false}};
  for (const Case& c : cases) EXPECT_EQ(IsIntegerText(QString::fromUtf8(c.text)), c.integer) << c.text;
}

}  // namespace
