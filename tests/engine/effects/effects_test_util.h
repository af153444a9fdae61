#pragma once
// Small helpers of the effects tests.
#include <cstdint>

#include "core/bitmap/Bitmap32.h"
#include "core/settings/BatchSettings.h"

struct TBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom excluded
  bool operator==(const TBox&) const = default;
};

inline TBitmap32 Filled(int w, int h, TColor32 c) {
  TBitmap32 b(w, h);
  b.Clear(c);
  b.DrawMode = TDrawMode::dmBlend;  // as the worker's bitmaps
  return b;
}

// Bounding box of the pixels for which pred holds; empty box when none.
template <class Pred>
TBox BoundingBox(const TBitmap32& b, Pred pred, int* count = nullptr) {
  TBox box{b.Width(), b.Height(), 0, 0};
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (pred(*b.PixelPtr(x, y))) {
        ++n;
        if (x < box.Left) box.Left = x;
        if (y < box.Top) box.Top = y;
        if (x + 1 > box.Right) box.Right = x + 1;
        if (y + 1 > box.Bottom) box.Bottom = y + 1;
      }
  if (count) *count = n;
  return n ? box : TBox{};
}

// Settings with every effect off.
inline TBatchSettings NoEffects() {
  TBatchSettings s;
  return s;
}
