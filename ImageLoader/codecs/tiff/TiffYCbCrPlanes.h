#pragma once
// 8-bit YCbCr pictures in separate planes with subsampled chroma, which
// libtiff's RGBA reader does not take (it reads planes only without
// subsampling, and interleaved ones either way).
//
// The Cb and Cr planes hold a sample for each block of the subsampling
// (ChromaSubsampleHoriz x ChromaSubsampleVert luma samples): a plane is
// ceil(width / horizontal) samples wide, and a strip of n rows holds
// ceil(n / vertical) rows of it. Each chroma sample is spread over its
// block, as libtiff does for interleaved YCbCr, and the samples become RGB
// by the file's YCbCrCoefficients and ReferenceBlackWhite (their defaults
// where it has none). Strips in any compression libtiff decodes, bar JPEG,
// with or without horizontal differencing; tiles are left to libtiff.
#include <tiffio.h>

#include <cstdint>

#include "core/bitmap/Bitmap32.h"

namespace codecs {

// Answers of a reading besides a count of failed strips.
inline constexpr int64_t kTiffNothingRead = -1;
inline constexpr int64_t kTiffBlockTooLarge = -2;

// True when the current directory is such a picture.
bool IsSubsampledYCbCrInPlanes(TIFF* tif);

// Reads it into `bmp` (already of the picture's size; opaque). Answers the
// number of strips that could not be read (their rows transparent),
// kTiffNothingRead when none could, or kTiffBlockTooLarge when the planes
// of one strip together would take more than maxBlockBytes.
int64_t ReadSubsampledYCbCrPlanes(TIFF* tif, TBitmap32& bmp, uint64_t maxBlockBytes);

}  // namespace codecs
