/*
 * Checks the conversion between QDateTime and a day-count value, formatting with Delphi-style
 * patterns, and the log's date-time texts. A fixed locale keeps the expected texts the same on
 * every machine.
 */
#include "support/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QLocale kUK(QLocale::English, QLocale::UnitedKingdom);

// Builds the day-count value for a local date and time, with milliseconds optional.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return ToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

TEST(DateTime, DayCountFromTheEpoch) {
  EXPECT_EQ(ToDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
  // 1 January 1900 is two days after the epoch, and 18:00 is 0.75 of a day: 2.75.
  EXPECT_DOUBLE_EQ(ToDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
  const QDateTime back = FromDateTime(At(2026, 12, 12, 21, 15, 38, 250));
  // The round trip keeps the milliseconds.
  EXPECT_EQ(back, QDateTime(QDate(2026, 12, 12), QTime(21, 15, 38, 250)));
  // The whole part -1 gives the day before the epoch, while the fraction 0.25 counts forward from
  // midnight: 06:00, not 18:00.
  EXPECT_EQ(FromDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  // Nonsense values give the epoch instead of undefined arithmetic.
  EXPECT_EQ(FromDateTime(1e300), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  // NaN falls back to the epoch as well.
  EXPECT_EQ(FromDateTime(std::nan("")), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

TEST(DateTime, DelphiFormats) {
  const TDateTime t = At(2026, 12, 2, 21, 5, 8, 7);
  struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"hh:nn:ss", "21:05:08"},
      {"h:n:s.z", "21:5:8.7"},
      {"hh:mm", "21:05"},            // m right after h is minutes
      {"dd/mm/yy", "02/12/26"},      // otherwise the month
      {"d mmm yyyy", "2 Dec 2026"},
      {"dddd", "Wednesday"},
      {"ddddd hh:nn:ss", "02/12/2026 21:05:08"},
      {"hh:nn am/pm", "09:05 pm"},
      {"h A/P", "9 P"},
      {"dd\"-\"mm\"-\"yy\"_\"hh\"-\"nn\"-\"ss", "02-12-26_21-05-08"},
      {"'at' hh", "at 21"},
      {"zzz", "007"},
  };
  // The format text is passed in as the pattern, so a failure names the pattern.
  for (const auto& c : cases)
    EXPECT_EQ(FormatDelphiDateTime(QString::fromUtf8(c.format), t, kUK), QString::fromUtf8(c.expected)) << c.format;
}

TEST(DateTime, DateTimeToStrLeavesMidnightOut) {
  EXPECT_EQ(DateTimeToStr(At(2026, 12, 12, 21, 15, 38), kUK), QStringLiteral("12/12/2026 21:15:38"));
  // Exactly midnight drops the time part altogether.
  EXPECT_EQ(DateTimeToStr(At(2026, 12, 12, 0, 0, 0), kUK), QStringLiteral("12/12/2026"));
  // Qt's long time names the zone; the log's does not.
  EXPECT_EQ(LongTimeText(QTime(7, 0, 1), QLocale(QLocale::Spanish, QLocale::Spain)), QStringLiteral("7:00:01"));
}

}  // namespace
