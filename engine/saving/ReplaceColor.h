#pragma once
// Formats without transparency (BMP, JPEG, TIFF) would show fully
// transparent black as black: it is given the replacement colour first.
#include "core/bitmap/Bitmap32.h"

// Every pixel whose 32-bit value equals oldColor becomes newColor.
void ReplaceColor(TBitmap32& bitmap, TColor32 oldColor, TColor32 newColor);
