/*
 * ANDs all pixels' alpha bits together; an empty bitmap counts as opaque too.
 */
#include "ImageLoader/codecs/Opacity.h"

namespace codecs {

bool IsOpaque(const TBitmap32& bitmap) {
  const TColor32* p = bitmap.Bits();
  const size_t n = bitmap.PixelCount();
  TColor32 all = 0xFF000000u;
  for (size_t i = 0; i < n; ++i) all &= p[i];
  return (all >> 24) == 0xFF;
}

}  // namespace codecs
