#pragma once
// What a decode is asked for, what it answers, and the size checks every
// decoder makes before it allocates.
#include <cstdint>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"
#include "ImageLoader/codecs/ImageFormat.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

struct DecodeOptions {
  // Reduced decode (JPEG only): when both are above 0 the decoder may shrink
  // the picture by 1/2, 1/4 or 1/8 in the DCT toward this size (JpegScale.h).
  // 0 or less: full size.
  int targetWidth = 0;
  int targetHeight = 0;
  // JPEG only: 1, 2, 4 or 8 forces that scale; 0 lets the target decide.
  int scaleDenominator = 0;
  // Pictures with more pixels are refused (TooLarge). Never above
  // kMaxBitmapPixels; lower values serve tests and fuzzing.
  int64_t maxPixels = kMaxBitmapPixels;
};

struct DecodeResult : CodecResult {
  // The picture as stored: format and full size (before any reduction).
  ImageInfo info;
  // 1 for a full decode; 2, 4 or 8 when the JPEG decoder reduced it.
  int scaleDenominator = 1;
  // The ICC profile the decoded pixels are in (ColorProfile.h); empty for
  // none, and when the decoder has already brought them to sRGB (CMYK, grey
  // profiles).
  std::vector<uint8_t> iccProfile;

  DecodeResult() = default;
  DecodeResult(const CodecResult& r) : CodecResult(r) {}  // NOLINT: a failure converts
};

// Ok, Corrupt (a size of 0 or less) or TooLarge (over the pixel cap), with a
// reason naming the format and the size.
CodecResult CheckDecodeSize(int64_t width, int64_t height, const DecodeOptions& options,
                            ImageFormat format);

// Sizes `bitmap` for a decoder: zero-filled when `zeroFill`, else left
// undefined for decoders that write every pixel. OutOfMemory on failure.
CodecResult AllocateBitmap(TBitmap32& bitmap, int width, int height, bool zeroFill);

}  // namespace codecs
