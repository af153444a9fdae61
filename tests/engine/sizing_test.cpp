#include "engine/sizing/DecodePlan.h"
#include "engine/sizing/OutputSize.h"

#include "qelptv/qelptv.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TBatchSettings Pixels(int w, int h, bool keep, bool adjust = false, TResizePolicy policy = rpAlways) {
  TBatchSettings s;
  s.ResUnit = ruPixels;
  s.NewWidth = w;
  s.NewHeight = h;
  s.KeepAspectRatio = keep;
  s.AdjustPortrait = adjust;
  s.ResizeMode = policy;
  return s;
}

TBatchSettings Percent(int w, int h, bool keep = false) {
  TBatchSettings s = Pixels(w, h, keep);
  s.ResUnit = ruPercent;
  return s;
}

TEST(NearestEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(NearestEven(2.5), 2);
  EXPECT_EQ(NearestEven(3.5), 4);
  EXPECT_EQ(NearestEven(500.5), 500);
  EXPECT_EQ(NearestEven(333.5), 334);
  EXPECT_EQ(NearestEven(682.67), 683);
  EXPECT_EQ(NearestEven(-3), 0);
  EXPECT_EQ(NearestEven(1e30), INT32_MAX);
}

TEST(OutputSize, Table) {
  struct Case {
    const char* what;
    TBatchSettings settings;
    int W, H;
    TPixelSize expected;
  };
  const Case cases[] = {
      {"keep aspect, landscape", Pixels(800, 600, true), 4000, 3000, {800, 600}},
      {"keep aspect, portrait", Pixels(800, 600, true), 3000, 4000, {450, 600}},
      {"keep aspect, adjust portrait", Pixels(800, 600, true, true), 3000, 4000, {600, 800}},
      {"keep aspect, empty height", Pixels(1024, 0, true), 3000, 2000, {1024, 683}},
      {"keep aspect, empty width", Pixels(0, 500, true), 3000, 2000, {750, 500}},
      {"per cent halves to even", Percent(50, 50), 1001, 667, {500, 334}},
      {"per cent, keep aspect, empty height", Percent(50, 0, true), 1000, 600, {500, 300}},
      {"per cent, keep aspect, empty width", Percent(0, 25, true), 1000, 600, {250, 150}},
      {"per cent without keep aspect keeps an empty field empty", Percent(50, 0), 1000, 600, {500, 0}},
      {"per cent without keep aspect stretches", Percent(150, 80), 1000, 600, {1500, 480}},
      // Two different per cents with keep aspect: the picture fits the box
      // they describe, as with pixels, and is never distorted.
      {"per cent, keep aspect, two values", Percent(50, 800, true), 1000, 600, {500, 300}},
      {"per cent, keep aspect, two values, height smaller", Percent(150, 80, true), 1000, 600, {800, 480}},
      {"stretch", Pixels(640, 480, false), 3000, 2000, {640, 480}},
      {"stretch, adjust, landscape", Pixels(480, 640, false, true), 3000, 2000, {640, 480}},
      {"stretch, adjust, portrait", Pixels(640, 480, false, true), 2000, 3000, {480, 640}},
      {"stretch, adjust, square", Pixels(640, 480, false, true), 2000, 2000, {640, 480}},
      {"a tiny per cent gives nothing", Percent(1, 1), 40, 40, {0, 0}},
      {"keep aspect, empty fields give nothing", Pixels(0, 0, true), 40, 40, {0, 0}},
      {"keep aspect, a strip keeps a pixel of height", Pixels(800, 600, true), 65500, 1, {800, 1}},
      {"keep aspect, a strip keeps a pixel of width", Pixels(800, 600, true), 120, 42330, {2, 600}},
      {"keep aspect, a thread keeps a pixel of width", Pixels(800, 600, true), 1, 60000, {1, 600}},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeOutputSize(c.settings, c.W, c.H), c.expected) << c.what;
}

TEST(OutputSize, UnknownUnitGivesNothing) {
  TBatchSettings s = Pixels(800, 600, true);
  s.ResUnit = TResolutionUnit(7);
  EXPECT_EQ(ComputeOutputSize(s, 4000, 3000), (TPixelSize{0, 0}));
}

TEST(OutputSize, Policies) {
  // Enlarge-only with a smaller target keeps the picture's size.
  EXPECT_EQ(FinalOutputSize(Pixels(800, 600, true, false, rpEnlargeOnly), 4000, 3000), (TPixelSize{4000, 3000}));
  EXPECT_EQ(FinalOutputSize(Pixels(800, 600, true, false, rpEnlargeOnly), 400, 300), (TPixelSize{800, 600}));
  EXPECT_EQ(FinalOutputSize(Pixels(800, 600, true, false, rpReduceOnly), 400, 300), (TPixelSize{400, 300}));
  EXPECT_EQ(FinalOutputSize(Pixels(800, 600, true, false, rpReduceOnly), 4000, 3000), (TPixelSize{800, 600}));
  // One side larger, one smaller: reduce-only keeps the picture.
  EXPECT_EQ(FinalOutputSize(Pixels(1000, 100, false, false, rpReduceOnly), 800, 600), (TPixelSize{800, 600}));

  const TPixelSize canvas = FinalOutputSize(Pixels(1200, 1200, false, false, rpPadSmaller), 800, 600);
  EXPECT_EQ(canvas, (TPixelSize{1200, 1200}));
  EXPECT_TRUE(PadsCanvas(rpPadSmaller, canvas, 800, 600));
  const TPadOffset at = PadOffset(canvas, 800, 600);
  EXPECT_EQ(at.X, 200);
  EXPECT_EQ(at.Y, 300);
  // A canvas narrower than the picture cuts it evenly.
  EXPECT_EQ(PadOffset({600, 1200}, 800, 600).X, -100);
  EXPECT_FALSE(PadsCanvas(rpPadSmaller, {400, 300}, 800, 600));
  EXPECT_FALSE(PadsCanvas(rpAlways, {1200, 1200}, 800, 600));
}

TEST(Interpolation, FilterChoice) {
  EXPECT_EQ(ChooseInterpolation(fqLow, 100, 100, 50, 50), QEL_INTERP_NEAREST);
  EXPECT_EQ(ChooseInterpolation(fqMedium, 100, 100, 200, 200), QEL_INTERP_LINEAR);
  EXPECT_EQ(ChooseInterpolation(fqBest, 4000, 3000, 800, 600), QEL_INTERP_SUPER);
  EXPECT_EQ(ChooseInterpolation(fqBest, 4000, 3000, 4000, 600), QEL_INTERP_SUPER);
  EXPECT_EQ(ChooseInterpolation(fqBest, 2000, 1000, 1500, 1500), QEL_INTERP_LANCZOS);
  EXPECT_EQ(ChooseInterpolation(fqBest, 800, 600, 1600, 1200), QEL_INTERP_LANCZOS);
  EXPECT_EQ(ChooseInterpolation(fqBest, 800, 600, 800, 600), QEL_INTERP_LANCZOS);  // factor 1
}

TEST(DecodePlan, ReducesOnlyAsFarAsTheOutputAllows) {
  // 800 x 600 of a 4000 x 3000 JPEG: a quarter (1000 x 750) still covers it.
  TDecodePlan p = PlanDecode(Pixels(800, 600, true), sfJpeg, 4000, 3000);
  EXPECT_TRUE(p.Reduced);
  EXPECT_EQ(p.Scale, 4);
  EXPECT_EQ(DecodeRequestOf(p).Mode, lmReduced);
  EXPECT_EQ(JpegReductionOf(DecodeRequestOf(p), 4000, 3000), 4);

  // The best filter reduces as far as the others: what the DCT leaves is
  // less than a factor of two, which it takes with Lanczos.
  TBatchSettings best = Pixels(800, 600, true);
  best.Filtering = fqBest;
  p = PlanDecode(best, sfJpeg, 4000, 3000);
  EXPECT_TRUE(p.Reduced);
  EXPECT_EQ(p.Scale, 4);
  EXPECT_EQ(JpegReductionOf(DecodeRequestOf(p), 4000, 3000), 4);
  EXPECT_EQ(ChooseInterpolation(fqBest, 1000, 750, 800, 600, true), QEL_INTERP_LANCZOS);
  EXPECT_EQ(ChooseInterpolation(fqBest, 1000, 750, 800, 600, false), QEL_INTERP_SUPER);  // a whole decode
  EXPECT_EQ(ChooseInterpolation(fqBest, 2000, 1500, 800, 600, true), QEL_INTERP_SUPER);
  best.NewWidth = 1920;
  best.NewHeight = 1200;
  EXPECT_EQ(PlanDecode(best, sfJpeg, 4000, 3000).Scale, 2);
  best.NewWidth = 2100;  // 2100 x 1575: wider than a half
  best.NewHeight = 1600;
  EXPECT_FALSE(PlanDecode(best, sfJpeg, 4000, 3000).Reduced);
  EXPECT_EQ(DecodeRequestOf(PlanDecode(best, sfJpeg, 4000, 3000)).Mode, lmFull);

  // Enlarge-only needs the picture's own size.
  EXPECT_FALSE(PlanDecode(Pixels(800, 600, true, false, rpEnlargeOnly), sfJpeg, 4000, 3000).Reduced);
  // Stretched to a wide strip: the width needs the whole picture.
  EXPECT_FALSE(PlanDecode(Pixels(3000, 500, false), sfJpeg, 4000, 3000).Reduced);
  // Padding on a canvas larger on one axis: whole.
  EXPECT_FALSE(PlanDecode(Pixels(5000, 100, false, false, rpPadSmaller), sfJpeg, 4000, 3000).Reduced);
  // Per cent, an empty field, an unknown size: whole.
  EXPECT_FALSE(PlanDecode(Percent(10, 10), sfJpeg, 4000, 3000).Reduced);
  EXPECT_FALSE(PlanDecode(Pixels(800, 0, true), sfJpeg, 4000, 3000).Reduced);
  EXPECT_FALSE(PlanDecode(Pixels(800, 600, true), sfJpeg, 0, 0).Reduced);
  // Other formats: halving at most, and only for targets up to 1600 x 1200.
  p = PlanDecode(Pixels(800, 600, true), sfOther, 4000, 3000);
  EXPECT_TRUE(p.Reduced);
  EXPECT_EQ(p.Scale, 2);
  EXPECT_FALSE(PlanDecode(Pixels(1920, 1200, true), sfOther, 8000, 6000).Reduced);
}

// Whatever the sizes and settings, a planned reduction keeps the decoded
// picture at least as large as the output for either orientation, and its
// request makes the JPEG loader's
// scale rule pick exactly the planned scale.
TEST(DecodePlan, NeverBelowTheOutput) {
  std::mt19937 rng(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const TResizePolicy policies[] = {rpAlways, rpEnlargeOnly, rpReduceOnly, rpPadSmaller};
  int reduced = 0;
  for (int i = 0; i < 20000; ++i) {
    const int W = pick(1, 9000), H = pick(1, 9000);
    TBatchSettings s = Pixels(pick(1, 4000), pick(1, 4000), pick(0, 1), pick(0, 1), policies[pick(0, 3)]);
    s.Filtering = TFilterQuality(pick(0, 2));
    const int gap = 1;
    const TDecodePlan p = PlanDecode(s, sfJpeg, W, H);
    if (!p.Reduced) continue;
    ++reduced;
    ASSERT_EQ(JpegReductionOf(DecodeRequestOf(p), W, H), p.Scale) << W << "x" << H;
    const int dw = W / p.Scale, dh = H / p.Scale;
    const TPixelSize upright = FinalOutputSize(s, W, H);
    const TPixelSize turned = FinalOutputSize(s, H, W);
    ASSERT_GE(dw, gap * upright.Width) << W << "x" << H;
    ASSERT_GE(dh, gap * upright.Height) << W << "x" << H;
    ASSERT_GE(dh, gap * turned.Width) << W << "x" << H;
    ASSERT_GE(dw, gap * turned.Height) << W << "x" << H;
    ASSERT_FALSE(PadsCanvas(s.ResizeMode, upright, W, H));
  }
  EXPECT_GT(reduced, 1000);
}

TSourceInfo Jpeg2000(int W, int H, int levels) {
  TSourceInfo probe;
  probe.Format = sfOther;
  probe.Width = W;
  probe.Height = H;
  probe.Jpeg2000.Width = W;
  probe.Jpeg2000.Height = H;
  probe.Jpeg2000.Levels = levels;
  return probe;
}

// A JPEG 2000 picture is decoded at the lowest resolution level that still
// covers the output whichever way it stands, whatever the unit and target,
// as far as it has levels.
TEST(DecodePlan, Jpeg2000DropsLevelsWhileTheOutputIsCovered) {
  TBatchSettings fit = Pixels(1920, 1200, true);
  fit.Filtering = fqBest;
  struct Case {
    const char* what;
    TBatchSettings settings;
    TSourceInfo probe;
    int scale;
  } cases[] = {
      {"16384 x 16384 into 1920 x 1200", fit, Jpeg2000(16384, 16384, 10), 8},
      {"25 megapixels into 1920 x 1200", fit, Jpeg2000(6200, 4088, 5), 2},
      {"two levels only", fit, Jpeg2000(16384, 16384, 2), 4},
      {"a side rounded down just covers", Pixels(1200, 800, true), Jpeg2000(2400, 1600, 5), 2},
      {"an odd side one short", Pixels(1200, 800, true), Jpeg2000(2399, 1600, 5), 1},
      {"per cent", Percent(25, 25), Jpeg2000(4000, 3000, 5), 4},
      {"enlarge-only keeps the picture's size", Pixels(800, 600, true, false, rpEnlargeOnly),
       Jpeg2000(4000, 3000, 5), 1},
      {"a pad keeps the picture's size", Pixels(5000, 100, false, false, rpPadSmaller), Jpeg2000(4000, 3000, 5), 1},
      {"standing either way", Pixels(1600, 400, false), Jpeg2000(6400, 1600, 5), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDecodePlan p = PlanDecode(c.settings, c.probe);
    EXPECT_EQ(p.Scale, c.scale);
    EXPECT_EQ(p.Reduced, c.scale > 1);
    const TDecodeRequest r = DecodeRequestOf(p);
    EXPECT_EQ(r.Mode, c.scale > 1 ? lmReduced : lmFull);
    if (c.scale > 1) {
      EXPECT_EQ(r.Scale, c.scale);
    }
  }
  // Without levels told, as any other picture: whole beyond 1600 x 1200.
  EXPECT_FALSE(PlanDecode(fit, Jpeg2000(16384, 16384, 0)).Reduced);
}

// Whatever the sizes and settings, the level a JPEG 2000 plan drops leaves
// each side (rounded down) at least as large as the output either way.
TEST(DecodePlan, Jpeg2000NeverBelowTheOutput) {
  std::mt19937 rng(54321);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const TResizePolicy policies[] = {rpAlways, rpEnlargeOnly, rpReduceOnly, rpPadSmaller};
  int reduced = 0;
  for (int i = 0; i < 20000; ++i) {
    const int W = pick(1, 16384), H = pick(1, 16384);
    TBatchSettings s = pick(0, 3) == 0 ? Percent(pick(1, 150), pick(1, 150), pick(0, 1))
                                       : Pixels(pick(1, 4000), pick(1, 4000), pick(0, 1), pick(0, 1),
                                                policies[pick(0, 3)]);
    const TDecodePlan p = PlanDecode(s, Jpeg2000(W, H, pick(0, 12)));
    if (!p.Reduced) continue;
    ++reduced;
    ASSERT_EQ(p.Scale & (p.Scale - 1), 0) << p.Scale;
    const int dw = W / p.Scale, dh = H / p.Scale;
    const TPixelSize upright = FinalOutputSize(s, W, H);
    const TPixelSize turned = FinalOutputSize(s, H, W);
    ASSERT_GE(dw, upright.Width) << W << "x" << H;
    ASSERT_GE(dh, upright.Height) << W << "x" << H;
    ASSERT_GE(dh, turned.Width) << W << "x" << H;
    ASSERT_GE(dw, turned.Height) << W << "x" << H;
  }
  EXPECT_GT(reduced, 1000);
}

}  // namespace
