/*
 * Checks the in-place turns and flips of TBitmap32 against a hand-worked 3 x 2 table and against
 * Reference, which moves one pixel at a time. Apply maps each Op to the member under test and
 * returns its bool, so every check asserts success as well as size and pixels. Sizes sit around
 * 4-pixel blocks and 64-pixel tiles and include single rows and columns, and random pixels make
 * any misplaced pixel visible.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/bitmap/Bitmap32.h"
#include "tests/core/bitmap/test_bitmaps.h"

namespace {

// kCw, kCcw, kTranspose and kTransverse swap width and height; the other three keep them.
enum Op { kCw, kHalf, kCcw, kFlipH, kFlipV, kTranspose, kTransverse };

bool Apply(Op op, TBitmap32& b) {
  switch (op) {
    case kCw: return b.Rotate90();
    case kHalf: return b.Rotate180();
    case kCcw: return b.Rotate270();
    case kFlipH: return b.FlipHorz();
    case kFlipV: return b.FlipVert();
    case kTranspose: return b.Transpose();
    case kTransverse: return b.Transverse();
  }
  // Only reached for a value outside the enum, and returning false makes the caller's ASSERT_TRUE
  // fail.
  return false;
}

// Where pixel (x, y) of a w x h source lands, one pixel at a time.
TBitmap32 Reference(Op op, const TBitmap32& s) {
  const int w = s.Width(), h = s.Height();
  // Quarter turns and both diagonal mirrors give an h x w result.
  const bool quarter = op == kCw || op == kCcw || op == kTranspose || op == kTransverse;
  TBitmap32 d(quarter ? h : w, quarter ? w : h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (op) {
        // In the 3 x 2 example, a at (0, 0) goes to (1, 0) of the 2 x 3 result, the top right,
        // which matches {d, a, ...}.
        case kCw: dx = h - 1 - y; dy = x; break;
        case kHalf: dx = w - 1 - x; dy = h - 1 - y; break;
        case kCcw: dx = y; dy = w - 1 - x; break;
        case kFlipH: dx = w - 1 - x; break;
        case kFlipV: dy = h - 1 - y; break;
        case kTranspose: dx = y; dy = x; break;
        // Mirror across the other diagonal: (0, 0) goes to (h - 1, w - 1).
        case kTransverse: dx = h - 1 - y; dy = w - 1 - x; break;
      }
      *d.PixelPtr(dx, dy) = *s.PixelPtr(x, y);
    }
  return d;
}

}  // namespace

TEST(Turn, SmallAsymmetricPicture) {
  // a b c
  // d e f
  enum : TColor32 { a = 1, b, c, d, e, f };
  // Each expected list is read row by row at the result's own width.
  struct Case { Op op; int w, h; std::vector<TColor32> pixels; } cases[] = {
      {kCw, 2, 3, {d, a, e, b, f, c}},
      {kCcw, 2, 3, {c, f, b, e, a, d}},
      {kHalf, 3, 2, {f, e, d, c, b, a}},
      {kFlipH, 3, 2, {c, b, a, f, e, d}},
      {kFlipV, 3, 2, {d, e, f, a, b, c}},
      {kTranspose, 2, 3, {a, d, b, e, c, f}},
      {kTransverse, 2, 3, {f, c, e, b, d, a}},
  };
  for (const auto& tc : cases) {
    // A fresh bitmap for each case, because each op changes it in place.
    TBitmap32 in_place = MakeBitmap(3, 2, {a, b, c, d, e, f});
    ASSERT_TRUE(Apply(tc.op, in_place));
    EXPECT_EQ(in_place.Width(), tc.w) << tc.op;
    EXPECT_EQ(in_place.Height(), tc.h) << tc.op;
    EXPECT_EQ(Pixels(in_place), tc.pixels) << tc.op;
  }
}

TEST(Turn, FourQuarterTurnsGiveBackTheOriginal) {
  // 67 x 130 crosses a tile in both directions; 1 x 5 and 5 x 1 are single columns and rows.
  for (auto [w, h] : {std::pair{3, 2}, std::pair{1, 5}, std::pair{5, 1}, std::pair{67, 130}}) {
    const TBitmap32 original = NumberedBitmap(w, h);
    for (Op op : {kCw, kCcw}) {
      TBitmap32 b;
      b.Assign(original);
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(Apply(op, b));
      EXPECT_EQ(b.Width(), w);
      EXPECT_EQ(Pixels(b), Pixels(original)) << w << "x" << h << " op " << op;
    }
    TBitmap32 b;
    b.Assign(original);
    // A clockwise quarter turn followed by an anticlockwise one must cancel out.
    b.Rotate90();
    b.Rotate270();
    EXPECT_EQ(Pixels(b), Pixels(original));
  }
}

TEST(Turn, MatchesPixelByPixelReferenceAcrossBlockAndTileEdges) {
  // Sizes around the 4-pixel blocks and 64-pixel tiles, and single rows/columns.
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 9},  {9, 1},   {4, 4},   {5, 7},
                                       {64, 64}, {65, 3}, {3, 65}, {130, 67}, {128, 129}};
  // A fixed seed makes a failing size and op repeat from run to run.
  std::mt19937 rng(7);
  for (auto [w, h] : sizes) {
    TBitmap32 src(w, h);
    for (size_t i = 0; i < src.PixelCount(); ++i) src.Bits()[i] = rng();
    for (Op op : {kCw, kHalf, kCcw, kFlipH, kFlipV, kTranspose, kTransverse}) {
      const TBitmap32 expected = Reference(op, src);
      TBitmap32 self;
      self.Assign(src);
      ASSERT_TRUE(Apply(op, self));
      EXPECT_EQ(self.Width(), expected.Width());
      EXPECT_EQ(self.Height(), expected.Height());
      EXPECT_EQ(Pixels(self), Pixels(expected)) << w << "x" << h << " op " << op;
    }
  }
}

TEST(Turn, EmptyBitmapStaysEmpty) {
  TBitmap32 b;
  // Turning an empty bitmap still reports success.
  EXPECT_TRUE(b.Rotate90());
  EXPECT_TRUE(b.Empty());
}
