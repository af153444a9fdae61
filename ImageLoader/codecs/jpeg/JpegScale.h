#pragma once
// Which DCT scale a reduced JPEG decode uses, and the size it gives.
//
// The smallest scale 1/k (k = 8, 4, 2) is taken whose area factor k^2 times
// the target area is still below the picture's area; with none, the picture
// is decoded whole. A target of 0 or less in either dimension means a full
// decode. All products are 64-bit.
#include <cstdint>

namespace codecs {

// 1, 2, 4 or 8. The scale never gives a side of 0 pixels: a sliver such as
// 7 x 7000 is reduced only as far as both sides stay at least 1.
int JpegReducedScale(int64_t width, int64_t height, int64_t targetWidth, int64_t targetHeight);

// The bitmap size for scale 1/k: width div k x height div k (rounded down).
struct JpegScaledSize {
  int width;
  int height;
};
JpegScaledSize JpegScaledDimensions(int width, int height, int k);

}  // namespace codecs
