#include "ImageLoader/codecs/jpeg/JpegScale.h"

namespace codecs {

int JpegReducedScale(int64_t width, int64_t height, int64_t targetWidth, int64_t targetHeight) {
  if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) return 1;
  // Wide enough that no product of two int64 sides and a factor can overflow.
  using Wide = __int128;
  const Wide area = Wide(width) * height;
  const Wide target = Wide(targetWidth) * targetHeight;
  int k = 1;
  if (area > 64 * target)
    k = 8;
  else if (area > 16 * target)
    k = 4;
  else if (area > 4 * target)
    k = 2;
  while (k > 1 && (width / k < 1 || height / k < 1)) k /= 2;
  return k;
}

JpegScaledSize JpegScaledDimensions(int width, int height, int k) {
  if (k < 1) k = 1;
  return {width / k, height / k};
}

}  // namespace codecs
