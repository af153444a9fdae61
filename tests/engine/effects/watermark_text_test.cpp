// Text watermarks: the layout (wrapping, reducing the font, line positions,
// layer size) with metrics of known widths, and the rendered layer on real
// images: its box for each position, its background, its opacity, repeated
// images, and texts that cannot fit at all.
#include <gtest/gtest.h>

#include <QFont>

#include "core/bitmap/Color32.h"
#include "core/gui/Font.h"
#include "engine/effects/Effects.h"
#include "engine/effects/WatermarkText.h"
#include "tests/engine/effects/effects_test_util.h"

namespace {

// Every UTF-16 unit is `size` pixels wide; a line is 2 x size high.
TTextMetrics FixedMetrics(int* calls = nullptr) {
  TTextMetrics m;
  m.Width = [calls](const QString& line, int size) {
    if (calls) ++*calls;
    return int(line.size()) * size;
  };
  m.Height = [](int size) { return 2 * size; };
  return m;
}

QStringList LineTexts(const TTextLayout& layout) {
  QStringList out;
  for (const TTextLine& l : layout.Lines) out << l.Text;
  return out;
}

TEST(WatermarkTextLayout, SplitsAtLineBreaks) {
  EXPECT_EQ(SplitTextLines(QStringLiteral("ab\r\ncd\n\nef\rg\n")),
            (QStringList{"ab", "cd", "", "ef", "g"}));
  EXPECT_TRUE(SplitTextLines(QString()).isEmpty());
  EXPECT_EQ(SplitTextLines(QStringLiteral("\n")), QStringList{""});
}

TEST(WatermarkTextLayout, RoundsHalvesToEven) {
  const int cases[][3] = {{5, 1, 0}, {15, 1, 2}, {25, 1, 2}, {35, 1, 4}, {12, 4, 5}, {10, 4, 4}, {1, 4, 0}, {2, 4, 1}};
  for (const auto& c : cases) EXPECT_EQ(NearestTenths(c[0], c[1]), c[2]) << c[0] << " x 0." << c[1];
}

struct WrapCase {
  const char* name;
  QString text;
  int64_t available;
  QStringList lines;
};

TEST(WatermarkTextLayout, WrapsAtSpacesOrTwoCharactersAtATime) {
  const WrapCase cases[] = {
      {"fits", "aaa bbb", 70, {"aaa bbb"}},
      {"at the last space", "aaa bbb ccc", 75, {"aaa bbb", "ccc"}},
      {"the first cut that fits", "aaaaa bb cc dd", 75, {"aaaaa", "bb cc", "dd"}},
      {"blanks and controls dropped", QStringLiteral("aaa bbb \t  ccc"), 75, {"aaa bbb", "ccc"}},
      {"no space", "abcdefghij", 75, {"abcdef", "ghij"}},
      {"each line of its own", "abcdefghij\nxy zzzzzzzzz", 75, {"abcdef", "ghij", "xy", "zzzzzzz", "zz"}},
      {"empty lines kept", "a\n\nb", 75, {"a", "", "b"}},
      // A character wider than the room stays on a line of its own.
      {"one character per line", "abc", 5, {"a", "b", "c"}},
      {"no room at all", "ab cd", -10, {"a", "b", "c", "d"}},
      {"leading space", " abc", -1, {"", "a", "b", "c"}},
      // A surrogate pair is one character.
      {"pairs kept whole", QStringLiteral("\U0001F600\U0001F600x"), 5, {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600"), "x"}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TTextLayout l = LayoutWatermarkText(c.text, 10, false, false, c.available, wpTopLeft, FixedMetrics());
    EXPECT_EQ(LineTexts(l), c.lines);
    EXPECT_EQ(l.PointSize, 10);
  }
}

TEST(WatermarkTextLayout, ReducesTheFontInsteadOfWrapping) {
  // 10 characters: 10 x size <= 75 first at size 7.
  TTextLayout l = LayoutWatermarkText("aaaaaaaaaa\nbb", 12, false, true, 75, wpTopLeft, FixedMetrics());
  EXPECT_EQ(l.PointSize, 7);
  EXPECT_EQ(LineTexts(l), (QStringList{"aaaaaaaaaa", "bb"}));
  EXPECT_EQ(l.Lines[0].Width, 70);
  // Italic lines are e = nearest(size x 0.4) wider: 70 + 3 > 72, 60 + 2 fits.
  l = LayoutWatermarkText("aaaaaaaaaa", 12, true, true, 72, wpTopLeft, FixedMetrics());
  EXPECT_EQ(l.PointSize, 6);
  EXPECT_EQ(l.Lines[0].Width, 62);
  // Already fitting: unchanged.
  l = LayoutWatermarkText("aaaaaaaaaa", 12, false, true, 120, wpTopLeft, FixedMetrics());
  EXPECT_EQ(l.PointSize, 12);
  // The same text wrapped keeps its size.
  l = LayoutWatermarkText("aaaaaaaaaa", 12, false, false, 75, wpTopLeft, FixedMetrics());
  EXPECT_EQ(l.PointSize, 12);
  EXPECT_EQ(LineTexts(l), (QStringList{"aaaaaa", "aaaa"}));
}

TEST(WatermarkTextLayout, ReducingStopsAtOnePointWhenNothingFits) {
  // Once hung: the size went down without end.
  int calls = 0;
  const QString huge(20000, QChar(u'w'));
  const TTextLayout l = LayoutWatermarkText(huge, 1638, false, true, 5, wpCenter, FixedMetrics(&calls));
  EXPECT_EQ(l.PointSize, 1);
  ASSERT_EQ(l.Lines.size(), 1);
  EXPECT_EQ(l.Lines[0].Width, 20000);
  EXPECT_LT(calls, 100);  // a search, not a walk through every size
  EXPECT_EQ(LayoutWatermarkText("ab", 9, false, true, -3, wpCenter, FixedMetrics()).PointSize, 1);
}

TEST(WatermarkTextLayout, HugeTextWrapsIntoOneCharacterLines) {
  int calls = 0;
  QString huge;
  for (int i = 0; i < 3000; ++i) huge += (i % 7 == 6) ? QChar(u' ') : QChar(u'x');
  const TTextLayout l = LayoutWatermarkText(huge, 10, false, false, 3, wpTopLeft, FixedMetrics(&calls));
  ASSERT_EQ(l.Lines.size(), 3000 - 3000 / 7);
  for (const TTextLine& line : l.Lines) ASSERT_EQ(line.Text, "x");
  EXPECT_EQ(l.Height, int64_t(l.Lines.size()) * 20 + 1);
}

TEST(WatermarkTextLayout, LayerSizeAndLinePositions) {
  // Size 15: e = 6, the layer is 6 wider and nearest(1.5) = 2 higher.
  struct Case {
    TWatermarkPosition position;
    int xA, xB;  // x of "A" (15 wide) and "BBBB" (60 wide) in a 66-wide layer
  } cases[] = {{wpTopLeft, 3, 3},     {wpBottomLeft, 3, 3},     {wpTopRight, 48, 3}, {wpBottomRight, 48, 3},
               {wpTopCenter, 26, 3},  {wpBottomCenter, 26, 3}, {wpCenter, 26, 3},   {TWatermarkPosition(8), 26, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.position));
    const TTextLayout l = LayoutWatermarkText("A\nBBBB", 15, false, false, 1000, c.position, FixedMetrics());
    EXPECT_EQ(l.Extra, 6);
    EXPECT_EQ(l.Width, 66);
    EXPECT_EQ(l.Height, 2 * 30 + 2);
    ASSERT_EQ(l.Lines.size(), 2);
    EXPECT_EQ(l.Lines[0].X, c.xA);
    EXPECT_EQ(l.Lines[1].X, c.xB);
    EXPECT_EQ(l.Lines[0].Y, 0);
    EXPECT_EQ(l.Lines[1].Y, 30);
  }
  // At the right both lines end e div 2 before the layer's edge, also italic.
  const TTextLayout l = LayoutWatermarkText("A\nBBBB", 15, true, false, 1000, wpTopRight, FixedMetrics());
  for (const TTextLine& line : l.Lines) EXPECT_EQ(line.X + line.Width, l.Width - l.Extra / 2);
  EXPECT_EQ(l.Width, 66 + 6);
}

// ---- rendered on images ------------------------------------------------------

const TColor32 kWhite = Color32(255, 255, 255);

TBatchSettings TextSettings(const QString& text, int position, int offsetX, int offsetY) {
  TBatchSettings s;
  s.UseWatermark = true;
  TWatermarkInfo& w = s.WatermarkInfo;
  w.Mode = wmText;
  w.Text = text;
  w.ReduceFont = false;  // wrapped: the boxes below are worked out at the font's own size
  w.Font = QFont(QStringLiteral("DejaVu Sans"));
  w.Font.setPointSize(12);
  w.FontColor = 0x000000;
  w.Position = TWatermarkPosition(position);
  w.OffsetX = offsetX;
  w.OffsetY = offsetY;
  return s;
}

// The layer's box on a W x H image, worked out from the font's own sizes.
TBox ExpectedBox(const TBatchSettings& s, int W, int H) {
  TBitmap32 probe;
  probe.Font() = TFont32(s.WatermarkInfo.Font);
  int widest = 0, lines = 0;
  for (const QString& line : s.WatermarkInfo.Text.split(u'\n')) {
    widest = std::max(widest, probe.TextWidth(line));
    ++lines;
  }
  const int w = widest + 5;                         // e = nearest(12 x 0.4) = 5
  const int h = lines * probe.TextHeight({}) + 1;   // nearest(1.2) = 1
  const int ox = s.WatermarkInfo.OffsetX, oy = s.WatermarkInfo.OffsetY;
  int x = 0, y = 0;
  switch (s.WatermarkInfo.Position) {
    case 0: x = ox, y = oy; break;
    case 1: x = W / 2 - w / 2, y = oy; break;
    case 2: x = W - w - ox, y = oy; break;
    case 3: x = ox, y = H - h - oy; break;
    case 4: x = W / 2 - w / 2, y = H - h - oy; break;
    case 5: x = W - w - ox, y = H - h - oy; break;
    default: x = W / 2 - w / 2, y = H / 2 - h / 2; break;
  }
  return {std::max(0, x), std::max(0, y), std::min(W, x + w), std::min(H, y + h)};
}

TEST(TextWatermark, BackgroundFillsTheLayerBoxAtEveryPosition) {
  for (int position = 0; position <= 6; ++position) {
    for (int offset : {7, -4}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " offset " << offset);
      TBatchSettings s = TextSettings(QStringLiteral("Pictavo\nwatermark"), position, offset, offset + 2);
      s.WatermarkInfo.Background = 0x0000FF;  // red
      TBatchEffects fx;
      fx.SetupWatermark(s.WatermarkInfo, TBitmap32());
      TBitmap32 image = Filled(300, 120, kWhite);
      fx.ApplyEffects(image, s, nullptr);
      const TBox box = ExpectedBox(s, 300, 120);
      EXPECT_EQ(BoundingBox(image, [](TColor32 p) { return p != kWhite; }), box);
      int red = 0, dark = 0;
      BoundingBox(image, [](TColor32 p) { return p == Color32(255, 0, 0); }, &red);
      BoundingBox(image, [](TColor32 p) { return p == Color32(0, 0, 0); }, &dark);
      EXPECT_GT(red, (box.Right - box.Left) * (box.Bottom - box.Top) / 2);
      EXPECT_GT(dark, 20);  // the text, black on red
      // The text offsets are used as given.
      EXPECT_EQ(s.WatermarkInfo.OffsetX, offset);
    }
  }
}

TEST(TextWatermark, WithoutBackgroundOnlyTheTextChanges) {
  TBatchSettings s = TextSettings(QStringLiteral("Hello"), 0, 10, 10);
  s.WatermarkInfo.FontColor = 0xFF0000;  // blue
  TBatchEffects fx;
  fx.SetupWatermark(s.WatermarkInfo, TBitmap32());
  TBitmap32 image = Filled(200, 60, kWhite);
  fx.ApplyEffects(image, s, nullptr);
  const TBox box = ExpectedBox(s, 200, 60);
  const TBox ink = BoundingBox(image, [](TColor32 p) { return p != kWhite; });
  EXPECT_GE(ink.Left, box.Left);
  EXPECT_GE(ink.Top, box.Top);
  EXPECT_LE(ink.Right, box.Right);
  EXPECT_LE(ink.Bottom, box.Bottom);
  int blue = 0;
  BoundingBox(image, [](TColor32 p) { return p == Color32(0, 0, 255); }, &blue);
  EXPECT_GT(blue, 10);
}

TEST(TextWatermark, OpacityAppliesToTextAndBackground) {
  for (int alpha : {0, 128, 255}) {
    SCOPED_TRACE(alpha);
    TBatchSettings s = TextSettings(QStringLiteral("Hi"), 0, 0, 0);
    s.WatermarkInfo.Background = 0x000000;  // black
    s.WatermarkInfo.FontColor = 0x000000;
    s.WatermarkInfo.Alpha = alpha;
    TBatchEffects fx;
    fx.SetupWatermark(s.WatermarkInfo, TBitmap32());
    TBitmap32 image = Filled(100, 40, kWhite);
    fx.ApplyEffects(image, s, nullptr);
    const uint8_t v = uint8_t(255 - alpha);
    EXPECT_EQ(*image.PixelPtr(0, 0), Color32(v, v, v));
    EXPECT_EQ(*image.PixelPtr(99, 39), kWhite);
  }
}

TEST(TextWatermark, EachImageStartsFromAClearLayer) {
  TBatchSettings s = TextSettings(QStringLiteral("Same text"), 6, 0, 0);
  s.WatermarkInfo.Alpha = 160;
  TBatchEffects fx;
  fx.SetupWatermark(s.WatermarkInfo, TBitmap32());
  TBitmap32 first = Filled(150, 50, kWhite);
  fx.ApplyEffects(first, s, nullptr);
  TBitmap32 second = Filled(150, 50, kWhite);
  fx.ApplyEffects(second, s, nullptr);
  for (int i = 0; i < 150 * 50; ++i) ASSERT_EQ(first.Bits()[i], second.Bits()[i]) << i;
}

TEST(TextWatermark, WrapsOrShrinksToTheImageWidth) {
  const QString text = QStringLiteral("one two three four five six");
  TBatchSettings wrap = TextSettings(text, 0, 0, 0);
  TBatchSettings shrink = wrap;
  shrink.WatermarkInfo.ReduceFont = true;
  TBatchEffects fx;
  fx.SetupWatermark(wrap.WatermarkInfo, TBitmap32());
  TBitmap32 a = Filled(80, 200, kWhite), b = Filled(80, 200, kWhite);
  fx.ApplyEffects(a, wrap, nullptr);
  fx.ApplyEffects(b, shrink, nullptr);
  const TBox wrapped = BoundingBox(a, [](TColor32 p) { return p != kWhite; });
  const TBox shrunk = BoundingBox(b, [](TColor32 p) { return p != kWhite; });
  // Wrapped: several lines of the full size; shrunk: one low line.
  EXPECT_GT(wrapped.Bottom - wrapped.Top, 3 * (shrunk.Bottom - shrunk.Top));
  EXPECT_LE(wrapped.Right, 80);
  EXPECT_LE(shrunk.Right, 80);
  EXPECT_GT(shrunk.Right, 0);

  // With the font's own widths: every wrapped line fits, the shrunk font is
  // smaller and its one line fits too.
  const TTextMetrics metrics = FontTextMetrics(wrap.WatermarkInfo.Font);
  const TTextLayout wrappedLayout = LayoutWatermarkText(text, 12, false, false, 80, wpTopLeft, metrics);
  EXPECT_GE(wrappedLayout.Lines.size(), 3);
  for (const TTextLine& line : wrappedLayout.Lines) EXPECT_LE(line.Width, 80) << line.Text.toStdString();
  EXPECT_EQ(LineTexts(wrappedLayout).join(u' '), text);  // cut at spaces, nothing lost
  const TTextLayout shrunkLayout = LayoutWatermarkText(text, 12, false, true, 80, wpTopLeft, metrics);
  EXPECT_LT(shrunkLayout.PointSize, 12);
  ASSERT_EQ(shrunkLayout.Lines.size(), 1);
  EXPECT_LE(shrunkLayout.Lines[0].Width, 80);
  EXPECT_GT(metrics.Width(text, shrunkLayout.PointSize + 1), 80);
}

TEST(TextWatermark, HugeTextOnATinyPictureEnds) {
  QString huge;
  for (int i = 0; i < 4000; ++i) huge += (i % 9 == 8) ? QChar(u' ') : QChar(u'A' + i % 26);
  for (bool reduce : {true, false}) {
    SCOPED_TRACE(reduce);
    TBatchSettings s = TextSettings(huge + QStringLiteral("\n") + huge, 6, 0, 0);
    s.WatermarkInfo.ReduceFont = reduce;
    s.WatermarkInfo.Font.setPointSize(200);
    s.WatermarkInfo.Background = 0x00FF00;
    TBatchEffects fx;
    fx.SetupWatermark(s.WatermarkInfo, TBitmap32());
    TBitmap32 image = Filled(3, 2, kWhite);
    fx.ApplyEffects(image, s, nullptr);
    EXPECT_EQ(image.Width(), 3);
    // The layer is no larger than the image it lands on.
    EXPECT_LE(fx.WatermarkLayer().Width(), 3);
    EXPECT_LE(fx.WatermarkLayer().Height(), 2);
  }
}

}  // namespace
