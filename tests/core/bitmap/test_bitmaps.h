#pragma once
// Small helpers shared by the bitmap tests.
#include <initializer_list>
#include <vector>

#include "core/bitmap/Bitmap32.h"

// A w x h bitmap with the given pixels, row by row.
inline TBitmap32 MakeBitmap(int w, int h, std::initializer_list<TColor32> pixels) {
  TBitmap32 b(w, h);
  size_t i = 0;
  for (TColor32 p : pixels) b.Bits()[i++] = p;
  return b;
}

inline std::vector<TColor32> Pixels(const TBitmap32& b) {
  return std::vector<TColor32>(b.Bits(), b.Bits() + b.PixelCount());
}

// Pixel i gets the value i + base (each distinct, so moves are visible).
inline TBitmap32 NumberedBitmap(int w, int h, TColor32 base = 0xFF000000u) {
  TBitmap32 b(w, h);
  for (size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = base + TColor32(i);
  return b;
}
