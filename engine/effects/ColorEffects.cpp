#include "engine/effects/ColorEffects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/bitmap/Filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void ApplyNegative(TBitmap32& bitmap) { InvertRGB(bitmap, bitmap); }

void ApplyGrayscale(TBitmap32& bitmap) { ColorToGrayscale(bitmap, bitmap, /*preserveAlpha=*/true); }

void ApplySepia(TBitmap32& bitmap, int strength) {
  ColorToGrayscale(bitmap, bitmap, /*preserveAlpha=*/true);
  // Red and green of a grey pixel only grow: a saturating add of the same
  // amount to every pixel, blue and alpha untouched.
  const int s = std::clamp(strength, -255, 255);
  TColor32* p = bitmap.Bits();
  const size_t n = bitmap.PixelCount();
  if (s >= 0) {
    const uint32_t add = (uint32_t(std::min(255, 2 * s)) << 16) | (uint32_t(s) << 8);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i addV = _mm_set1_epi32(int(add));
    for (; i + 4 <= n; i += 4) {
      __m128i* q = reinterpret_cast<__m128i*>(p + i);
      _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), addV));
    }
#endif
    for (; i < n; ++i) {
      const uint32_t c = p[i];
      const uint32_t r = std::min<uint32_t>(255, ((c >> 16) & 0xFF) + ((add >> 16) & 0xFF));
      const uint32_t g = std::min<uint32_t>(255, ((c >> 8) & 0xFF) + ((add >> 8) & 0xFF));
      p[i] = (c & 0xFF0000FFu) | (r << 16) | (g << 8);
    }
  } else {
    // A negative strength darkens red and green, clamped at 0.
    const int dr = std::max(-255, 2 * s);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = p[i];
      const uint32_t r = uint32_t(std::max(0, int((c >> 16) & 0xFF) + dr));
      const uint32_t g = uint32_t(std::max(0, int((c >> 8) & 0xFF) + s));
      p[i] = (c & 0xFF0000FFu) | (r << 16) | (g << 8);
    }
  }
}
