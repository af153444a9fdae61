/*
 * Checks the code-page layer: the code page chosen for a language identifier, conversion of bytes
 * to text and back, replacement or failure for what a code page cannot hold, unsupported code
 * pages, and the "HEX:" hint encoding.
 */
#include "support/CodePages.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePages, LanguagesUseTheirWindowsCodePage) {
  const struct {
    std::uint32_t id;
    std::uint32_t cp;
  } cases[] = {
      {0x0407, 1252}, {0x0409, 1252}, {0x040C, 1252}, {0x0C0C, 1252}, {0x0415, 1250}, {0x041A, 1250},
      {0x081A, 1250}, {0x0C1A, 1251}, {0x0419, 1251}, {0x0408, 1253}, {0x041F, 1254}, {0x042C, 1254},
      {0x082C, 1251}, {0x040D, 1255}, {0x0401, 1256}, {0x0425, 1257}, {0x042A, 1258}, {0x041E, 874},
      {0x0411, 932},  {0x0804, 936},  {0x0412, 949},  {0x0404, 950},  {0x0C04, 950},  {0x1004, 936},
      // Unicode-only languages and unknown identifiers: the system's code page.
      {0x0439, kUtf8CodePage}, {0x042B, kUtf8CodePage}, {0x0000, kUtf8CodePage}, {0x0462, kUtf8CodePage},
      // The variant in the high half does not count.
      {0x00010407, 1252},
  };
  // std::hex prints a failing identifier in hex, matching the table.
  for (const auto& c : cases) EXPECT_EQ(LanguageCodePage(c.id), c.cp) << std::hex << c.id;
}

TEST(CodePages, ConvertBothWays) {
  const struct {
    std::uint32_t cp;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {1252, QByteArray("Gr\xF6\xDF" "e \x80", 7), QStringLiteral("Größe €")},
      {1251, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2", 6), QStringLiteral("Привет")},
      {1250, QByteArray("\xB3\xF3\xBF\xEA\xF1", 5), QStringLiteral("łóżęń")},
      {932, QByteArray("\x93\xfa\x96\x7b", 4), QStringLiteral("日本")},
      {kUtf8CodePage, QByteArray("Gr\xC3\xB6\xC3\x9F" "e", 7), QStringLiteral("Größe")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageToWide(c.bytes, c.cp), c.text) << c.cp;
    // With the strict flag set, each text must come back as exactly the same bytes.
    EXPECT_EQ(WideToCodePage(c.text, c.cp, true), c.bytes) << c.cp;
  }
}

TEST(CodePages, BytesTheCodePageLacksBecomeReplacementCharacters) {
  // 0x81 is undefined in 1252; a lead byte cut short at the end of 932.
  EXPECT_EQ(CodePageToWide(QByteArray("a\x81" "b", 3), 1252), QStringLiteral("a\uFFFDb"));
  EXPECT_EQ(CodePageToWide(QByteArray("a\x93", 2), 932), QStringLiteral("a\uFFFD"));
  // Empty input gives an empty QString, not nullopt.
  EXPECT_EQ(CodePageToWide(QByteArray(), 1251), QString());
}

TEST(CodePages, CharactersTheCodePageLacks) {
  // Without the strict flag, a character the code page lacks becomes '?'.
  EXPECT_EQ(WideToCodePage(QStringLiteral("a日b"), 1252), QByteArray("a?b"));
  EXPECT_EQ(WideToCodePage(QStringLiteral("a日b"), 1252, true), std::nullopt);
  // A lone surrogate cannot be encoded, even to the UTF-8 code page, so strict conversion fails.
  EXPECT_EQ(WideToCodePage(QString(QChar(0xD800)), kUtf8CodePage, true), std::nullopt);
}

TEST(CodePages, ACodePageThatCannotBeConvertedGivesNothing) {
  EXPECT_FALSE(CodePageSupported(12345));
  // An unsupported code page gives nullopt in both directions, not an empty result.
  EXPECT_EQ(CodePageToWide("abc", 12345), std::nullopt);
  EXPECT_EQ(WideToCodePage(QStringLiteral("abc"), 12345), std::nullopt);
  EXPECT_TRUE(CodePageSupported(1252));
  EXPECT_TRUE(CodePageSupported(kUtf8CodePage));
}

TEST(CodePages, HexHints) {
  EXPECT_EQ(EncodeHexHint(QStringLiteral("A")), QStringLiteral("HEX:4100"));
  // Each UTF-16 unit is written as four hex digits, low byte first: 'A' (U+0041) gives 4100 and
  // U+20AC gives AC20.
  EXPECT_EQ(EncodeHexHint(QStringLiteral("Aé€")), QStringLiteral("HEX:4100E900AC20"));
  // Empty text gives an empty string, without the prefix.
  EXPECT_EQ(EncodeHexHint(QString()), QString());
}

}  // namespace
