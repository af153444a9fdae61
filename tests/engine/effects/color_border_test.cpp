// Negative, grayscale, sepia and border through ApplyEffects: known colours,
// alpha kept, the order of the effects, border sizes, colour and errors.
#include <gtest/gtest.h>

#include <vector>

#include "core/bitmap/Color32.h"
#include "engine/effects/Effects.h"
#include "tests/engine/effects/effects_test_util.h"

namespace {

// One row of the colour table: which colour effects are on, the fill colour, and the colour every
// pixel must hold afterwards, alpha included.
struct ColourCase {
  const char* name;
  bool negative, grayscale, sepia;
  TColor32 in, out;
};

// grey(r, g, b) = (61 r + 174 g + 21 b) div 256
const ColourCase kColourCases[] = {
    {"negative", true, false, false, Color32(200, 10, 0, 77), Color32(55, 245, 255, 77)},
    {"grayscale", false, true, false, Color32(200, 10, 10, 130), Color32(55, 55, 55, 130)},
    {"grayscale white", false, true, false, Color32(255, 255, 255), Color32(255, 255, 255)},
    {"sepia white", false, false, true, Color32(255, 255, 255, 9), Color32(255, 255, 255, 9)},
    {"sepia black", false, false, true, Color32(0, 0, 0), Color32(40, 20, 0)},
    {"sepia grey 230", false, false, true, Color32(230, 230, 230), Color32(255, 250, 230)},
    {"sepia colour", false, false, true, Color32(200, 10, 10, 0), Color32(95, 75, 55, 0)},
    // Negative first, then grayscale: grey(55, 245, 245) = 199. The other
    // order would give 255 - grey(200, 10, 10) = 200.
    {"negative then grayscale", true, true, false, Color32(200, 10, 10), Color32(199, 199, 199)},
    // Grayscale then sepia is sepia; negative comes before both.
    {"negative, grayscale, sepia", true, true, true, Color32(200, 10, 10), Color32(239, 219, 199)},
};

// Each row gets its own 7 x 3 bitmap and a fresh TBatchEffects, so rows cannot affect each other.
// Worked grayscale row: grey(200, 10, 10) = (12200 + 1740 + 210) div 256 = 14150 div 256 = 55.
TEST(ColourEffects, KnownColoursAlphaKeptAndOrder) {
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(c.name);
    TBitmap32 b = Filled(7, 3, c.in);
    TBatchSettings s;
    s.InvertColors = c.negative;
    s.Grayscale = c.grayscale;
    s.Sepia = c.sepia;
    TBatchEffects fx;
    fx.ApplyEffects(b, s, nullptr);
    ASSERT_EQ(b.Width(), 7);
    ASSERT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(*b.PixelPtr(x, y), c.out) << x << "," << y;
  }
}

// Default settings have UseWatermark and AddBorder off, so the watermark mode and border values
// set below must leave every pixel unchanged, the zero-alpha and half-alpha ones included.
TEST(ColourEffects, NothingSwitchedOnChangesNothing) {
  TBitmap32 b = Filled(5, 5, Color32(1, 2, 3, 0));
  *b.PixelPtr(2, 2) = Color32(9, 8, 7, 128);
  TBitmap32 before;
  before.Assign(b);
  TBatchSettings s;
  s.WatermarkInfo.Mode = wmText;  // switches off: nothing of it applies
  s.BorderInfo.SetValues(5, 5, 5, 5, 0xFF);
  TBatchEffects fx;
  fx.ApplyEffects(b, s, nullptr);
  ASSERT_EQ(b.Width(), 5);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(b.Bits()[i], before.Bits()[i]);
}

// SetValues takes left, top, right, bottom and colour: 100 + 10 + 30 = 140 wide, 100 + 20 + 40 =
// 160 high, so the picture's top-left lands at (10, 20).
TEST(Border, SizesPlacementColourAndBlending) {
  // 100 x 100 with border 10, 20, 30, 40: 140 x 160, the picture at (10, 20).
  TBitmap32 b = Filled(100, 100, Color32(0, 0, 255));
  *b.PixelPtr(0, 0) = Color32(255, 255, 255, 0);      // transparent: the border colour
  *b.PixelPtr(99, 99) = Color32(255, 255, 255, 128);  // half: blended over it
  // The master alpha below 255 must not weaken the picture over the border: the blue pixels stay
  // exactly (0, 0, 255), and the value is still 99 afterwards.
  b.MasterAlpha = 99;
  TBatchSettings s;
  s.AddBorder = true;
  s.BorderInfo.SetValues(10, 20, 30, 40, 0x0000FF);  // class-library red
  TBatchEffects fx;
  fx.ApplyEffects(b, s, nullptr);
  ASSERT_EQ(b.Width(), 140);
  ASSERT_EQ(b.Height(), 160);
  const TColor32 red = Color32(255, 0, 0);
  int blue = 0;
  const TBox inner = BoundingBox(b, [](TColor32 c) { return c == Color32(0, 0, 255); }, &blue);
  EXPECT_EQ(inner, (TBox{10, 20, 110, 120}));
  EXPECT_EQ(blue, 100 * 100 - 2);
  EXPECT_EQ(*b.PixelPtr(10, 20), red);
  // This is source pixel (99, 99), white at alpha 128 over red: green and blue come to 255 x 128 /
  // 255 = 128, and red stays 255.
  EXPECT_EQ(*b.PixelPtr(109, 119), Color32(255, 128, 128));
  int redCount = 0;
  BoundingBox(b, [&](TColor32 c) { return c == red; }, &redCount);
  // Every border pixel plus the one transparent picture pixel that shows the border colour: 22400
  // - 10000 + 1 = 12401.
  EXPECT_EQ(redCount, 140 * 160 - 100 * 100 + 1);
  // The picture keeps its own drawing properties.
  EXPECT_EQ(b.DrawMode, TDrawMode::dmBlend);
  EXPECT_EQ(b.MasterAlpha, 99);
}

// Inverted white is black, and sepia of black is (40, 20, 0) as in the table. The border keeps its
// white, so it is added after both colour effects.
TEST(Border, ComesAfterTheColourEffects) {
  TBitmap32 b = Filled(4, 4, Color32(255, 255, 255));
  TBatchSettings s;
  s.InvertColors = true;
  s.Sepia = true;
  s.AddBorder = true;
  s.BorderInfo.SetValues(1, 1, 1, 1, 0xFFFFFF);
  TBatchEffects fx;
  fx.ApplyEffects(b, s, nullptr);
  ASSERT_EQ(b.Width(), 6);
  EXPECT_EQ(*b.PixelPtr(0, 0), Color32(255, 255, 255));  // border untouched by the effects
  EXPECT_EQ(*b.PixelPtr(1, 1), Color32(40, 20, 0));      // white, inverted, sepia
}

// A negative left width removes columns: 10 - 5 + 2 = 7 wide. The white pixel from column 5 moves
// to column 0, and the green right border fills columns 5 and 6.
TEST(Border, NegativeWidthsCutAndImpossibleSizesThrow) {
  TBitmap32 b = Filled(10, 10, Color32(0, 0, 0));
  *b.PixelPtr(5, 0) = Color32(255, 255, 255);
  TBatchSettings s;
  s.AddBorder = true;
  s.BorderInfo.SetValues(-5, 0, 2, 0, 0x00FF00);
  TBatchEffects fx;
  fx.ApplyEffects(b, s, nullptr);
  ASSERT_EQ(b.Width(), 7);
  EXPECT_EQ(*b.PixelPtr(0, 0), Color32(255, 255, 255));
  EXPECT_EQ(*b.PixelPtr(6, 0), Color32(0, 255, 0));

  // On a 7 x 10 bitmap, -7 leaves 0 columns, and -10 with -1 leaves 10 - 11 = -1 rows. Two
  // INT32_MAX widths overflow 32 bits, and 1 << 20 on two sides asks for about 2^40 pixels. s
  // still has AddBorder set from above.
  const int32_t widths[][4] = {{-7, 0, 0, 0}, {0, -10, 0, -1}, {INT32_MAX, 0, INT32_MAX, 0}, {0, 0, 1 << 20, 1 << 20}};
  for (const auto& w : widths) {
    TBitmap32 c = Filled(7, 10, Color32(1, 2, 3));
    s.BorderInfo.SetValues(w[0], w[1], w[2], w[3], 0);
    EXPECT_THROW(fx.ApplyEffects(c, s, nullptr), EEffectError);
    // After the throw, the bitmap must keep its size and first pixel.
    EXPECT_EQ(c.Width(), 7);
    EXPECT_EQ(c.Height(), 10);
    EXPECT_EQ(*c.PixelPtr(0, 0), Color32(1, 2, 3));
  }
}

}  // namespace
