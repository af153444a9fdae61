/*
 * Replaces, in place, every pixel exactly equal to oldColor with newColor.
 */
#include "engine/saving/ReplaceColor.h"

void ReplaceColor(TBitmap32& bitmap, TColor32 oldColor, TColor32 newColor) {
  TColor32* p = bitmap.Bits();
  const size_t n = bitmap.PixelCount();
  for (size_t i = 0; i < n; ++i)
    if (p[i] == oldColor) p[i] = newColor;
}
