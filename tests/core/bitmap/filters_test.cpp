/*
 * Tests of ColorToGrayscale and InvertRGB: known answers, in-place use matching a separate
 * destination on a row long enough for the vectorised path, and an empty source.
 */
#include <gtest/gtest.h>

#include "core/bitmap/Filters.h"
#include "tests/core/bitmap/test_bitmaps.h"

TEST(Filters, GrayscaleKnownAnswers) {
  const TBitmap32 src = MakeBitmap(3, 2, {0x80FF0000u, 0x4000FF00u, 0xFF0000FFu,  //
                                          0x00FFFFFFu, 0xFF102030u, 0xFF000000u});
  // (61 R + 174 G + 21 B) div 256: red 60, green 173, blue 20, white 255,
  // (16, 32, 48) gives 29.
  TBitmap32 kept;
  // Passing true keeps each pixel's alpha; without it every result is opaque, and the 9 x 9
  // destination is resized to 3 x 2.
  ASSERT_TRUE(ColorToGrayscale(kept, src, true));
  EXPECT_EQ(Pixels(kept), (std::vector<TColor32>{0x803C3C3Cu, 0x40ADADADu, 0xFF141414u,  //
                                                 0x00FFFFFFu, 0xFF1D1D1Du, 0xFF000000u}));
  TBitmap32 opaque(9, 9);
  ASSERT_TRUE(ColorToGrayscale(opaque, src));
  EXPECT_EQ(opaque.Width(), 3);
  EXPECT_EQ(opaque.Height(), 2);
  EXPECT_EQ(Pixels(opaque), (std::vector<TColor32>{0xFF3C3C3Cu, 0xFFADADADu, 0xFF141414u,  //
                                                   0xFFFFFFFFu, 0xFF1D1D1Du, 0xFF000000u}));
}

TEST(Filters, InvertKeepsAlpha) {
  TBitmap32 b = MakeBitmap(3, 1, {0x80102030u, 0x00000000u, 0xFFFFFFFFu});
  // Source and destination are the same bitmap here. Only the three colour bytes flip, so
  // transparent black becomes 0x00FFFFFF.
  ASSERT_TRUE(InvertRGB(b, b));
  EXPECT_EQ(Pixels(b), (std::vector<TColor32>{0x80EFDFCFu, 0x00FFFFFFu, 0xFF000000u}));
}

TEST(Filters, InPlaceEqualsIntoAnotherBitmapOnALongRow) {
  // Long enough for the vectorised body and its tail.
  TBitmap32 src = NumberedBitmap(1001, 3, 0x7F000000u);
  // Multiplying by 2654435761 scatters the numbered pixels into varied colours and alphas.
  for (size_t i = 0; i < src.PixelCount(); ++i) src.Bits()[i] *= 2654435761u;
  TBitmap32 other, self;
  self.Assign(src);
  ASSERT_TRUE(ColorToGrayscale(other, src, true));
  ASSERT_TRUE(ColorToGrayscale(self, self, true));
  EXPECT_EQ(Pixels(other), Pixels(self));
  for (size_t i = 0; i < src.PixelCount(); ++i) {
    const TColor32 p = src.Bits()[i];
    // Intensity is repeated in all three colour bytes (times 0x010101) beneath the source alpha.
    ASSERT_EQ(other.Bits()[i], (p & 0xFF000000u) | Intensity(p) * 0x010101u) << i;
  }
  ASSERT_TRUE(InvertRGB(other, src));
  for (size_t i = 0; i < src.PixelCount(); ++i)
    ASSERT_EQ(other.Bits()[i], src.Bits()[i] ^ 0x00FFFFFFu) << i;
}

TEST(Filters, EmptySourceGivesEmptyDestination) {
  TBitmap32 src, dst(3, 3);
  // Inverting an empty source still returns true and empties the 3 x 3 destination.
  EXPECT_TRUE(InvertRGB(dst, src));
  EXPECT_TRUE(dst.Empty());
}
