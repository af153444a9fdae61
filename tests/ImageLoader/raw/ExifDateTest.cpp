// Dates in EXIF texts: the pattern search, the values it gives, and the
// text the Canon loader writes.
#include "ImageLoader/raw/ExifDate.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

double At(int y, int mo, int d, int h, int mi, int s) {
  return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

TEST(ExifDate, ParsesTheDatesOfEveryForm) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"2009:07:14 18:30:05", At(2009, 7, 14, 18, 30, 5)},
      {"2009-07-14 18:30:05", At(2009, 7, 14, 18, 30, 5)},
      {"2009:07-14\t18:30:05", At(2009, 7, 14, 18, 30, 5)},
      {"taken 2009:07:14 18:30:05 local", At(2009, 7, 14, 18, 30, 5)},  // found anywhere
      {"2000:02:29 00:00:00", At(2000, 2, 29, 0, 0, 0)},                // a leap day
      {"1899:12:29 12:00:00", -1.5},  // before the epoch: days backwards, the time forwards
      {"0000:00:00 00:00:00", 0},     // the cameras' "no date"
      {"2009:13:01 10:00:00", 0},
      {"2009:02:30 10:00:00", 0},
      {"2009:07:32 10:00:00", 0},
      {"2009:07:14 24:00:00", 0},
      {"2009:07:14 18:60:05", 0},
      {"0000:07:14 18:30:05", 0},  // no year 0
      {"", 0},
      {"2009:7:14 18:30:05", 0},   // two digits each
      {"2009:3:7 9:5:2", 0},       // the unpadded form is no EXIF date
      {"2009/07/14 18:30:05", 0},
      {"2009:07:14T18:30:05", 0},  // white space between date and time
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseExifDate(c.text), c.expected) << c.text;
}

TEST(ExifDate, TheFirstDateCounts) {
  EXPECT_DOUBLE_EQ(ParseExifDate("2001:01:01 01:01:01 2002:02:02 02:02:02"), At(2001, 1, 1, 1, 1, 1));
  // A text with a broken first date and a good second one finds the second.
  EXPECT_DOUBLE_EQ(ParseExifDate("2001:13:01 01:01:01 2002:02:02 02:02:02"), 0);
}

TEST(ExifDate, BytesThatAreNoUtf8AreSearchedToo) {
  const QByteArray text = QByteArray("\xff\xfe\x80 ", 4) + "2011:05:06 07:08:09";
  EXPECT_DOUBLE_EQ(ParseExifDate(text), At(2011, 5, 6, 7, 8, 9));
}

TEST(ExifDate, TheWrittenTextIsPaddedAndReadsBack) {
  // The text a camera date of 7 March 2009, 09:05:02 becomes.
  EXPECT_EQ(FormatExifDateTime(2009, 3, 7, 9, 5, 2), QByteArray("2009:03:07 09:05:02"));
  EXPECT_EQ(FormatExifDateTime(12, 1, 2, 3, 4, 5), QByteArray("0012:01:02 03:04:05"));
  EXPECT_DOUBLE_EQ(ParseExifDate(FormatExifDateTime(2009, 3, 7, 9, 5, 2)), At(2009, 3, 7, 9, 5, 2));
  int parts[6];
  ASSERT_TRUE(SplitExifDate("x 2009-03-07 09:05:02", parts));
  EXPECT_EQ(parts[0], 2009);
  EXPECT_EQ(parts[2], 7);
  EXPECT_EQ(parts[5], 2);
}

}  // namespace
