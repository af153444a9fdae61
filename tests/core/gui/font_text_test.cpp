/*
 * Checks FontToString and StringToFont, whose text form is family|size|$colour|style. The first
 * test shows the colour written as eight hex digits with blue first, and the style as bits: bold
 * and italic give 3, underline and strike-out give 12. Round trips must reproduce the same text.
 * Bad texts must return false and leave both font and colour as they were.
 */
#include "core/gui/FontText.h"

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

QFont MakeFont(const QString& family, int points, bool bold, bool italic, bool underline = false, bool strike = false) {
  QFont f;
  f.setFamily(family);
  f.setPointSize(points);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setStrikeOut(strike);
  return f;
}

TEST(FontText, BoldItalicRedArial) {
  // Red 255, 0, 0 is $000000FF. Colour 12, 34, 56 (hex) is $00563412, and underline plus
  // strike-out is 4 + 8 = 12.
  EXPECT_EQ(FontToString(MakeFont("Arial", 12, true, true), QColor(255, 0, 0)), "Arial|12|$000000FF|3");
  EXPECT_EQ(FontToString(MakeFont("DejaVu Sans", 8, false, false, true, true), QColor(0x12, 0x34, 0x56)),
            "DejaVu Sans|8|$00563412|12");
}

TEST(FontText, RoundTrips) {
  struct Case {
    QFont font;
    QColor color;
  };
  QFont pixels = MakeFont("Liberation Serif", 10, false, true);
  // A pixel-sized font is included, so the size survives the round trip however it was set.
  pixels.setPixelSize(30);
  const Case cases[] = {
      {MakeFont("Arial", 12, true, true), QColor(255, 0, 0)},
      {MakeFont("Liberation Sans", 72, false, false, true, false), QColor(0, 0, 255)},
      {MakeFont("Some Font", 1, true, false, false, true), QColor(1, 2, 3)},
      {pixels, QColor(255, 255, 255)},
  };
  for (const Case& c : cases) {
    const QString text = FontToString(c.font, c.color);
    QFont f;
    QColor color;
    ASSERT_TRUE(StringToFont(text, f, color)) << text.toStdString();
    EXPECT_EQ(FontToString(f, color), text);
    EXPECT_EQ(f.family(), c.font.family());
    EXPECT_EQ(color, c.color);
  }
}

TEST(FontText, TextsThatDoNotParseLeaveTheFontAlone) {
  const char* bad[] = {
      "",     "a|b",                 "Arial|12|$000000FF",   "Arial|12|$000000FF|3|x", "Arial|x|$000000FF|0",
      "Arial|12.5|$0|0",  "Arial|12|$0000GG|0", "Arial|12|$000000FF|b", "Arial|12|$|0",  "Arial|12||0",
      "Arial|12|$FF000008|0" /* a system colour: not ours */,  "Arial|12|-1|0",  "Arial|99999999999|$0|0",
  };
  const QFont before = MakeFont("Keep", 9, false, true);
  const QColor beforeColor(10, 20, 30);
  for (const char* text : bad) {
    // Each case starts from the known font, so any partial change shows.
    QFont f = before;
    QColor color = beforeColor;
    EXPECT_FALSE(StringToFont(text, f, color)) << text;
    EXPECT_EQ(f, before) << text;
    EXPECT_EQ(color, beforeColor) << text;
  }
}

TEST(FontText, DecimalColoursAndZeroSizes) {
  QFont f = MakeFont("Keep", 9, true, false);
  QColor color;
  // A decimal colour 255 reads as red. A size of 0 keeps the font's own size, and style 16 clears
  // bold.
  ASSERT_TRUE(StringToFont("Arial|0|255|16", f, color));
  EXPECT_EQ(f.family(), "Arial");
  EXPECT_EQ(f.pointSize(), 9);  // 0 keeps the size
  EXPECT_FALSE(f.bold());       // style 16 has none of the four bits
  EXPECT_EQ(color, QColor(255, 0, 0));
}

}  // namespace
