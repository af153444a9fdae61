/*
 * Tests of the per-pixel blend arithmetic and of DrawTo. Div255 is checked exhaustively against
 * rounded division. BlendReg and MergeReg are checked against hand-worked colours, and MergeReg
 * also against straight-alpha source-over computed in floating point. BlendLine must match
 * BlendReg pixel for pixel at lengths that leave different tails. DrawTo is checked for clipping
 * at every edge and at extreme positions, for opaque, blend and merge behaviour, and for drawing a
 * bitmap onto itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "core/bitmap/Blend.h"
#include "tests/core/bitmap/test_bitmaps.h"

// 255 * 255 is the largest product of two channel bytes, so the loop covers every such product.
TEST(Blend, Div255RoundsToNearestOverItsWholeRange) {
  for (uint32_t x = 0; x <= 255 * 255; ++x)
    ASSERT_EQ(Div255(x), uint32_t(std::lround(x / 255.0))) << x;
}

TEST(Blend, KnownAnswersOnAnOpaqueDestination) {
  const TColor32 blue = 0xFF0000FFu;
  // Worked case: an opaque red at master 128 gives red 255 * 128 / 255 = 128 (0x80) and blue 255 -
  // 128 = 127 (0x7F). Alpha 128 at master 128 first becomes 128 * 128 / 255 ≈ 64, giving red 0x40
  // and blue 0xBF.
  struct Case { TColor32 src; uint32_t master; TColor32 expected; } cases[] = {
      {0xFFFF0000u, 255, 0xFFFF0000u},  // opaque source replaces
      {0xFFFF0000u, 0, blue},           // master 0 leaves the destination
      {0xFFFF0000u, 128, 0xFF80007Fu},  // half and half, still opaque
      {0x00FF0000u, 255, blue},         // transparent source changes nothing
      {0x80FF0000u, 255, 0xFF80007Fu},
      {0x80FF0000u, 128, 0xFF4000BFu},  // alpha 128 x master 128 = 64
  };
  for (auto c : cases) {
    EXPECT_EQ(BlendReg(c.src, blue, c.master), c.expected) << std::hex << c.src << " " << c.master;
    EXPECT_EQ(MergeReg(c.src, blue, c.master), c.expected) << std::hex << c.src << " " << c.master;
  }
}

TEST(Blend, OnATransparentDestinationMergeKeepsTheColourAndBlendDoesNot) {
  // Over a fully transparent destination, MergeReg returns the source unchanged, colour and alpha
  // alike.
  EXPECT_EQ(MergeReg(0x80FF0000u, 0x00000000u), 0x80FF0000u);
  // cmBlend counts the destination's colour as if it were opaque.
  EXPECT_EQ(BlendReg(0x80FF0000u, 0x00000000u), 0x80800000u);
  // Both alphas are 128, so the result alpha is 128 + 128 * 127 / 255 ≈ 192 (0xC0). Red is 255 *
  // 128 / 192 = 170 (0xAA), and blue is 255 * 64 / 192 ≈ 85 (0x55).
  EXPECT_EQ(MergeReg(0x80FF0000u, 0x800000FFu), 0xC0AA0055u);
}

TEST(Blend, MergeAgreesWithStraightAlphaSourceOver) {
  const uint32_t alphas[] = {0, 1, 64, 128, 200, 254, 255};
  const uint32_t colours[] = {0, 37, 128, 255};
  const uint32_t masters[] = {0, 77, 128, 255};
  for (uint32_t fa : alphas)
    for (uint32_t ba : alphas)
      for (uint32_t fc : colours)
        for (uint32_t bc : colours)
          for (uint32_t m : masters) {
            const TColor32 f = Color32(uint8_t(fc), 0, uint8_t(255 - fc), uint8_t(fa));
            const TColor32 b = Color32(uint8_t(bc), 255, uint8_t(bc), uint8_t(ba));
            const TColor32 r = MergeReg(f, b, m);
            // The reference rounds source alpha times master to a whole byte before the float
            // formula, matching the KnownAnswers values. The 0.51 tolerance allows one step of
            // rounding.
            const double a = std::lround(fa * m / 255.0) / 255.0, bb = ba / 255.0;
            const double ra = a + bb * (1 - a);
            SCOPED_TRACE(testing::Message() << std::hex << f << " over " << b << " m " << m);
            EXPECT_NEAR(AlphaComponent(r), ra * 255, 0.51);
            // A fully transparent result has no defined colour in the formula, so the destination
            // must come back exactly.
            if (ra * 255 < 0.5) {
              EXPECT_EQ(r, b);
              continue;
            }
            auto mix = [&](double fv, double bv) { return (fv * a + bv * bb * (1 - a)) / ra; };
            EXPECT_NEAR(RedComponent(r), mix(fc, bc), 0.51);
            EXPECT_NEAR(GreenComponent(r), mix(0, 255), 0.51);
            EXPECT_NEAR(BlueComponent(r), mix(255 - fc, bc), 0.51);
          }
}

TEST(Blend, RowsGiveThePixelFormulaAtEveryLengthAndMasterAlpha) {
  // Rows are processed in blocks with a tail; every pixel must match BlendReg.
  std::mt19937 rng(11);
  for (size_t n : {1u, 3u, 4u, 5u, 31u, 64u, 67u}) {
    std::vector<TColor32> src(n), dst(n);
    for (size_t i = 0; i < n; ++i) {
      src[i] = rng();
      dst[i] = rng();
    }
    src[0] = (src[0] & 0xFFFFFF) | (n % 2 ? 0xFF000000u : 0);  // opaque or transparent ends
    for (uint8_t m : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(254), uint8_t(255)}) {
      std::vector<TColor32> out = dst;
      // BlendLine writes over out in place, so out starts as a copy and dst stays the untouched
      // reference for BlendReg.
      BlendLine(src.data(), out.data(), n, m);
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], BlendReg(src[i], dst[i], m)) << "n " << n << " i " << i << " m " << int(m);
    }
  }
}

// Reference: every source pixel of an opaque draw lands at (x + sx, y + sy)
// when that is inside the destination.
static TBitmap32 ReferenceDraw(const TBitmap32& src, int w, int h, int64_t x, int64_t y) {
  // The fill matches the 0x11111111 the clipping test gives its destinations, so pixels that are
  // not drawn compare equal.
  TBitmap32 d(w, h);
  d.Clear(0x11111111u);
  for (int sy = 0; sy < src.Height(); ++sy)
    for (int sx = 0; sx < src.Width(); ++sx) {
      // Sums in int64 keep position plus offset from overflowing at the INT_MAX and INT_MIN
      // positions.
      const int64_t dx = x + sx, dy = y + sy;
      if (dx >= 0 && dx < w && dy >= 0 && dy < h) *d.PixelPtr(int(dx), int(dy)) = *src.PixelPtr(sx, sy);
    }
  return d;
}

TEST(Draw, ClipsAtEveryEdgeAndOutside) {
  const TBitmap32 src = NumberedBitmap(3, 2);
  // Positions run from partial overlap on each side to fully outside, and include INT_MAX and
  // INT_MIN, where adding the source size to the position in int would overflow.
  const int positions[][2] = {{1, 1},  {-1, 0},  {0, -1},    {3, 0},       {0, 3},
                              {-2, -1}, {3, 3},  {4, 0},     {0, 4},       {-3, 0},
                              {0, -2},  {-1, -1}, {INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MIN}};
  for (const auto& p : positions) {
    TBitmap32 dst(4, 4);
    dst.Clear(0x11111111u);
    src.DrawTo(dst, p[0], p[1]);
    EXPECT_EQ(Pixels(dst), Pixels(ReferenceDraw(src, 4, 4, p[0], p[1])))
        << "at " << p[0] << "," << p[1];
  }
}

// In the default opaque mode, pixels are copied verbatim, alpha included. The transparent and
// half-transparent pixels replace white, and MasterAlpha 10 has no effect.
TEST(Draw, OpaqueModeCopiesAlphaAndIgnoresMasterAlpha) {
  TBitmap32 src = MakeBitmap(2, 1, {0x00FF0000u, 0x80123456u});
  src.MasterAlpha = 10;
  TBitmap32 dst(2, 1);
  dst.Clear(0xFFFFFFFFu);
  src.DrawTo(dst, 0, 0);
  EXPECT_EQ(Pixels(dst), Pixels(src));
}

TEST(Draw, BlendModeUsesMasterAlpha) {
  TBitmap32 src = MakeBitmap(2, 1, {0xFFFF0000u, 0x00FF0000u});
  src.DrawMode = TDrawMode::dmBlend;
  for (uint8_t m : {uint8_t(0), uint8_t(128), uint8_t(255)}) {
    src.MasterAlpha = m;
    TBitmap32 dst(2, 1);
    dst.Clear(0xFF0000FFu);
    src.DrawTo(dst, 0, 0);
    // The opaque red must follow BlendReg at the bitmap's MasterAlpha, while the transparent
    // second pixel leaves blue untouched at every master.
    EXPECT_EQ(dst.Bits()[0], BlendReg(0xFFFF0000u, 0xFF0000FFu, m)) << int(m);
    EXPECT_EQ(dst.Bits()[1], 0xFF0000FFu) << int(m);
  }
}

TEST(Draw, MergeModeOnATransparentDestinationKeepsColours) {
  TBitmap32 src = MakeBitmap(1, 1, {0x40FFFFFFu});
  src.DrawMode = TDrawMode::dmBlend;
  src.CombineMode = TCombineMode::cmMerge;
  TBitmap32 dst(1, 1);
  // A new 1 x 1 bitmap is fully transparent. Merge keeps 0x40FFFFFF as it is, whereas BlendReg
  // would mix in the destination's black.
  src.DrawTo(dst, 0, 0);
  EXPECT_EQ(dst.Bits()[0], 0x40FFFFFFu);
}

TEST(Draw, OntoItselfOverlappingGivesTheSameAsFromACopy) {
  for (TDrawMode mode : {TDrawMode::dmOpaque, TDrawMode::dmBlend}) {
    for (auto [dx, dy] : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{1, 0}, std::pair{0, -1}}) {
      // The 0x80000000 base makes the pixels half transparent, so blend mode really mixes.
      // Overlapping self-draws must read each pixel before overwriting it to match the draw from
      // an untouched copy.
      TBitmap32 b = NumberedBitmap(4, 3, 0x80000000u);
      b.DrawMode = mode;
      TBitmap32 copy;
      copy.Assign(b);
      TBitmap32 expected;
      expected.Assign(b);
      copy.DrawTo(expected, dx, dy);
      b.DrawTo(b, dx, dy);
      EXPECT_EQ(Pixels(b), Pixels(expected)) << int(mode) << " " << dx << "," << dy;
    }
  }
}
