#include "ImageLoader/codecs/DecodeOptions.h"

#include <algorithm>
#include <string>

namespace codecs {

CodecResult CheckDecodeSize(int64_t width, int64_t height, const DecodeOptions& options,
                            ImageFormat format) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0)
    return CodecResult::Failure(CodecStatus::Corrupt,
                                std::string(FormatName(format)) + " picture of invalid size " + size);
  const int64_t cap = std::clamp<int64_t>(options.maxPixels, 1, kMaxBitmapPixels);
  // Each side is checked first, so the product cannot overflow.
  if (width > cap || height > cap || width * height > cap || !BitmapSizeAllowed(width, height))
    return CodecResult::Failure(CodecStatus::TooLarge,
                                std::string(FormatName(format)) + " picture of " + size +
                                    " pixels is over the limit of " + std::to_string(cap) + " pixels");
  return {};
}

CodecResult AllocateBitmap(TBitmap32& bitmap, int width, int height, bool zeroFill) {
  const bool ok = zeroFill ? bitmap.SetSize(width, height) : bitmap.SetSizeUninitialized(width, height);
  if (!ok)
    return CodecResult::Failure(CodecStatus::OutOfMemory,
                                "out of memory for a picture of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels");
  // SetSize keeps the pixels when the size is unchanged: the fill must not
  // depend on what the bitmap held before.
  if (zeroFill) bitmap.Clear(0);
  return {};
}

}  // namespace codecs
