/*
 * Checks the version-number helpers. VersionStrToInt packs a dotted version into 32 bits, and
 * VersionIntToStr and VersionHexToInt convert back and forth. CompareVersions orders two version
 * strings group by group, and StrToFloatLoose reads a version or number as a double. The packed
 * layout gives the parts 8, 8, 6 and 10 bits, from high to low. StrToFloatLoose must give the same
 * results under any Qt default locale or C library locale, which the last two tests switch and
 * restore.
 */
#include "support/VersionNumbers.h"
#include "tests/support/SystemLocale.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Builds the expected packed value without masking, so callers pass parts that already fit their
// fields.
TPackedVersion Packed(unsigned major, unsigned minor, unsigned release, unsigned build) {
  return (major << 24) | (minor << 16) | (release << 10) | build;
}

// Each part keeps only the low bits its field holds: "300.1.70.2000" gives 300 & 255 = 44, 70 & 63
// = 6 and 2000 & 1023 = 976. 2147483647 keeps its low byte 0xFF, so it gives 255.
TEST(VersionNumbers, VersionStrToInt) {
  struct {
    const char* text;
    TPackedVersion packed;
  } cases[] = {
      {"2.0.1.5", Packed(2, 0, 1, 5)},
      {"0,2,5,53", Packed(0, 2, 5, 53)},
      {"0.2.5.53", Packed(0, 2, 5, 53)},
      {"1.2.3.4 Build 5", Packed(1, 2, 3, 45)},
      {"300.1.70.2000", Packed(44, 1, 6, 976)},
      {"1.2", Packed(1, 2, 0, 0)},
      {"1..2", Packed(1, 0, 2, 0)},
      {"1.2.3.4.5.6", Packed(1, 2, 3, 4)},
      {"v1.0 (beta)", Packed(1, 0, 0, 0)},
      {"", 0},
      {"abc", 0},
      // A part beyond the 32-bit integer range counts as 0, whatever its low bits.
      {"99999999999.1.2.3", Packed(0, 1, 2, 3)},
      {"2147483648.1", Packed(0, 1, 0, 0)},
      {"2147483647.1", Packed(255, 1, 0, 0)},
      {"1.99999999999999999999999999999999", Packed(1, 0, 0, 0)},
  };
  // Commas separate like dots. Missing or empty parts count as 0, parts past the fourth are
  // dropped, and letters are skipped, so "4 Build 5" reads as build 45.
  for (const auto& c : cases) EXPECT_EQ(VersionStrToInt(QString::fromUtf8(c.text)), c.packed) << c.text;
}

TEST(VersionNumbers, VersionIntToStrRoundTrips) {
  EXPECT_EQ(VersionIntToStr(VersionStrToInt(QStringLiteral("2.0.1.5"))), QStringLiteral("2.0.1.5"));
  // 0xFFFFFFFF shows each field's maximum: 255, 255, 63 and 1023.
  EXPECT_EQ(VersionIntToStr(0xFFFFFFFFu), QStringLiteral("255.255.63.1023"));
  EXPECT_EQ(VersionIntToStr(0), QStringLiteral("0.0.0.0"));
  // "01000401" is read as 0x01000401: 1 in the top byte, 0 in the next, and 0x0401 splits into a
  // third part of 1 (bits 10 and up) and a fourth part of 1.
  EXPECT_EQ(VersionIntToStr(VersionHexToInt(QStringLiteral("01000401"))), QStringLiteral("1.0.1.1"));
  EXPECT_EQ(VersionHexToInt(QStringLiteral("zz")), 0u);
  // Nine hex digits exceed 32 bits, so the result is 0, the same as for text that is not hex.
  EXPECT_EQ(VersionHexToInt(QStringLiteral("1FFFFFFFF")), 0u);
}

// Groups compare as numbers, not as text, so "1.10" beats "1.9". Missing groups count as 0, and a
// group too large for a 32-bit int counts as 0.
TEST(VersionNumbers, CompareVersions) {
  struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"2.0.1.5", "2.0.1.5", 0},
      {"2.0.10", "2.0.9", 1},
      {"2.0", "2.0.0.1", -1},
      {"", "", 0},
      {"1.2", "1.2.0", 0},
      {"1.10", "1.9", 1},
      {"1 2", "12", 0},          // blanks inside a group are dropped
      {"1\t2", "0", 0},          // a group with a tab reads as 0
      {"v2.1 beta", "2.1", 0},
      {"2,1", "2.1", 0},
      {"99999999999", "1", -1},  // too large: 0
      {"2147483647", "0", 1},
      {"0", "2147483647", -1},
      {"1.0.0.2", "1.0.0.10", -1},
  };
  for (const auto& c : cases) {
    const int r = CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before the comparison.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(VersionNumbers, StrToFloatLoose) {
  struct {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5}, {"1,5", 1.5},  {"1.2.3.4", 1.234}, {"2.10 Build 5", 2.105}, {"abc", 0}, {"", 0},
      {"1.", 1.0},  {"-2,5", -2.5}, {"3", 3},          {" 4.25", 4.25},        {".", 0},  {"1.0.0.1", 1.001},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloatLoose(QString::fromUtf8(c.text)), c.value) << c.text;

  // The tolerant path puts the locale's separator in; the result is the same.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_DOUBLE_EQ(StrToFloatLoose(QStringLiteral("2.10 Build 5")), 2.105);
  EXPECT_DOUBLE_EQ(StrToFloatLoose(QStringLiteral("1.2.3")), 1.23);
  // The Qt default locale is process-wide, so it goes back to C for the other tests.
  QLocale::setDefault(QLocale::c());
}

// Under a German system the C library reads "1.5" as 1; the versions and
// numbers of update files and packs are written with a '.' all the same.
TEST(VersionNumbers, StrToFloatLooseUnderACommaLocale) {
  // Switches the C library's locale to German for this scope, the way Qt does at startup; the
  // previous locale returns when the test ends.
  const TSystemLocale german(kGermanSystemLocale);
  if (!german.Active()) GTEST_SKIP() << "the locale " << kGermanSystemLocale << " is not installed";
  for (const auto& [text, value] : {std::pair{"1.5", 1.5}, {"1,5", 1.5}, {"2.10 Build 5", 2.105}, {"-0.25", -0.25},
                                    {"1e3", 1000.0}, {"+7.5", 7.5}})
    EXPECT_DOUBLE_EQ(StrToFloatLoose(QString::fromUtf8(text)), value) << text;
}

}  // namespace
