/*
 * Checks how TBitmap32::DrawTo stretches a source into a destination rectangle. The first tests
 * set no resampler and expect nearest-neighbour results. The later tests check exact averages for
 * the kernel resampler, then properties that must hold for every resampler in kAll: a uniform
 * picture stays uniform, transparent pixels lend no colour, and a clipped draw matches an
 * unclipped one. Each test builds its source with the shared helpers, sets Resampler, DrawMode or
 * MasterAlpha on the source, draws, and compares Pixels of the destination.
 */
#include <gtest/gtest.h>

#include "core/bitmap/Blend.h"
#include "tests/core/bitmap/test_bitmaps.h"

namespace {

// Every resampler the property tests loop over. KernelResampler() with no argument is the same
// call the box-average test uses.
const TResampler kAll[] = {TResampler::Nearest(), TResampler::KernelResampler(),
                           TResampler::KernelResampler(TKernelKind::Linear), TResampler::Cubic()};

}  // namespace

TEST(Stretch, NearestDoublesEachPixel) {
  const TBitmap32 src = MakeBitmap(2, 2, {1, 2, 3, 4});
  TBitmap32 dst(4, 4);
  src.DrawTo(dst, dst.BoundsRect());
  // Each source pixel becomes a 2 x 2 block, so destination pixel x reads source pixel x / 2 (for
  // example destination 3 reads source 1).
  EXPECT_EQ(Pixels(dst), (std::vector<TColor32>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

TEST(Stretch, NearestHalvingTakesThePixelUnderEachCentre) {
  const TBitmap32 src = MakeBitmap(4, 1, {1, 2, 3, 4});
  TBitmap32 dst(2, 1);
  src.DrawTo(dst, dst.BoundsRect());
  // Destination centre 0.5 maps to source 1.0, the border between pixels 0 and 1, and the expected
  // 2 shows the right-hand pixel is taken. Centre 1.5 maps to 3.0, which is value 4.
  EXPECT_EQ(Pixels(dst), (std::vector<TColor32>{2, 4}));
}

TEST(Stretch, BoxKernelAveragesWhenShrinking) {
  TBitmap32 src = MakeBitmap(4, 1, {0xFF000000u, 0xFF646464u, 0xFFC8C8C8u, 0xFFFAFAFAu});
  src.Resampler = TResampler::KernelResampler();
  TBitmap32 dst(2, 1);
  src.DrawTo(dst, dst.BoundsRect());
  // Channel values 0, 100, 200 and 250 average in pairs to (0+100)/2 = 50 = 0x32 and (200+250)/2 =
  // 225 = 0xE1.
  EXPECT_EQ(Pixels(dst), (std::vector<TColor32>{0xFF323232u, 0xFFE1E1E1u}));
}

TEST(Stretch, AUniformPictureStaysUniformAtAnyScale) {
  TBitmap32 src(7, 5);
  // The alpha is 0xC8, not 255, so weighting must not alter alpha either.
  src.Clear(0xC8336699u);
  // Non-integer ratios that shrink, stretch, collapse to one pixel and enlarge.
  const TRect targets[] = {{0, 0, 13, 3}, {0, 0, 3, 9}, {0, 0, 1, 1}, {0, 0, 40, 31}};
  for (const TResampler& r : kAll) {
    src.Resampler = r;
    for (const TRect& t : targets) {
      TBitmap32 dst(t.Width(), t.Height());
      src.DrawTo(dst, t);
      for (TColor32 p : Pixels(dst)) ASSERT_EQ(p, 0xC8336699u) << int(r.Kind) << int(r.Kernel);
    }
  }
}

TEST(Stretch, TransparentPixelsLendNoColour) {
  // The left column is transparent black and the right column is opaque red.
  TBitmap32 src = MakeBitmap(2, 2, {0x00000000u, 0xFFFF0000u, 0x00000000u, 0xFFFF0000u});
  for (const TResampler& r : kAll) {
    src.Resampler = r;
    TBitmap32 dst(7, 3);
    src.DrawTo(dst, dst.BoundsRect());
    for (TColor32 p : Pixels(dst)) {
      if (AlphaComponent(p) != 0) {
        // Any pixel with some coverage must be pure red, so black from zero-alpha neighbours must
        // not be mixed in.
        ASSERT_EQ(p & 0xFFFFFFu, 0xFF0000u) << std::hex << p;
      }
    }
  }
}

TEST(Stretch, ClippedDrawTouchesOnlyTheVisiblePartAndMatchesAnUnclippedDraw) {
  TBitmap32 src = NumberedBitmap(5, 4, 0xFF102030u);
  for (const TResampler& r : kAll) {
    src.Resampler = r;
    // The whole 11 x 9 result, then the same drawn 3 pixels left and 2 up
    // into a smaller bitmap, and a rectangle hanging over every edge.
    TBitmap32 full(11, 9);
    src.DrawTo(full, TRect{0, 0, 11, 9});
    TBitmap32 part(6, 5);
    // A marker colour, so that pixels the draw never touched can be recognised.
    part.Clear(0x01020304u);
    // The same 11 x 9 rectangle moved 3 left and 2 up, so part (x, y) must equal full (x + 3, y +
    // 2).
    src.DrawTo(part, TRect{-3, -2, 8, 7});
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        ASSERT_EQ(*part.PixelPtr(x, y), *full.PixelPtr(x + 3, y + 2)) << x << "," << y;
    TBitmap32 small(12, 12);
    small.Clear(0x01020304u);
    // Still 11 x 9, but it overhangs the right and bottom edges of the 12 x 12 target.
    src.DrawTo(small, TRect{4, 5, 15, 14});
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        // Only the pixels from (4, 5) onwards are covered; the rest must keep the marker.
        const bool inside = x >= 4 && y >= 5;
        ASSERT_EQ(*small.PixelPtr(x, y), inside ? *full.PixelPtr(x - 4, y - 5) : 0x01020304u)
            << x << "," << y;
      }
  }
}

TEST(Stretch, PartOfTheSourceAndBlendByMasterAlpha) {
  TBitmap32 src = MakeBitmap(3, 1, {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u});
  src.DrawMode = TDrawMode::dmBlend;
  src.MasterAlpha = 128;
  TBitmap32 dst(2, 2);
  dst.Clear(0xFF000000u);
  // Pure red at master alpha 128 over black is expected to give red 0x80, opaque.
  src.DrawTo(dst, dst.BoundsRect(), TRect{1, 0, 2, 1});  // the red pixel only
  for (TColor32 p : Pixels(dst)) EXPECT_EQ(p, 0xFF800000u);
  // Same size needs no resampling: a plain draw.
  dst.Clear(0xFF000000u);
  src.MasterAlpha = 255;
  // The rectangle is 3 x 1, the same size as the source, placed on row 1. The third source pixel
  // falls off the right edge of the 2-wide target.
  src.DrawTo(dst, TRect{0, 1, 3, 2});
  EXPECT_EQ(Pixels(dst), (std::vector<TColor32>{0xFF000000u, 0xFF000000u, 0xFF0000FFu, 0xFFFF0000u}));
}

TEST(Stretch, EmptyOrOutsideDrawsNothing) {
  TBitmap32 src = NumberedBitmap(3, 3);
  TBitmap32 dst(4, 4);
  // This rectangle lies wholly right of the 4-wide destination, the next has zero width, and the
  // third picks a source rectangle outside the 3 x 3 source. None may write a pixel.
  src.DrawTo(dst, TRect{4, 0, 8, 4});
  src.DrawTo(dst, TRect{0, 0, 0, 4});
  src.DrawTo(dst, TRect{0, 0, 4, 4}, TRect{3, 3, 5, 5});
  for (TColor32 p : Pixels(dst)) EXPECT_EQ(p, 0u);
}
