#pragma once
// Integer rectangles and real-valued points of the bitmap kit.
//
// A rectangle holds its left and top edges and excludes its right and bottom
// edges, so (0, 0, W, H) covers a W x H bitmap exactly.
#include <algorithm>

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  // True when the rectangle covers no pixel (also when it is inverted).
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool operator==(const TRect&) const = default;
};

// The common part of two rectangles; an empty result is normalised to
// (0, 0, 0, 0) so callers can test it with IsEmpty() or compare it.
constexpr TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  return r.IsEmpty() ? TRect{} : r;
}

struct TFloatPoint {
  double X = 0;
  double Y = 0;
  constexpr bool operator==(const TFloatPoint&) const = default;
};
