#pragma once
// The size check every decoder of this folder makes before it allocates:
// both sides above 0 and the pixel count within the caller's cap (never
// above the bitmap's own cap), with a reason for the event log.
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstdint>

namespace pack {

// Corrupt for a size of 0 or less, TooLarge over maxPixels.
codecs::CodecResult CheckPictureSize(int64_t width, int64_t height, int64_t maxPixels, const char* formatName);

// The cap a decode runs under: maxPixels clamped to 1..kMaxBitmapPixels.
int64_t EffectivePixelCap(int64_t maxPixels);

}  // namespace pack
