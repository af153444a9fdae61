/*
 * Size checks shared by decoders. EffectivePixelCap clamps the caller's limit to
 * 1..kMaxBitmapPixels. CheckPictureSize fails a side of 0 or less as Corrupt, and a side, pixel
 * product or BitmapSizeAllowed check over the cap as TooLarge, with a message naming the format
 * and size.
 */
#include "ImageLoader/decoders/DecodeLimits.h"

#include <algorithm>
#include <string>

namespace pack {

int64_t EffectivePixelCap(int64_t maxPixels) { return std::clamp<int64_t>(maxPixels, 1, kMaxBitmapPixels); }

codecs::CodecResult CheckPictureSize(int64_t width, int64_t height, int64_t maxPixels, const char* formatName) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0)
    return codecs::CodecResult::Failure(codecs::CodecStatus::Corrupt,
                                        std::string(formatName) + " picture of invalid size " + size);
  // A maxPixels of 0 or less becomes a cap of 1.
  const int64_t cap = EffectivePixelCap(maxPixels);
  // Each side first, so the product cannot overflow.
  if (width > cap || height > cap || width * height > cap || !BitmapSizeAllowed(width, height))
    return codecs::CodecResult::Failure(codecs::CodecStatus::TooLarge,
                                        std::string(formatName) + " picture of " + size +
                                            " pixels is over the limit of " + std::to_string(cap) + " pixels");
  return {};
}

}  // namespace pack
