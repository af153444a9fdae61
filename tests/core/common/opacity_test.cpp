/*
 * Checks the opacity conversions. ParseAlpha gives 255 for empty or non-numeric text, clamps to 0
 * to 255, reads a trailing percent sign as a percentage, and throws EConvertError when text before
 * a percent sign is no whole number. It also checks the percent and alpha converters, their round
 * trip, and ClampByte.
 */
#include "core/common/opacity.h"

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <climits>

namespace {

TEST(Opacity, ParseAlpha) {
  struct Case {
    const char* text;
    int alpha;
  };
  const Case cases[] = {
      {"50%", 128},   // 127.5 to the even neighbour
      {" 80 ", 80},   {"", 255},       {"   ", 255},    {"abc", 255},     {"0", 0},
      {"255", 255},   {"300", 255},    {"-5", 0},       {"99999999999999999999", 255},
      {"100%", 255},  {"0%", 0},       {" 50 % ", 128}, {"150%", 255},    {"-20%", 0},
      {"12.5", 255},  {"+7", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAlpha(c.text), c.alpha) << '"' << c.text << '"';
  // With a percent sign, a bad number throws instead of giving 255.
  for (const char* bad : {"abc%", "%", "12.5%", " x % "}) EXPECT_THROW(ParseAlpha(bad), EConvertError) << bad;
}

TEST(Opacity, PercentAndAlphaConversions) {
  struct Case {
    int in;
    int out;
  };
  // 10% is 25.5, which rounds to 26; values out of range, including INT_MAX and INT_MIN, clamp to
  // 0 or 255.
  for (const Case& c : {Case{100, 255}, Case{0, 0}, Case{50, 128}, Case{10, 26}, Case{150, 255}, Case{-10, 0},
                        Case{INT_MAX, 255}, Case{INT_MIN, 0}})
    EXPECT_EQ(AlphaFromPercent(c.in), c.out) << c.in;
  // 191 / 255 * 100 = 74.9, which rounds to 75; 128 gives 50.2, which rounds to 50.
  for (const Case& c : {Case{300, 100}, Case{255, 100}, Case{0, 0}, Case{128, 50}, Case{-1, 0}, Case{191, 75}})
    EXPECT_EQ(PercentFromAlpha(c.in), c.out) << c.in;
  // Every percentage survives the trip through an alpha.
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(PercentFromAlpha(AlphaFromPercent(p)), p);
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{128, 128}, Case{255, 255}, Case{256, 255}, Case{INT_MIN, 0}})
    EXPECT_EQ(ClampByte(c.in), c.out) << c.in;
}

}  // namespace
