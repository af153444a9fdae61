/*
 * Checks SafeWideFormat, which fills printf-like specifiers (with index, width and precision, '*'
 * taking those from arguments) from a QVariantList under a given locale, and on any fault returns
 * the format unchanged with its ok flag false. FormatArgumentKinds maps a format to one kind
 * letter per argument index, or to no value when the format is faulty, and FormatsCompatible
 * compares two formats by those kinds.
 */
#include "support/SafeFormat.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>

#include <limits>

namespace {

struct Case {
  const char* format;
  QVariantList args;
  const char* expected;
};

// Uses the C locale so numbers have fixed separators, and drops the ok flag.
QString Fmt(const char* format, const QVariantList& args) {
  return SafeWideFormat(QString::fromUtf8(format), args, QLocale::c());
}

TEST(SafeWideFormat, FormatsEverySpecifierAsDelphiDoes) {
  const qint64 minus1 = -1;
  // %.4x pads 1036 to 040C in upper case; %u and %x reinterpret -1 at the argument's own width, 32
  // bits for int and 64 for qint64; after %0:s the next plain %s takes index 1; a negative '*'
  // width left-justifies; %.3g of 999.7 rounds to 1000, needs a fourth digit and so switches to
  // 1E+003; %f defaults to 2 decimals, and -0.001 comes out as 0.00.
  const Case cases[] = {
      {"Version %s", {QStringLiteral("1.0.0.1")}, "Version 1.0.0.1"},
      {"%d (0x%.4xh) - %s", {1036, 1036, QStringLiteral("French (Standard)")}, "1036 (0x040Ch) - French (Standard)"},
      {"%-4u %s", {512, QStringLiteral("b.")}, "512  b."},
      {"%-4u %s", {1023, QStringLiteral("b.")}, "1023 b."},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.3d|%.3d", {5, -5}, "005|-005"},
      {"%d", {std::numeric_limits<int>::min()}, "-2147483648"},
      {"%d", {qint64(1) << 40}, "1099511627776"},
      {"%d", {std::numeric_limits<quint64>::max()}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%u", {minus1}, "18446744073709551615"},
      {"%x|%x|%.4x", {255, -1, 10}, "FF|FFFFFFFF|000A"},
      {"%x", {minus1}, "FFFFFFFFFFFFFFFF"},
      {"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, "b a b"},
      {"%:s", {QStringLiteral("first")}, "first"},
      {"%*d|%-*d|", {5, 42, 4, 7}, "   42|7   |"},
      {"%*d|", {-4, 7}, "7   |"},
      {"%.*s", {2, QStringLiteral("abcdef")}, "ab"},
      {"%.3s|%10.3s|", {QStringLiteral("abcdef"), QStringLiteral("abcdef")}, "abc|       abc|"},
      {"100%%", {}, "100%"},
      {"%S%D", {QStringLiteral("up"), 3}, "up3"},
      {"%s", {QChar(u'x')}, "x"},
      {"%s", {QByteArray("\xC3\xBC")}, "\xC3\xBC"},
      {"%.3g %s", {1.5, QStringLiteral("KB")}, "1.5 KB"},
      {"%.3g|%.3g|%.3g", {123.456, 0.000123456, 1.125}, "123|0.000123|1.13"},
      {"%.3g", {999.7}, "1E+003"},
      {"%g|%g|%g", {1e20, 0.5, 100.0}, "1E+020|0.5|100"},
      {"%g", {0.00001}, "1E-005"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.00012345}, "-1.23E-004"},
      {"%f|%.0f|%.2f|%.2f", {3.14159, 2.5, 0.125, -0.001}, "3.14|3|0.13|0.00"},
      {"%.1f", {7}, "7.0"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-999.5}, "-1,000"},
      {"%p", {QVariant::fromValue(reinterpret_cast<void*>(0x1234))}, "0000000000001234"},
      {"%s|", {QStringLiteral("")}, "|"},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const QString got = SafeWideFormat(QString::fromUtf8(c.format), c.args, QLocale::c(), &ok);
    EXPECT_TRUE(ok) << c.format;
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.format;
  }
}

TEST(SafeWideFormat, FaultyOrHostileFormatComesBackUnchanged) {
  // Each case is short of arguments, gives a wrong kind, has an unknown or unfinished specifier,
  // or asks for an index, width or precision too large or past 32 bits.
  const Case cases[] = {
      {"Version %s", {}, nullptr},
      {"%d %d", {1}, nullptr},
      {"%d", {QStringLiteral("text")}, nullptr},
      {"%s", {5}, nullptr},
      {"%d", {1.5}, nullptr},
      {"%f", {QStringLiteral("x")}, nullptr},
      {"%d", {true}, nullptr},
      {"%p", {5}, nullptr},
      {"%s", {QVariant()}, nullptr},
      {"%y", {1}, nullptr},
      {"100%", {}, nullptr},
      {"%", {}, nullptr},
      {"%5", {1}, nullptr},
      {"%.", {1}, nullptr},
      {"%-", {1}, nullptr},
      {"%1:", {1}, nullptr},
      {"%99:s", {QStringLiteral("a")}, nullptr},
      {"%2147483648:s", {QStringLiteral("a")}, nullptr},
      {"%99999999999999999999d", {1}, nullptr},
      {"%1025d", {1}, nullptr},
      {"%.99999d", {1}, nullptr},
      {"%*d", {QStringLiteral("x"), 1}, nullptr},
      {"%*d", {5}, nullptr},
      {"%*d", {100000, 1}, nullptr},
      {"%s%s%s%s%s%s%s%s%s%s%s%s%n%n%n", {QStringLiteral("a")}, nullptr},
      {"%1:s %s", {QStringLiteral("a"), QStringLiteral("b")}, nullptr},  // the second reads past the end
  };
  for (const Case& c : cases) {
    bool ok = true;
    const QString format = QString::fromUtf8(c.format);
    // The result must equal the whole input format, not a partly filled string.
    EXPECT_EQ(SafeWideFormat(format, c.args, QLocale::c(), &ok), format) << c.format;
    EXPECT_FALSE(ok) << c.format;
  }
}

TEST(SafeWideFormat, WidthAtTheLimitStillFormats) {
  // A width of 1024 yields exactly kMaxFormatField characters, while 1025 is refused.
  EXPECT_EQ(Fmt("%1024d", {1}).size(), kMaxFormatField);
}

TEST(SafeWideFormat, PrecisionNeverSplitsASurrogatePair) {
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  // Precision counts UTF-16 units: 1 would split the pair, so nothing is taken; 2 takes the whole
  // character.
  EXPECT_EQ(Fmt("[%.1s]", {face + QStringLiteral("x")}), QStringLiteral("[]"));
  EXPECT_EQ(Fmt("[%.2s]", {face + QStringLiteral("x")}), QStringLiteral("[") + face + QStringLiteral("]"));
}

TEST(SafeWideFormat, FloatsUseTheLocaleSeparators) {
  const QLocale de(QLocale::German, QLocale::Germany);
  // Worked: 1.5 gives 1,5; 1234.5 under %n gives 1.234,50; 2.25 to one decimal gives 2,3.
  EXPECT_EQ(SafeWideFormat(QStringLiteral("%.3g|%n|%.1f"), {1.5, 1234.5, 2.25}, de), QStringLiteral("1,5|1.234,50|2,3"));
}

TEST(SafeWideFormat, MoneyUsesTheLocaleCurrency) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(SafeWideFormat(QStringLiteral("%m"), {1234.5}, us), QStringLiteral("$1,234.50"));
}

// The text an argument produces is not scanned again for specifiers.
TEST(SafeWideFormat, ArgumentTextIsNeverInterpreted) {
  // A '%' inside an argument is data, not a specifier.
  EXPECT_EQ(Fmt("File %s saved", {QStringLiteral("100%d %s %n.jpg")}), QStringLiteral("File 100%d %s %n.jpg saved"));
}

}  // namespace

namespace {

TEST(SafeFormatKinds, ArgumentsByNumber) {
  const struct {
    const char* format;
    // An empty QString means a valid format with no arguments; std::nullopt means a faulty one.
    std::optional<QString> kinds;
  } cases[] = {
      {"%s - %d images", QStringLiteral("si")},
      {"no arguments", QString()},
      {"100%%", QString()},
      {"%1:s %0:d %s", QStringLiteral("is")},
      {"%*d", QStringLiteral("ii")},
      {"%.*f %p %x %u %e %g %n %m", QStringLiteral("ifpiiffff")},
      {"%1:s", QStringLiteral("-s")},
      {"%0:s %0:d", std::nullopt},  // one argument as two kinds
      {"%", std::nullopt},
      {"%q", std::nullopt},
      {"%99:d", std::nullopt},
  };
  // Letters by index: s text, i integer, f float, p pointer, and '-' for an index no specifier
  // uses; a '*' takes an integer slot, so %.*f gives "if".
  for (const auto& c : cases) EXPECT_EQ(FormatArgumentKinds(QString::fromUtf8(c.format)), c.kinds) << c.format;
}

TEST(SafeFormatKinds, Compatibility) {
  EXPECT_TRUE(FormatsCompatible(QStringLiteral("%s - %d images"), QStringLiteral("%s - %d Bilder")));
  // Only the kind at each index counts, not the order in the text: %1:d and %0:s also give "si".
  EXPECT_TRUE(FormatsCompatible(QStringLiteral("%s - %d images"), QStringLiteral("%1:d Bilder in %0:s")));
  EXPECT_FALSE(FormatsCompatible(QStringLiteral("%s - %d images"), QStringLiteral("%s - Bilder")));
  EXPECT_FALSE(FormatsCompatible(QStringLiteral("%s - %d images"), QStringLiteral("%d - %s Bilder")));
  EXPECT_FALSE(FormatsCompatible(QStringLiteral("%s - %d images"), QStringLiteral("%s - %d - %d")));
  EXPECT_FALSE(FormatsCompatible(QStringLiteral("%d%%"), QStringLiteral("%d%")));
  // The expected result here is that a source with no specifiers accepts a translation whose '%'
  // forms no specifier.
  EXPECT_TRUE(FormatsCompatible(QStringLiteral("Close"), QStringLiteral("50% mehr")));
  EXPECT_TRUE(FormatsCompatible(QStringLiteral("%NN = 01"), QStringLiteral("%NN = 01")));
}

}  // namespace
