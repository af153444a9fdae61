/*
 * Turns a TDecodeRequest into the loaders' concrete choices: the JPEG DCT reduction, whether
 * camera RAW decodes at half size, and the pixel cap.
 */
#include "ImageLoader/loaders/DecodeRequest.h"

#include "ImageLoader/codecs/jpeg/JpegScale.h"
#include "ImageLoader/loaders/QELImageLoader.h"

#include <algorithm>

// Starts at 8 and halves. Scale 3 gives 2. With MinWidth 500 and a 3000-pixel-wide picture, 8
// gives 375, so k becomes 4, giving 750.
int JpegReductionOf(const TDecodeRequest& r, int W, int H) {
  if (!r.Reduced() || W <= 0 || H <= 0) return 1;
  int k = 8;
  if (r.Scale > 0) {
    while (k > r.Scale) k /= 2;
  } else if (r.MinWidth > 0 && r.MinHeight > 0) {
    while (k > 1 && (W / k < r.MinWidth || H / k < r.MinHeight)) k /= 2;
  } else {
    // 64-bit products; a hint of 0 or less decodes whole.
    k = codecs::JpegReducedScale(W, H, r.TargetWidth, r.TargetHeight);
  }
  while (k > 1 && (W / k < 1 || H / k < 1)) k /= 2;
  return std::max(k, 1);
}

bool RawHalfSizeOf(const TDecodeRequest& r, int HalfWidth, int HalfHeight) {
  if (r.Scale > 0) return r.Scale >= 2;
  if (r.MinWidth > 0 && r.MinHeight > 0) return HalfWidth >= r.MinWidth && HalfHeight >= r.MinHeight;
  // Without Scale or a minimum size, half size is always allowed.
  return true;
}

std::int64_t PixelCapOf(const TDecodeRequest& r) {
  const std::int64_t limit = DecodePixelLimit();
  return r.MaxPixels > 0 ? std::min(r.MaxPixels, limit) : limit;
}
