/*
 * Checks FormatByteSize and SetByteSizeUnits. FormatByteSize writes a byte count with one of five
 * unit words, in binary steps of 1024 and with up to three significant digits. SetByteSizeUnits
 * replaces those words. The number uses the Qt default locale's decimal separator, so the fixture
 * sets the C locale first. The words are shared state, so TearDown puts the defaults back after
 * every test.
 */
#include "support/fileutils/system_utils.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <limits>

namespace {

class ByteSizeTest : public ::testing::Test {
 protected:
  // The C locale gives the '.' that the table expects.
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
  void TearDown() override {
    QLocale::setDefault(QLocale::system());
    // Restores the words the table expects, since the German test replaces them.
    SetByteSizeUnits({"b.", "Kb.", "Mb.", "Gb.", "Tb."});
  }
};

constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;

TEST_F(ByteSizeTest, Table) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // 10 KB + 300 is 10.29 KB, shown as "10.3". With three significant digits and no exponent, 999.5
  // KB rounds to "1000 Kb." and does not move to MB or become "1e+03".
  const Case cases[] = {
      {0, "0 b."},
      {512, "512 b."},
      {1023, "1023 b."},
      {1024, "1 Kb."},
      {1536, "1.5 Kb."},
      {10 * KB + 300, "10.3 Kb."},
      {100 * KB, "100 Kb."},
      {1023 * KB + 512, "1024 Kb."},    // 1023.5 KB: rounded, not divided again
      {999 * KB + 512, "1000 Kb."},     // 999.5 KB: never "1e+03 Kb."
      {999 * KB + 717, "1000 Kb."},     // 999.7 KB
      {999 * KB + 400, "999 Kb."},      // 999.39 KB
      {1000 * KB + 512, "1000 Kb."},    // 1000.5: halves go to the even neighbour
      {1001 * KB + 512, "1002 Kb."},
      {MB, "1 Mb."},
      {MB + MB / 4, "1.25 Mb."},
      {3 * GB / 2, "1.5 Gb."},
      {TB, "1 Tb."},
      {1000 * TB, "1000 Tb."},
      {5000 * TB + TB / 2, "5000 Tb."},
      {std::numeric_limits<int64_t>::max(), "8388608 Tb."},
      {-1536, "-1.5 Kb."},
      {-5, "-5 b."},
      {std::numeric_limits<int64_t>::min(), "-8388608 Tb."},
  };
  // The largest int64 is just under 2^63 bytes, and 2^63 / 2^40 = 8388608; Tb. is the last unit,
  // so every larger count stays in TB.
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), QString(c.text)) << c.bytes;
}

TEST_F(ByteSizeTest, UsesTheUsersDecimalSeparatorAndReplacedWords) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  SetByteSizeUnits({"Byte", "KB", "MB", "GB", "TB"});
  EXPECT_EQ(FormatByteSize(1536), "1,5 KB");
  EXPECT_EQ(FormatByteSize(512), "512 Byte");
  EXPECT_EQ(FormatByteSize(821), "821 Byte");
  EXPECT_EQ(FormatByteSize(1023 * KB + 512), "1024 KB");
  // Four words instead of five leave the words as they were.
  SetByteSizeUnits({"only", "four", "words", "here"});  // ignored
  EXPECT_EQ(ByteSizeUnits().first(), "Byte");
}

TEST(SystemUtils, NeverTheOldWindowsFamily) { EXPECT_FALSE(IsWin9x); }

}  // namespace
