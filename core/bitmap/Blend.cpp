/*
 * Row blending and unstretched block drawing. BlockTransfer clips a source rectangle and its
 * landing place to both bitmaps and a clip rectangle, then hands each row to CombineLine.
 * CombineLine copies, skips, merges or blends by draw mode, combine mode and master alpha. Merging
 * runs pixel by pixel through MergeReg, while blending takes four pixels at a time with SSE2 when
 * compiled in and finishes with BlendReg. The stretched DrawTo overloads go to StretchTransfer
 * instead.
 */
#include "core/bitmap/Blend.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TColor32 MergeReg(TColor32 f, TColor32 b, uint32_t master) {
  const uint32_t a = Div255((f >> 24) * master);
  const uint32_t ba = b >> 24;
  if (a == 0) return b;
  if (a == 255) return f;
  if (ba == 255) return BlendReg(f, b, master);
  if (ba == 0) return SetAlpha(f, uint8_t(a));
  // d is the result alpha times 255. With a = 128 and ba = 128, wf = 32640 and wb = 16256, so d =
  // 48896 and the result alpha is Div255(48896), about 192.
  const uint32_t wf = a * 255;
  const uint32_t wb = ba * (255 - a);
  const uint32_t d = wf + wb;  // = result alpha x 255, never 0 here
  auto mix = [&](int shift) {
    const uint32_t fc = (f >> shift) & 0xFF;
    const uint32_t bc = (b >> shift) & 0xFF;
    // This is a weighted mean rounded to nearest by adding d/2. The numerator is at most 255 x d,
    // under 2^24, so 32 bits suffice.
    return ((fc * wf + bc * wb + d / 2) / d) << shift;
  };
  return (Div255(d) << 24) | mix(16) | mix(8) | mix(0);
}

#if defined(__SSE2__)
namespace {

// Div255 on eight 16-bit lanes (inputs up to 255 x 255 stay within 16 bits).
inline __m128i Div255x8(__m128i x) {
  // x + 128 is at most 65153, and adding its high byte gives at most 65407, so the sums stay
  // within unsigned 16-bit lanes; the shifts are logical.
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two pixels widened to 16 bits per channel. Every channel, alpha included,
// follows C = Div255(F * a + B * (255 - a)) with F's alpha lane set to 255,
// which gives A = a + Div255(Ba * (255 - a)) as BlendReg does.
inline __m128i BlendTwo(__m128i f, __m128i b, __m128i master) {
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0xFF), 0xFF);
  // Alpha times master is at most 65025, so the low 16 bits from mullo are the whole product.
  a = Div255x8(_mm_mullo_epi16(a, master));
  f = _mm_or_si128(_mm_andnot_si128(alphaLanes, f), _mm_and_si128(alphaLanes, _mm_set1_epi16(255)));
  const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
  // F x a + B x (255 - a) is at most 255 x 255, so the sum never leaves 16 bits.
  return Div255x8(_mm_add_epi16(_mm_mullo_epi16(f, a), _mm_mullo_epi16(b, ia)));
}

}  // namespace
#endif

void BlendLine(const TColor32* src, TColor32* dst, size_t count, uint8_t master) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_set1_epi16(master);
  for (; i + 4 <= count; i += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // unpacklo widens pixels i and i+1, and unpackhi widens i+2 and i+3; packus narrows them back
    // to bytes in the same order.
    const __m128i lo = BlendTwo(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(b, zero), m);
    const __m128i hi = BlendTwo(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(b, zero), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  // This handles the last count % 4 pixels, or every pixel without SSE2.
  for (; i < count; ++i) dst[i] = BlendReg(src[i], dst[i], master);
}

void MergeLine(const TColor32* src, TColor32* dst, size_t count, uint8_t master) {
  for (size_t i = 0; i < count; ++i) dst[i] = MergeReg(src[i], dst[i], master);
}

void CombineLine(const TColor32* src, TColor32* dst, size_t count, TDrawMode mode,
                 TCombineMode combine, uint8_t master) {
  if (mode == TDrawMode::dmOpaque) {
    // memmove is used because a draw within one bitmap can overlap along a row.
    std::memmove(dst, src, count * sizeof(TColor32));
  } else if (master == 0) {
    return;
  } else if (combine == TCombineMode::cmMerge) {
    MergeLine(src, dst, count, master);
  } else {
    BlendLine(src, dst, count, master);
  }
}

void BlockTransfer(TBitmap32& dst, int dstX, int dstY, const TRect& dstClip, const TBitmap32& src,
                   const TRect& srcRect, TDrawMode mode, TCombineMode combine, uint8_t master) {
  if (mode == TDrawMode::dmBlend && master == 0) return;
  const TRect sr = IntersectRect(srcRect, src.BoundsRect());
  if (sr.IsEmpty() || dst.Empty()) return;
  // Where sr lands in dst, in 64 bits: dstX plus a width can pass INT_MAX.
  const int64_t x0 = int64_t(dstX) + (int64_t(sr.Left) - srcRect.Left);
  const int64_t y0 = int64_t(dstY) + (int64_t(sr.Top) - srcRect.Top);
  const TRect clip = IntersectRect(dstClip, dst.BoundsRect());
  const int64_t l = std::max<int64_t>(x0, clip.Left);
  const int64_t t = std::max<int64_t>(y0, clip.Top);
  const int64_t r = std::min<int64_t>(x0 + sr.Width(), clip.Right);
  const int64_t b = std::min<int64_t>(y0 + sr.Height(), clip.Bottom);
  if (r <= l || b <= t) return;
  const int sx = int(sr.Left + (l - x0));
  const int sy = int(sr.Top + (t - y0));
  const size_t w = size_t(r - l);

  if (&src == &dst && mode == TDrawMode::dmBlend) {
    // Blending reads pixels that earlier rows may already have changed.
    TBitmap32 copy;
    // If the snapshot cannot be allocated, nothing is drawn.
    if (!copy.SetSizeUninitialized(int(w), int(b - t))) return;
    for (int y = 0; y < copy.Height(); ++y)
      std::memcpy(copy.ScanLine(y), src.PixelPtr(sx, sy + y), w * sizeof(TColor32));
    BlockTransfer(dst, int(l), int(t), clip, copy, copy.BoundsRect(), mode, combine, master);
    return;
  }
  if (&src == &dst && sy < t) {
    // Moving down inside one bitmap: copy bottom rows first.
    for (int64_t y = b - 1; y >= t; --y)
      CombineLine(src.PixelPtr(sx, int(sy + (y - t))), dst.PixelPtr(int(l), int(y)), w, mode,
                  combine, master);
    return;
  }
  // Top-down is right when the source rows lie at or below their landing rows, since each row is
  // read before it is overwritten.
  for (int64_t y = t; y < b; ++y)
    CombineLine(src.PixelPtr(sx, int(sy + (y - t))), dst.PixelPtr(int(l), int(y)), w, mode, combine,
                master);
}

// Draws the whole bitmap at (x, y) with its own DrawMode, CombineMode and MasterAlpha.
void TBitmap32::DrawTo(TBitmap32& dst, int x, int y) const {
  BlockTransfer(dst, x, y, dst.BoundsRect(), *this, BoundsRect(), DrawMode, CombineMode,
                MasterAlpha);
}

void TBitmap32::DrawTo(TBitmap32& dst, const TRect& dstRect) const {
  StretchTransfer(dst, dstRect, dst.BoundsRect(), *this, BoundsRect(), Resampler, DrawMode,
                  CombineMode, MasterAlpha);
}

void TBitmap32::DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const {
  StretchTransfer(dst, dstRect, dst.BoundsRect(), *this, srcRect, Resampler, DrawMode, CombineMode,
                  MasterAlpha);
}
