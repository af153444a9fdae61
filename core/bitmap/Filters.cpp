#include "core/bitmap/Filters.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// These run over full-size photos: plain loops the compiler vectorises, or
// SSE2 where its choice would be slow.
bool Prepare(TBitmap32& dst, const TBitmap32& src) {
  return &dst == &src || dst.SetSizeUninitialized(src.Width(), src.Height());
}

}  // namespace

bool InvertRGB(TBitmap32& dst, const TBitmap32& src) {
  if (!Prepare(dst, src)) return false;
  const TColor32* s = src.Bits();
  TColor32* d = dst.Bits();
  const size_t n = src.PixelCount();
  for (size_t i = 0; i < n; ++i) d[i] = s[i] ^ 0x00FFFFFFu;
  return true;
}

namespace {

// Grey pixels of s[0..n) into d[0..n); d must not overlap s.
void GreyRun(const TColor32* s, TColor32* d, size_t n, uint32_t keep, uint32_t force) {
  size_t i = 0;
#if defined(__SSE2__)
  // 32-bit multiplies are slow without SSE4.1: weigh the channels as 16-bit
  // pairs (blue x 21 + green x 174, red x 61 + alpha x 0) and add the pairs.
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_set_epi16(0, 61, 174, 21, 0, 61, 174, 21);
  const __m128i keepV = _mm_set1_epi32(int(keep)), forceV = _mm_set1_epi32(int(force));
  auto sums = [&](__m128i px16) {
    const __m128i m = _mm_madd_epi16(px16, weights);
    // Lanes 0 and 2 hold the two pixels' totals.
    return _mm_shuffle_epi32(_mm_add_epi32(m, _mm_srli_epi64(m, 32)), _MM_SHUFFLE(3, 3, 2, 0));
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = sums(_mm_unpacklo_epi8(p, zero));
    const __m128i hi = sums(_mm_unpackhi_epi8(p, zero));
    const __m128i g = _mm_srli_epi32(_mm_unpacklo_epi64(lo, hi), 8);
    const __m128i grey = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(p, keepV), forceV), grey);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i];
    d[i] = (p & keep) | force | (uint32_t(Intensity(p)) * 0x010101u);
  }
}

}  // namespace

bool ColorToGrayscale(TBitmap32& dst, const TBitmap32& src, bool preserveAlpha) {
  if (!Prepare(dst, src)) return false;
  const TColor32* s = src.Bits();
  TColor32* d = dst.Bits();
  const size_t n = src.PixelCount();
  const uint32_t keep = preserveAlpha ? 0xFF000000u : 0u;
  const uint32_t force = preserveAlpha ? 0u : 0xFF000000u;
  // Through a small buffer that stays in the first-level cache: writing each
  // result straight over the pixels just read runs at half the speed.
  constexpr size_t kChunk = 1024;
  alignas(64) TColor32 buffer[kChunk];
  for (size_t i = 0; i < n; i += kChunk) {
    const size_t m = std::min(kChunk, n - i);
    GreyRun(s + i, buffer, m, keep, force);
    std::memcpy(d + i, buffer, m * sizeof(TColor32));
  }
  return true;
}
