// Alpha-weighted filtering, on every SIMD target and through the export:
// transparent pixels lend no colour, opaque pictures come out exactly as
// without the weighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "qelptv/qelptv.h"
#include "qelptv/scalar_loops.h"
#include "qelptv/straight_alpha.h"
#include "tests/qelptv/core_runner.h"
#include "tests/qelptv/reference.h"

using reftest::Image;

namespace {

const int kFilterCodes[] = {reftest::kLinear, reftest::kCubic, reftest::kSuper, reftest::kLanczos};

struct Shape {
  int srcW, srcH;
  int rx, ry, rw, rh;
  int outW, outH;
};

// Every filtering path: both passes, horizontal only, vertical only,
// enlarging, a region off the origin, rows shorter than a SIMD read.
const Shape kShapes[] = {
    {96, 80, 0, 0, 96, 80, 31, 27},  {96, 80, 0, 0, 96, 80, 31, 80},  {96, 80, 0, 0, 96, 80, 96, 23},
    {40, 30, 0, 0, 40, 30, 101, 77}, {96, 80, 9, 5, 70, 60, 25, 19},  {5, 40, 0, 0, 5, 40, 3, 13},
    {96, 80, 0, 0, 96, 80, 1, 1},
};

std::string Describe(const Shape& s, int code, const std::string& target) {
  return target + " code " + std::to_string(code) + " " + std::to_string(s.srcW) + "x" +
         std::to_string(s.srcH) + " region(" + std::to_string(s.rx) + "," + std::to_string(s.ry) + "," +
         std::to_string(s.rw) + "," + std::to_string(s.rh) + ") -> " + std::to_string(s.outW) + "x" +
         std::to_string(s.outH);
}

bool Enlarges(const Shape& s) { return s.outW > s.rw || s.outH > s.rh; }

// A white disc with a soft edge on a transparent background of the given
// colour: the logo case.
Image Logo(int w, int h, const uint8_t background[3]) {
  Image im = reftest::MakeImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.Pixel(x, y);
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy) - std::min(w, h) / 4.0;
      const int alpha = std::clamp(int(128 - d * 64), 0, 255);
      if (alpha == 0) {
        std::copy(background, background + 3, p);
      } else {
        std::fill(p, p + 3, uint8_t{255});
      }
      p[3] = uint8_t(alpha);
    }
  return im;
}

Image Filter(const qelptv::Kernels& k, const Image& src, const Shape& s, int code, bool weighted) {
  Image out = reftest::MakeImage(s.outW, s.outH, 0xA5);
  EXPECT_EQ(reftest::RunCore(k, src, s.rx, s.ry, s.rw, s.rh, &out, code, weighted), 0);
  return out;
}

class StraightAlpha : public ::testing::TestWithParam<size_t> {
 protected:
  const reftest::NamedKernels& Target() const { return reftest::AllTargets()[GetParam()]; }
};

TEST_P(StraightAlpha, TransparentPixelsLendNoColour) {
  // On black the plain filter turns the edge grey, on red pink; weighted,
  // every visible pixel stays white and every invisible one is all zero.
  const uint8_t black[3] = {0, 0, 0}, red[3] = {0, 0, 255};
  for (const uint8_t* background : {black, red}) {
    for (const Shape& s : kShapes) {
      const Image src = Logo(s.srcW, s.srcH, background);
      for (int code : kFilterCodes) {
        if (code == reftest::kSuper && Enlarges(s)) continue;
        const Image got = Filter(Target().kernels, src, s, code, true);
        int edgePixels = 0;
        for (size_t i = 0; i < got.px.size(); i += 4) {
          const uint8_t* p = &got.px[i];
          if (p[3] == 0) {
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << Describe(s, code, Target().target) << " pixel " << i / 4;
          } else {
            ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255)
                << Describe(s, code, Target().target) << " pixel " << i / 4 << " alpha " << int(p[3]) << ": "
                << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
            edgePixels += p[3] < 255;
          }
        }
        // The case must have an edge to mean anything (a 1x1 output may not).
        if (s.outW > 8) {
          EXPECT_GT(edgePixels, 0) << Describe(s, code, Target().target);
        }
      }
    }
  }
}

TEST_P(StraightAlpha, OpaquePicturesComeOutAsWithoutWeighting) {
  for (const Shape& s : kShapes) {
    Image src = reftest::NoiseImage(s.srcW, s.srcH, 5);
    for (size_t i = 3; i < src.px.size(); i += 4) src.px[i] = 255;
    for (int code : kFilterCodes) {
      if (code == reftest::kSuper && Enlarges(s)) continue;
      const Image plain = Filter(Target().kernels, src, s, code, false);
      const Image weighted = Filter(Target().kernels, src, s, code, true);
      EXPECT_EQ(plain.px, weighted.px) << Describe(s, code, Target().target);
    }
  }
}

// Premultiplied in 8 bits as the library does, then filtered in double
// precision and rounded once: ours, premultiplied again, must stay within
// the rounding of the two steps. Returns the largest difference.
int WorstAgainstPremultipliedReference(const qelptv::Kernels& k, const Image& src, const Shape& s, int code) {
  Image pre = src;
  for (size_t i = 0; i < pre.px.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) pre.px[i + c] = qelptv::MulDiv255(src.px[i + c], src.px[i + 3]);
  const Image got = Filter(k, src, s, code, true);
  const Image want = reftest::Reference(pre, s.rx, s.ry, s.rw, s.rh, s.outW, s.outH, code);
  int worst = 0;
  for (size_t i = 0; i < got.px.size(); i += 4) {
    worst = std::max(worst, std::abs(int(got.px[i + 3]) - int(want.px[i + 3])));
    for (size_t c = 0; c < 3; ++c) {
      // A colour clamped at its alpha (overshoot) premultiplies back to
      // the alpha; the reference keeps the overshoot, clamped at 255.
      const int back = qelptv::MulDiv255(got.px[i + c], got.px[i + 3]);
      const int ref = std::min<int>(want.px[i + c], want.px[i + 3]);
      worst = std::max(worst, std::abs(back - ref));
    }
  }
  return worst;
}

// Random alpha on some rows only, so that opaque and transparent rows meet
// inside the filter windows.
TEST_P(StraightAlpha, MatchesPremultipliedReference) {
  for (const Shape& s : kShapes) {
    Image src = reftest::NoiseImage(s.srcW, s.srcH, 11);
    for (int y = 0; y < s.srcH; ++y)
      if (y % 7 < 4)
        for (int x = 0; x < s.srcW; ++x) src.Pixel(x, y)[3] = 255;
    for (int code : kFilterCodes) {
      if (code == reftest::kSuper && Enlarges(s)) continue;
      EXPECT_LE(WorstAgainstPremultipliedReference(Target().kernels, src, s, code), 2)
          << Describe(s, code, Target().target);
    }
  }
}

// Opaque rows are checked stretch by stretch as the filter reads them: a
// single invisible pixel far along a wide row, in any stretch, must be found
// (its colour would otherwise bleed into its neighbours).
TEST_P(StraightAlpha, ALoneTransparentPixelAnywhereIsFound) {
  // Rows of 1300 pixels span three stretches; the second shape starts its
  // region inside the row.
  const Shape wide[] = {{1300, 6, 0, 0, 1300, 6, 400, 2}, {1300, 6, 90, 0, 1210, 6, 300, 2}};
  for (const Shape& s : wide) {
    for (int at : {90, 700, 1299}) {
      Image src = reftest::NoiseImage(s.srcW, s.srcH, uint32_t(at));
      for (size_t i = 3; i < src.px.size(); i += 4) src.px[i] = 255;
      src.Pixel(at, 3)[3] = 0;
      for (int code : {reftest::kLanczos}) {
        EXPECT_LE(WorstAgainstPremultipliedReference(Target().kernels, src, s, code), 2)
            << Describe(s, code, Target().target) << " transparent pixel at x " << at;
      }
    }
  }
}

TEST_P(StraightAlpha, PremultiplyRowAgreesWithThePlainLoop) {
  const auto premultiply = Target().kernels.premultiplyRow;
  // Lengths around the vector sizes, so that a transparent pixel in the
  // last, shorter step is seen as well as one in a full step.
  for (size_t pixels : {1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 64u, 65u, 131u}) {
    const Image noise = reftest::NoiseImage(int(pixels), 1, uint32_t(pixels));
    for (size_t at = 0; at < pixels; at += std::max<size_t>(1, pixels / 5)) {
      std::vector<uint8_t> row(pixels * 4);
      for (size_t i = 0; i < pixels; ++i) {
        std::copy(noise.px.begin() + long(i * 4), noise.px.begin() + long(i * 4 + 3), row.begin() + long(i * 4));
        row[i * 4 + 3] = 255;
      }
      EXPECT_FALSE(premultiply(row.data(), pixels, nullptr)) << pixels;
      std::vector<uint8_t> copy(pixels * 4, 0xA5);
      EXPECT_FALSE(premultiply(row.data(), pixels, copy.data())) << pixels;
      EXPECT_EQ(copy, row) << "an opaque row is copied as it is, " << pixels;
      row[at * 4 + 3] = noise.px[at * 4 + 3] == 255 ? 254 : noise.px[at * 4 + 3];
      if (at + 1 < pixels) row[(pixels - 1) * 4 + 3] = 0;
      std::vector<uint8_t> want(pixels * 4), got(pixels * 4, 0xA5);
      qelptv::PremultiplyLoop(row.data(), 0, pixels, want.data());
      EXPECT_TRUE(premultiply(row.data(), pixels, nullptr)) << pixels << " at " << at;
      ASSERT_TRUE(premultiply(row.data(), pixels, got.data())) << pixels << " at " << at;
      EXPECT_EQ(got, want) << Target().target << " " << pixels << " at " << at;
    }
  }
}

TEST_P(StraightAlpha, UnpremultiplyRowAgreesWithThePlainLoopEverywhere) {
  // Every colour with every alpha, in each channel, starting at several
  // offsets so that the vector steps and the tail both see every case.
  std::vector<uint8_t> row;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      const uint8_t px[4] = {uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)};
      row.insert(row.end(), px, px + 4);
    }
  for (size_t skip : {0u, 1u, 5u}) {
    std::vector<uint8_t> want(row.begin() + long(skip * 4), row.end()), got = want;
    qelptv::UnpremultiplyRow(want.data(), want.size() / 4);
    Target().kernels.unpremultiplyRow(got.data(), got.size() / 4);
    ASSERT_EQ(got, want) << Target().target << " from pixel " << skip;
  }
}

INSTANTIATE_TEST_SUITE_P(AllTargets, StraightAlpha, ::testing::Range<size_t>(0, reftest::AllTargets().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return reftest::AllTargets()[info.param].target;
                         });

TEST(StraightAlphaArithmetic, MulDiv255IsExactlyRounded) {
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) ASSERT_EQ(qelptv::MulDiv255(c, a), (c * a * 2 + 255) / 510) << c << " " << a;
}

TEST(StraightAlphaArithmetic, UnpremultiplyRoundsAndClamps) {
  struct {
    uint8_t in[4];
    uint8_t want[4];
  } const cases[] = {
      {{128, 64, 0, 128}, {255, 128, 0, 128}},
      {{1, 2, 3, 3}, {85, 170, 255, 3}},
      {{200, 10, 1, 100}, {255, 26, 3, 100}},  // above its alpha: clamped
      {{9, 9, 9, 0}, {0, 0, 0, 0}},            // invisible: nothing left
      {{17, 34, 51, 255}, {17, 34, 51, 255}},  // opaque: as it was
  };
  for (const auto& c : cases) {
    uint8_t px[4];
    std::copy(c.in, c.in + 4, px);
    qelptv::UnpremultiplyRow(px, 1);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), std::vector<uint8_t>(c.want, c.want + 4))
        << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]);
  }
}

TEST(ResizeBitmap32Ex, WeightsByAlphaThroughTheExport) {
  const uint8_t black[3] = {0, 0, 0};
  const Image src = Logo(64, 64, black);
  Image plain = reftest::MakeImage(21, 21), weighted = reftest::MakeImage(21, 21);
  ASSERT_EQ(ResizeBitmap32Ex(src.px.data(), 64, 64, 0, 0, 64, 64, plain.px.data(), 21, 21, nullptr,
                             QEL_INTERP_LANCZOS, 0),
            1);
  ASSERT_EQ(ResizeBitmap32Ex(src.px.data(), 64, 64, 0, 0, 64, 64, weighted.px.data(), 21, 21, nullptr,
                             QEL_INTERP_LANCZOS, QEL_RESIZE_ALPHA_WEIGHTED),
            1);
  Image old = reftest::MakeImage(21, 21);
  ASSERT_EQ(ResizeBitmap32(src.px.data(), 64, 64, 0, 0, 64, 64, old.px.data(), 21, 21, nullptr,
                           QEL_INTERP_LANCZOS),
            1);
  EXPECT_EQ(plain.px, old.px) << "flags 0 must be ResizeBitmap32";
  bool greyBefore = false;
  for (size_t i = 0; i < weighted.px.size(); i += 4) {
    if (weighted.px[i + 3] == 0) continue;
    EXPECT_EQ(weighted.px[i], 255) << i / 4;
    greyBefore = greyBefore || (plain.px[i + 3] > 0 && plain.px[i] < 200);
  }
  EXPECT_TRUE(greyBefore) << "the plain filter should show the grey edge this fixes";
}

TEST(ResizeBitmap32Ex, UnknownFlagsAreRefusedAndWriteNothing) {
  const Image src = reftest::NoiseImage(20, 20, 1);
  Image dst = reftest::MakeImage(10, 10, 0xC3);
  for (int flags : {2, 0x100, int(0x80000000u | QEL_RESIZE_ALPHA_WEIGHTED)}) {
    EXPECT_EQ(ResizeBitmap32Ex(src.px.data(), 20, 20, 0, 0, 20, 20, dst.px.data(), 10, 10, nullptr,
                               QEL_INTERP_LINEAR, flags),
              0)
        << flags;
    EXPECT_TRUE(std::all_of(dst.px.begin(), dst.px.end(), [](uint8_t b) { return b == 0xC3; })) << flags;
  }
}

}  // namespace
