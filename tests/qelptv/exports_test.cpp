// ResizeBitmap32 as the program calls it: argument rules, the destination
// rectangle, refusals that must leave the destination untouched.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qelptv/qelptv.h"
#include "tests/qelptv/reference.h"

using reftest::Image;

namespace {

// A filler value: any byte still equal to it after a call was not written.
constexpr uint8_t kSentinel = 0xC3;

// One argument set for ResizeBitmap32. `withRect` decides whether `rect` is passed; `nullSrc` and
// `nullDst` replace the buffer with null while keeping the sizes.
struct Call {
  const char* what;
  int srcW, srcH, rx, ry, rw, rh;
  int dstW, dstH;
  bool withRect;
  QelRect rect;
  int code;
  bool nullSrc = false, nullDst = false;
};

int Invoke(const Call& c, const Image& src, Image* dst) {
  return ResizeBitmap32(c.nullSrc ? nullptr : src.px.data(), c.srcW, c.srcH, c.rx, c.ry, c.rw, c.rh,
                        c.nullDst ? nullptr : dst->px.data(), c.dstW, c.dstH, c.withRect ? &c.rect : nullptr,
                        c.code);
}

// Every refused call must return 0 and leave the whole 64x64 sentinel buffer intact. Two cases
// check arithmetic: 0x7FFFFFF0 + 0x20 overflows int, so that rectangle's end cannot be checked by
// a plain sum; and in the code 8 case, a rectangle 11 wide enlarges a 10-wide region.
TEST(ResizeBitmap32, RefusedCallsReturnZeroAndWriteNothing) {
  const Call calls[] = {
      {"zero region width", 40, 30, 0, 0, 0, 30, 20, 10, false, {}, 2},
      {"zero region height", 40, 30, 0, 0, 40, 0, 20, 10, false, {}, 2},
      {"zero destination width", 40, 30, 0, 0, 40, 30, 0, 10, false, {}, 2},
      {"zero destination height", 40, 30, 0, 0, 40, 30, 20, 0, false, {}, 2},
      {"negative source width", -40, 30, 0, 0, 40, 30, 20, 10, false, {}, 2},
      {"null source", 40, 30, 0, 0, 40, 30, 20, 10, false, {}, 2, true, false},
      {"null destination", 40, 30, 0, 0, 40, 30, 20, 10, false, {}, 2, false, true},
      {"negative region x", 40, 30, -1, 0, 20, 30, 20, 10, false, {}, 2},
      {"negative region y", 40, 30, 0, -3, 40, 20, 20, 10, false, {}, 2},
      {"unknown interpolation 3", 40, 30, 0, 0, 40, 30, 20, 10, false, {}, 3},
      {"unknown interpolation 0", 40, 30, 0, 0, 40, 30, 20, 10, false, {}, 0},
      {"super-sampling enlarging x", 40, 30, 0, 0, 40, 30, 41, 10, false, {}, 8},
      {"super-sampling enlarging y", 40, 30, 0, 0, 40, 30, 20, 31, false, {}, 8},
      {"super-sampling enlarging into a rectangle", 40, 30, 0, 0, 10, 10, 64, 64, true, {0, 0, 11, 5}, 8},
      // A destination rectangle must lie wholly inside the destination image.
      {"rectangle past the right edge", 40, 30, 0, 0, 40, 30, 64, 64, true, {60, 0, 5, 5}, 2},
      {"rectangle past the bottom edge", 40, 30, 0, 0, 40, 30, 64, 64, true, {0, 10, 5, 55}, 2},
      {"rectangle with negative x", 40, 30, 0, 0, 40, 30, 64, 64, true, {-1, 0, 5, 5}, 2},
      {"rectangle with negative y", 40, 30, 0, 0, 40, 30, 64, 64, true, {0, -20, 5, 5}, 2},
      {"rectangle wider than the image", 40, 30, 0, 0, 40, 30, 64, 64, true, {0, 0, 65, 5}, 1},
      {"rectangle whose end overflows", 40, 30, 0, 0, 40, 30, 64, 64, true, {0x7FFFFFF0, 0, 0x20, 5}, 1},
      {"empty rectangle", 40, 30, 0, 0, 40, 30, 64, 64, true, {3, 3, 0, 5}, 1},
  };
  const Image src = reftest::NoiseImage(40, 30, 3);
  for (const Call& c : calls) {
    // The buffer is 64x64, at least as large as any destination size a call names.
    Image dst = reftest::MakeImage(64, 64, kSentinel);
    EXPECT_EQ(Invoke(c, src, &dst), 0) << c.what;
    for (uint8_t b : dst.px) ASSERT_EQ(b, kSentinel) << c.what;
  }
}

// An origin at or beyond the source size, including x equal to the width 40, counts as success (1)
// with nothing written.
TEST(ResizeBitmap32, RegionOriginOutsideTheSourceSucceedsWithoutWriting) {
  const Image src = reftest::NoiseImage(40, 30, 3);
  for (const auto& origin : {std::pair{40, 0}, std::pair{0, 30}, std::pair{1000, 1000}}) {
    Image dst = reftest::MakeImage(20, 10, kSentinel);
    EXPECT_EQ(ResizeBitmap32(src.px.data(), 40, 30, origin.first, origin.second, 10, 10, dst.px.data(), 20, 10,
                             nullptr, 2),
              1);
    for (uint8_t b : dst.px) ASSERT_EQ(b, kSentinel);
  }
}

// For each code, the resize into a 100x50 rectangle at (10,20) of a 400x100 image must equal the
// same resize into a lone 100x50 image, with all bytes outside the rectangle untouched. Code 8
// gets the full 64x48 region, which is smaller than 100x50, so it is an enlargement and is
// refused.
TEST(ResizeBitmap32, DestinationRectangleWritesOnlyInsideIt) {
  const Image src = reftest::NoiseImage(64, 48, 11);
  for (int code : {1, 2, 4, 8, 16}) {
    Image dst = reftest::MakeImage(400, 100, kSentinel);
    const QelRect rect{10, 20, 100, 50};
    const int rw = code == 8 ? 64 : 30, rh = code == 8 ? 48 : 20;
    ASSERT_EQ(ResizeBitmap32(src.px.data(), 64, 48, 0, 0, rw, rh, dst.px.data(), 400, 100, &rect, code),
              code == 8 ? 0 : 1);
    if (code == 8) continue;  // enlarging: refused, checked above
    Image alone = reftest::MakeImage(100, 50);
    ASSERT_EQ(ResizeBitmap32(src.px.data(), 64, 48, 0, 0, rw, rh, alone.px.data(), 100, 50, nullptr, code), 1);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 400; ++x) {
        const bool inside = x >= 10 && x < 110 && y >= 20 && y < 70;
        for (int ch = 0; ch < 4; ++ch) {
          const uint8_t want = inside ? alone.Pixel(x - 10, y - 20)[ch] : kSentinel;
          ASSERT_EQ(dst.Pixel(x, y)[ch], want) << "code " << code << " at " << x << "," << y;
        }
      }
  }
  // Reduction into a rectangle that touches the image's far corner.
  Image dst = reftest::MakeImage(40, 30, kSentinel);
  // The rectangle ends at 25+15 = 40 and 18+12 = 30, exactly the image's far edges. 64x48 to 15x12
  // is a reduction, so code 8 accepts it.
  const QelRect corner{25, 18, 15, 12};
  ASSERT_EQ(ResizeBitmap32(src.px.data(), 64, 48, 0, 0, 64, 48, dst.px.data(), 40, 30, &corner, 8), 1);
  // These are the pixels just left of and just above the rectangle.
  EXPECT_EQ(dst.Pixel(24, 29)[0], kSentinel);
  EXPECT_EQ(dst.Pixel(39, 17)[3], kSentinel);
  const Image want = reftest::Reference(src, 0, 0, 64, 48, 15, 12, 8);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 15; ++x)
      for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(dst.Pixel(25 + x, 18 + y)[ch], want.Pixel(x, y)[ch], 1);
}

// The region (4,6) of size 8x6 reaches x 11 and y 11 in a 10x10 source. Past the edge, each output
// pixel must equal the nearest edge pixel, found by clamping the coordinates to 9.
TEST(ResizeBitmap32, RegionPastTheSourceEdgeRepeatsTheEdge) {
  const Image src = reftest::NoiseImage(10, 10, 21);
  Image dst = reftest::MakeImage(8, 6, kSentinel);
  // Same size as the region: columns 6 and 7, rows 4 and 5 lie past the source.
  ASSERT_EQ(ResizeBitmap32(src.px.data(), 10, 10, 4, 6, 8, 6, dst.px.data(), 8, 6, nullptr, 16), 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_EQ(dst.Pixel(x, y)[ch], src.Pixel(std::min(4 + x, 9), std::min(6 + y, 9))[ch]) << x << "," << y;
}

// A region far larger than the source: almost every footprint lies past the
// edge, which repeats. The work stays proportional to the pictures, not to
// the region.
TEST(ResizeBitmap32, HugeRegionOverASmallSource) {
  Image src = reftest::MakeImage(10, 10);
  // Every pixel is the same four bytes (7, 67, 127, 187), so any footprint, however much of it
  // lies past the edge, must give exactly those bytes.
  for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(i % 4 * 60 + 7);
  for (int code : {1, 2, 4, 8, 16}) {
    for (const auto& size : {std::pair{1, 1}, std::pair{7, 3}}) {
      Image dst = reftest::MakeImage(size.first, size.second, kSentinel);
      // Region sizes close to INT_MAX, shrunk to 1x1 and 7x3 outputs.
      ASSERT_EQ(ResizeBitmap32(src.px.data(), 10, 10, 0, 0, 0x7FFFFFFF, 0x7FFFFFF0, dst.px.data(), size.first,
                               size.second, nullptr, code),
                1)
          << code;
      for (size_t i = 0; i < dst.px.size(); ++i) ASSERT_EQ(dst.px[i], src.px[i % 4]) << "code " << code;
    }
  }
}

TEST(ResizeBitmap32, ConcurrentCallsOnDistinctBuffersAgree) {
  const Image src = reftest::NoiseImage(301, 207, 8);
  Image want = reftest::MakeImage(97, 61);
  ASSERT_EQ(ResizeBitmap32(src.px.data(), 301, 207, 0, 0, 301, 207, want.px.data(), 97, 61, nullptr, 16), 1);
  // Each thread has its own copy of the output image and shares only the read-only source.
  std::vector<Image> outs(4, reftest::MakeImage(97, 61));
  std::vector<std::thread> threads;
  for (auto& out : outs)
    threads.emplace_back([&src, &out] {
      // Five repeated calls per thread make it more likely that the calls overlap in time.
      for (int i = 0; i < 5; ++i)
        ResizeBitmap32(src.px.data(), 301, 207, 0, 0, 301, 207, out.px.data(), 97, 61, nullptr, 16);
    });
  for (auto& t : threads) t.join();
  for (const auto& out : outs) EXPECT_EQ(out.px, want.px);
}

TEST(ResizeBitmap32, EveryMethodThroughTheExportMatchesTheReference) {
  const Image src = reftest::NoiseImage(45, 38, 12);
  // 45x38 to 16x29 shrinks both axes, so code 8 is accepted, and every code must stay within 1 of
  // the reference.
  for (int code : {1, 2, 4, 8, 16}) {
    Image got = reftest::MakeImage(16, 29);
    ASSERT_EQ(ResizeBitmap32(src.px.data(), 45, 38, 0, 0, 45, 38, got.px.data(), 16, 29, nullptr, code), 1);
    const Image want = reftest::Reference(src, 0, 0, 45, 38, 16, 29, code);
    for (size_t i = 0; i < got.px.size(); ++i) ASSERT_NEAR(got.px[i], want.px[i], 1) << "code " << code;
  }
}

}  // namespace
