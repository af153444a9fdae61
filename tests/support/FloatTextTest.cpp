/*
 * Checks FloatToText, which turns a double into text from a format, a precision in significant
 * digits, a digit count and a QLocale. The digit count means decimals for Fixed and Number and
 * exponent width for Exponent. Each test compares whole strings: special values first, then exact
 * extremes and rounding, then the same values under the C and German QLocales while the C
 * library's locale is German.
 */
#include "support/FloatText.h"
#include "tests/support/SystemLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The C locale uses '.' as the decimal point and ',' to group thousands, as the expected texts
// show.
const QLocale kC = QLocale::c();

TEST(FloatToText, SpecialValues) {
  EXPECT_EQ(FloatToText(std::nan(""), FloatFormat::Fixed, 15, 2, kC), QStringLiteral("NAN"));
  EXPECT_EQ(FloatToText(-INFINITY, FloatFormat::General, 15, 3, kC), QStringLiteral("-INF"));
  // Precision 3 gives three significant digits, 0.00, and a digit count of 3 pads the exponent to
  // three places.
  EXPECT_EQ(FloatToText(0.0, FloatFormat::Exponent, 3, 3, kC), QStringLiteral("0.00E+000"));
  // The sign of negative zero is dropped.
  EXPECT_EQ(FloatToText(-0.0, FloatFormat::General, 15, 3, kC), QStringLiteral("0"));
}

TEST(FloatToText, ExtremesStayExact) {
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::max(), FloatFormat::General, 15, 3, kC),
            QStringLiteral("1.79769313486232E+308"));
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::denorm_min(), FloatFormat::Exponent, 3, 3, kC),
            QStringLiteral("4.94E-324"));
  // 1e22 is exactly representable as a double, so all 23 digits print with no rounding noise.
  EXPECT_EQ(FloatToText(1e22, FloatFormat::Fixed, 15, 0, kC), QStringLiteral("10000000000000000000000"));
  // 9.995 is stored just below the tie, so it rounds down; 0.5 is a true tie.
  EXPECT_EQ(FloatToText(9.995, FloatFormat::Fixed, 15, 2, kC), QStringLiteral("9.99"));
  EXPECT_EQ(FloatToText(0.5, FloatFormat::Fixed, 15, 0, kC), QStringLiteral("1"));
  // Rounding 99.96 to one decimal carries through every digit and grows the integer part from two
  // digits to three.
  EXPECT_EQ(FloatToText(99.96, FloatFormat::Fixed, 15, 1, kC), QStringLiteral("100.0"));
}

// Qt sets the C library's locale from the system's: under a German system
// the C library writes "4,323E+01". The text must follow the QLocale given,
// never the C locale.
TEST(FloatToText, IgnoresTheSystemsNumberFormat) {
  // If the German system locale cannot be made active, the test is skipped, because the C library
  // would then not differ from the C locale and the test would prove nothing.
  const TSystemLocale german(kGermanSystemLocale);
  if (!german.Active()) GTEST_SKIP() << "the locale " << kGermanSystemLocale << " is not installed";
  const QLocale de(QLocale::German, QLocale::Germany);
  struct {
    double value;
    FloatFormat format;
    int precision, digits;
    const char *c, *german;
  } const cases[] = {
      {43.2345, FloatFormat::Fixed, 15, 2, "43.23", "43,23"},
      {0.004, FloatFormat::Fixed, 15, 2, "0.00", "0,00"},
      {1234567.891, FloatFormat::Number, 15, 1, "1,234,567.9", "1.234.567,9"},
      {-0.000123, FloatFormat::General, 15, 3, "-0.000123", "-0,000123"},
      {6.02e23, FloatFormat::Exponent, 4, 3, "6.020E+023", "6,020E+023"},
      {1e-7, FloatFormat::General, 15, 3, "1E-007", "1E-007"},
  };
  for (const auto& c : cases) {
    // Both QLocales are checked in the same process, so only the QLocale argument can account for
    // the difference.
    EXPECT_EQ(FloatToText(c.value, c.format, c.precision, c.digits, kC), QString::fromUtf8(c.c)) << c.c;
    EXPECT_EQ(FloatToText(c.value, c.format, c.precision, c.digits, de), QString::fromUtf8(c.german)) << c.german;
  }
}

}  // namespace
