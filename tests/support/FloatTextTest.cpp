#include "support/FloatText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QLocale kC = QLocale::c();

TEST(FloatToText, SpecialValues) {
  EXPECT_EQ(FloatToText(std::nan(""), FloatFormat::Fixed, 15, 2, kC), QStringLiteral("NAN"));
  EXPECT_EQ(FloatToText(-INFINITY, FloatFormat::General, 15, 3, kC), QStringLiteral("-INF"));
  EXPECT_EQ(FloatToText(0.0, FloatFormat::Exponent, 3, 3, kC), QStringLiteral("0.00E+000"));
  EXPECT_EQ(FloatToText(-0.0, FloatFormat::General, 15, 3, kC), QStringLiteral("0"));
}

TEST(FloatToText, ExtremesStayExact) {
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::max(), FloatFormat::General, 15, 3, kC),
            QStringLiteral("1.79769313486232E+308"));
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::denorm_min(), FloatFormat::Exponent, 3, 3, kC),
            QStringLiteral("4.94E-324"));
  EXPECT_EQ(FloatToText(1e22, FloatFormat::Fixed, 15, 0, kC), QStringLiteral("10000000000000000000000"));
  // 9.995 is stored just below the tie, so it rounds down; 0.5 is a true tie.
  EXPECT_EQ(FloatToText(9.995, FloatFormat::Fixed, 15, 2, kC), QStringLiteral("9.99"));
  EXPECT_EQ(FloatToText(0.5, FloatFormat::Fixed, 15, 0, kC), QStringLiteral("1"));
  EXPECT_EQ(FloatToText(99.96, FloatFormat::Fixed, 15, 1, kC), QStringLiteral("100.0"));
}

}  // namespace
