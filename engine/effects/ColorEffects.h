#pragma once
// The colour effects, in place on the whole bitmap; alpha is always kept.
#include "core/bitmap/Bitmap32.h"

// Red, green and blue each become 255 minus themselves.
void ApplyNegative(TBitmap32& bitmap);

// Red, green and blue each become the pixel's intensity,
// (61 x red + 174 x green + 21 x blue) div 256.
void ApplyGrayscale(TBitmap32& bitmap);

// The strength the batch uses.
inline constexpr int kSepiaStrength = 20;

// The intensity as for grayscale, then red += 2 x strength and
// green += strength, each clamped to 0..255; blue is the intensity.
void ApplySepia(TBitmap32& bitmap, int strength = kSepiaStrength);
