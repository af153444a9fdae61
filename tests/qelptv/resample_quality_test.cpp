// What the resampled pictures look like, on every SIMD target: held against
// the double-precision reference, constant images, means, and small cases
// worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/qelptv/core_runner.h"
#include "tests/qelptv/reference.h"

using reftest::Image;

namespace {

const int kAllCodes[] = {reftest::kNearest, reftest::kLinear, reftest::kCubic, reftest::kSuper,
                         reftest::kLanczos};

std::string CodeName(int code) {
  switch (code) {
    case 1: return "nearest";
    case 2: return "linear";
    case 4: return "cubic";
    case 8: return "super";
    case 16: return "lanczos";
  }
  return "?";
}

struct Case {
  int srcW, srcH;
  int rx, ry, rw, rh;  // rw == 0: the whole source
  int outW, outH;
};

bool Enlarges(const Case& c) {
  const int rw = c.rw ? c.rw : c.srcW, rh = c.rw ? c.rh : c.srcH;
  return c.outW > rw || c.outH > rh;
}

std::string Describe(const Case& c, int code, const std::string& target) {
  return target + " " + CodeName(code) + " " + std::to_string(c.srcW) + "x" + std::to_string(c.srcH) +
         " region(" + std::to_string(c.rx) + "," + std::to_string(c.ry) + "," + std::to_string(c.rw) + "," +
         std::to_string(c.rh) + ") -> " + std::to_string(c.outW) + "x" + std::to_string(c.outH);
}

Image RunCase(const qelptv::Kernels& k, const Image& src, const Case& c, int code, int* status) {
  Image out = reftest::MakeImage(c.outW, c.outH, 0xA5);
  const int rw = c.rw ? c.rw : src.width, rh = c.rw ? c.rh : src.height;
  *status = reftest::RunCore(k, src, c.rx, c.ry, rw, rh, &out, code);
  return out;
}

int MaxDifference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.px.size(); ++i) worst = std::max(worst, std::abs(int(a.px[i]) - int(b.px[i])));
  return worst;
}

// Shapes that reach every path: both passes, one pass, regions, regions past
// the source's edge, sources too small for the SIMD reads or the kernel,
// very large reduction factors.
const Case kCases[] = {
    {37, 29, 0, 0, 0, 0, 13, 11},    // reduce both axes
    {37, 29, 0, 0, 0, 0, 80, 61},    // enlarge both axes
    {40, 30, 0, 0, 0, 0, 40, 17},    // vertical only
    {40, 30, 0, 0, 0, 0, 17, 30},    // horizontal only
    {33, 27, 0, 0, 0, 0, 77, 9},     // enlarge one axis, reduce the other
    {64, 48, 5, 7, 40, 30, 19, 23},  // region inside the source
    {20, 20, 12, 3, 15, 30, 9, 25},  // region reaching past the right and bottom edges
    {9, 9, 0, 0, 0, 0, 3, 3},
    {100, 3, 0, 0, 0, 0, 7, 3},      // too low for cubic and Lanczos
    {6, 40, 0, 0, 0, 0, 2, 13},      // too narrow for Lanczos
    {3, 3, 0, 0, 0, 0, 8, 8},        // rows shorter than one SIMD read
    {1, 5, 0, 0, 0, 0, 4, 9},        // one pixel wide: nearest neighbour
    {61, 7, 0, 0, 0, 0, 5, 2},
    {1000, 4, 0, 0, 0, 0, 3, 2},     // hundreds of taps per output pixel
    {23, 300, 0, 0, 0, 0, 11, 2},
    {8, 8, 0, 0, 0, 0, 8, 8},        // identity: a copy
    // Enormous ratios: thousands of taps of a few fixed-point units each,
    // whose rounding must not pile up on one side of the footprint.
    {10000, 2, 0, 0, 0, 0, 1, 1},
    {2, 10000, 0, 0, 0, 0, 1, 1},
    {20000, 8, 0, 0, 0, 0, 2, 1},
    {9, 9, 0, 0, 0, 0, 1500, 2},
    {2, 2, 0, 0, 0, 0, 3, 5000},
};

class PerTarget : public ::testing::TestWithParam<size_t> {
 protected:
  const reftest::NamedKernels& Target() const { return reftest::AllTargets()[GetParam()]; }
};

TEST_P(PerTarget, MatchesDoublePrecisionReferenceWithinOne) {
  for (const Case& c : kCases) {
    for (uint32_t seed : {1u, 2u}) {
      const Image src = seed == 1 ? reftest::NoiseImage(c.srcW, c.srcH, 77) : reftest::SmoothImage(c.srcW, c.srcH);
      for (int code : kAllCodes) {
        if (code == reftest::kSuper && Enlarges(c)) continue;
        int status = 0;
        const Image got = RunCase(Target().kernels, src, c, code, &status);
        ASSERT_EQ(status, 0) << Describe(c, code, Target().target);
        const int rw = c.rw ? c.rw : c.srcW, rh = c.rw ? c.rh : c.srcH;
        const Image want = reftest::Reference(src, c.rx, c.ry, rw, rh, c.outW, c.outH, code);
        EXPECT_LE(MaxDifference(got, want), 1) << Describe(c, code, Target().target);
      }
    }
  }
}

TEST_P(PerTarget, ConstantImageStaysExactlyConstant) {
  const uint8_t colours[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {7, 128, 254, 1}, {200, 3, 77, 255}};
  const Case shapes[] = {{50, 40, 0, 0, 0, 0, 17, 13}, {50, 40, 0, 0, 0, 0, 131, 97},
                         {50, 40, 0, 0, 0, 0, 50, 3},  {50, 40, 0, 0, 0, 0, 7, 40},
                         {50, 40, 0, 0, 0, 0, 99, 21}, {50, 40, 3, 5, 41, 33, 40, 11},
                         {501, 9, 0, 0, 0, 0, 4, 8},   {5, 5, 0, 0, 0, 0, 12, 3}};
  for (const auto& colour : colours) {
    for (const Case& c : shapes) {
      Image src = reftest::MakeImage(c.srcW, c.srcH);
      for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = colour[i % 4];
      for (int code : kAllCodes) {
        if (code == reftest::kSuper && Enlarges(c)) continue;
        int status = 0;
        const Image got = RunCase(Target().kernels, src, c, code, &status);
        ASSERT_EQ(status, 0);
        for (size_t i = 0; i < got.px.size(); ++i)
          ASSERT_EQ(got.px[i], colour[i % 4]) << Describe(c, code, Target().target) << " byte " << i;
      }
    }
  }
}

TEST_P(PerTarget, SmoothContentKeepsItsMean) {
  // Large enough that a nearest-neighbour pick's half-pixel offset moves a
  // gradient's mean by well under one.
  const Image src = reftest::SmoothImage(384, 256);
  double srcMean[4] = {};
  for (size_t i = 0; i < src.px.size(); ++i) srcMean[i % 4] += src.px[i];
  for (double& m : srcMean) m /= double(src.px.size() / 4);
  const int sizes[][2] = {{192, 128}, {125, 67}, {10, 7}, {768, 512}, {1000, 90}, {384, 100}};
  for (const auto& size : sizes) {
    const Case c{384, 256, 0, 0, 0, 0, size[0], size[1]};
    for (int code : kAllCodes) {
      if (code == reftest::kSuper && Enlarges(c)) continue;
      int status = 0;
      const Image got = RunCase(Target().kernels, src, c, code, &status);
      ASSERT_EQ(status, 0);
      double mean[4] = {};
      for (size_t i = 0; i < got.px.size(); ++i) mean[i % 4] += got.px[i];
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(mean[ch] / double(got.px.size() / 4), srcMean[ch], 1.0)
            << Describe(c, code, Target().target) << " channel " << ch;
    }
  }
}

// Enlarging three times puts every third output centre on a source centre;
// interpolating kernels must give that source pixel back exactly.
TEST_P(PerTarget, InterpolatingKernelsHitSourcePixelsExactly) {
  const Image src = reftest::NoiseImage(9, 8, 5);
  for (int code : {reftest::kNearest, reftest::kLinear, reftest::kCubic, reftest::kLanczos}) {
    const Case c{9, 8, 0, 0, 0, 0, 27, 24};
    int status = 0;
    const Image got = RunCase(Target().kernels, src, c, code, &status);
    ASSERT_EQ(status, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(got.Pixel(3 * x + 1, 3 * y + 1)[ch], src.Pixel(x, y)[ch])
              << Describe(c, code, Target().target) << " at " << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSimdTargets, PerTarget,
                         ::testing::Range(size_t{0}, reftest::AllTargets().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return reftest::AllTargets()[info.param].target;
                         });

// The largest ratios a side can take: a constant picture stays exactly
// constant, and a ramp across the whole source keeps its mean, so no
// rounding of the thousands of tiny weights leans to one side.
TEST(ExtremeRatios, KeepConstantsAndTheMeanOfARamp) {
  const auto& k = reftest::AllTargets().front().kernels;
  const Case shapes[] = {{65535, 2, 0, 0, 0, 0, 1, 1}, {2, 65535, 0, 0, 0, 0, 1, 1},
                         {30000, 8, 0, 0, 0, 0, 3, 1}, {4, 4, 0, 0, 0, 0, 10000, 1},
                         {2, 3, 0, 0, 0, 0, 1, 10000}};
  const uint8_t colour[4] = {7, 128, 254, 1};
  for (const Case& c : shapes) {
    Image flat = reftest::MakeImage(c.srcW, c.srcH);
    for (size_t i = 0; i < flat.px.size(); ++i) flat.px[i] = colour[i % 4];
    // Channel 0 rises along x, channel 1 along y, each over the whole range.
    Image ramp = reftest::MakeImage(c.srcW, c.srcH);
    for (int y = 0; y < c.srcH; ++y)
      for (int x = 0; x < c.srcW; ++x) {
        ramp.Pixel(x, y)[0] = uint8_t(c.srcW > 1 ? x * 255 / (c.srcW - 1) : 0);
        ramp.Pixel(x, y)[1] = uint8_t(c.srcH > 1 ? y * 255 / (c.srcH - 1) : 0);
      }
    for (int code : kAllCodes) {
      if (code == reftest::kSuper && Enlarges(c)) continue;
      int status = 0;
      const Image got = RunCase(k, flat, c, code, &status);
      ASSERT_EQ(status, 0);
      for (size_t i = 0; i < got.px.size(); ++i)
        ASSERT_EQ(got.px[i], colour[i % 4]) << Describe(c, code, "flat") << " byte " << i;
      // A mean needs the whole source in one pixel; nearest makes one pick.
      if (c.outW * c.outH != 1 || code == reftest::kNearest) continue;
      const Image one = RunCase(k, ramp, c, code, &status);
      ASSERT_EQ(status, 0);
      for (int ch = 0; ch < 2; ++ch) {
        double mean = 0;
        for (size_t i = size_t(ch); i < ramp.px.size(); i += 4) mean += ramp.px[i];
        mean /= double(ramp.px.size() / 4);
        EXPECT_NEAR(one.px[size_t(ch)], mean, 1.5) << Describe(c, code, "ramp") << " channel " << ch;
      }
    }
  }
}

// Small cases worked out by hand, one channel varying along x and every row
// alike (sources at least 4 high, so the kernels need no fall-back).
struct KnownAnswer {
  const char* what;
  int code;
  std::vector<int> row;  // source values along x
  int outW;
  std::vector<int> want;
};

TEST(KnownAnswers, OneDimensionalCases) {
  const KnownAnswer cases[] = {
      // Centres at 1 and 3.
      {"nearest halves", reftest::kNearest, {10, 20, 30, 40}, 2, {20, 40}},
      // Centres at 0.25, 0.75, 1.25, 1.75 between source centres 0.5 and 1.5.
      {"linear doubles", reftest::kLinear, {0, 255}, 4, {0, 64, 191, 255}},
      // Plain averages of pairs; 35.5 rounds up.
      {"super halves", reftest::kSuper, {10, 20, 30, 41}, 2, {15, 36}},
      // A footprint of 1.5 pixels: (90 + 0.5 * 30) / 1.5 = 70, (0.5 * 30 + 210) / 1.5 = 150.
      {"super two thirds", reftest::kSuper, {90, 30, 210}, 2, {70, 150}},
      // Catmull-Rom widened to 8 taps across a step from 0 to 240: the
      // outputs next to the step carry the kernel's undershoot and overshoot
      // (242.8 rounds to 243; -2.8 clamps to 0).
      {"cubic halves a step",
       reftest::kCubic,
       {0, 0, 0, 0, 0, 0, 0, 0, 240, 240, 240, 240, 240, 240, 240, 240},
       8,
       {0, 0, 0, 16, 224, 243, 240, 240}},
  };
  for (const KnownAnswer& k : cases) {
    const int w = int(k.row.size()), h = 4;
    Image src = reftest::MakeImage(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.Pixel(x, y)[2] = uint8_t(k.row[size_t(x)]);
    for (const auto& t : reftest::AllTargets()) {
      Image out = reftest::MakeImage(k.outW, h, 0x5A);
      ASSERT_EQ(reftest::RunCore(t.kernels, src, 0, 0, w, h, &out, k.code), 0) << k.what;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < k.outW; ++x) {
          EXPECT_EQ(out.Pixel(x, y)[2], k.want[size_t(x)]) << k.what << " " << t.target << " x=" << x;
          EXPECT_EQ(out.Pixel(x, y)[0], 0) << k.what;
        }
    }
  }
}

// Lanczos needs 8 source pixels on both axes, cubic 4, everything else 2.
TEST(SmallSources, FallBackToSmallerKernels) {
  struct Fallback {
    int w, h, code, sameAs;
  };
  const Fallback cases[] = {
      {5, 12, reftest::kLanczos, reftest::kCubic},  {12, 7, reftest::kLanczos, reftest::kCubic},
      {3, 12, reftest::kLanczos, reftest::kLinear}, {12, 3, reftest::kCubic, reftest::kLinear},
      {1, 12, reftest::kLanczos, reftest::kNearest}, {12, 1, reftest::kSuper, reftest::kNearest},
  };
  const auto& k = reftest::AllTargets().back().kernels;
  for (const Fallback& f : cases) {
    const Image src = reftest::NoiseImage(f.w, f.h, 9);
    for (const auto& size : {std::pair{f.w * 3, f.h * 2}, std::pair{f.w, f.h / 2 + 1}}) {
      if (f.code == reftest::kSuper && (size.first > f.w || size.second > f.h)) continue;
      Image a = reftest::MakeImage(size.first, size.second), b = a;
      ASSERT_EQ(reftest::RunCore(k, src, 0, 0, f.w, f.h, &a, f.code), 0);
      ASSERT_EQ(reftest::RunCore(k, src, 0, 0, f.w, f.h, &b, f.sameAs), 0);
      EXPECT_EQ(a.px, b.px) << f.w << "x" << f.h << " code " << f.code;
    }
  }
  // At 8 x 8 Lanczos is itself.
  const Image src = reftest::NoiseImage(8, 8, 4);
  Image a = reftest::MakeImage(20, 20), b = a;
  ASSERT_EQ(reftest::RunCore(k, src, 0, 0, 8, 8, &a, reftest::kLanczos), 0);
  ASSERT_EQ(reftest::RunCore(k, src, 0, 0, 8, 8, &b, reftest::kCubic), 0);
  EXPECT_NE(a.px, b.px);
}

}  // namespace
