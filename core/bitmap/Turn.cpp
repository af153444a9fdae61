// Quarter and half turns, flips and the two diagonal mirrors. The quarter
// turns run on every portrait photo of a batch, so they transpose in cache-sized tiles of 4 x 4 blocks
// (SSE2 where available) instead of walking a whole column per pixel.
#include <algorithm>
#include <utility>

#include "core/bitmap/Bitmap32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum TurnKind { kCw = 0, kHalf = 1, kCcw = 2, kFlipH = 3, kFlipV = 4, kTranspose = 5, kTransverse = 6 };

constexpr int kTile = 32;

// dst (H wide, W high) gets src (W wide, H high) transposed, with the target
// row and/or column order reversed: pixel (x, y) goes to row
// (RevRow ? W-1-x : x), column (RevCol ? H-1-y : y).
template <bool RevRow, bool RevCol>
void TransposeInto(const TColor32* src, int w, int h, TColor32* dst) {
  const size_t sw = size_t(w), dw = size_t(h);
  auto rowOf = [&](int x) { return size_t(RevRow ? w - 1 - x : x); };
  auto colOf = [&](int y) { return size_t(RevCol ? h - 1 - y : y); };
  for (int y0 = 0; y0 < h; y0 += kTile) {
    const int y1 = std::min(h, y0 + kTile);
    for (int x0 = 0; x0 < w; x0 += kTile) {
      const int x1 = std::min(w, x0 + kTile);
      int y = y0;
#if defined(__SSE2__)
      for (; y + 4 <= y1; y += 4) {
        int x = x0;
        for (; x + 4 <= x1; x += 4) {
          const TColor32* s = src + size_t(y) * sw + size_t(x);
          const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
          const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sw));
          const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * sw));
          const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * sw));
          const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
          const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
          const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
          const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
          __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                          _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
          // Column k holds pixels y..y+3 of source column x+k.
          const size_t col = RevCol ? size_t(h - 4 - y) : size_t(y);
          for (int k = 0; k < 4; ++k) {
            __m128i v = c[k];
            if constexpr (RevCol) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + rowOf(x + k) * dw + col), v);
          }
        }
        for (; x < x1; ++x)
          for (int i = 0; i < 4; ++i)
            dst[rowOf(x) * dw + colOf(y + i)] = src[size_t(y + i) * sw + size_t(x)];
      }
#endif
      for (; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dst[rowOf(x) * dw + colOf(y)] = src[size_t(y) * sw + size_t(x)];
    }
  }
}

void Quarter(const TColor32* src, int w, int h, TColor32* dst, int kind) {
  switch (kind) {
    case kCw: TransposeInto<false, true>(src, w, h, dst); break;
    case kCcw: TransposeInto<true, false>(src, w, h, dst); break;
    case kTranspose: TransposeInto<false, false>(src, w, h, dst); break;
    default: TransposeInto<true, true>(src, w, h, dst); break;  // kTransverse
  }
}

}  // namespace

bool TBitmap32::TurnSelf(int kind) {
  if (Empty()) return true;
  const int w = width_, h = height_;
  switch (kind) {
    case kCw:
    case kCcw:
    case kTranspose:
    case kTransverse: {
      if (w == 1 || h == 1) {
        // A single row or column: the turn only swaps the sides and, for one
        // direction, reverses the order; a transpose never does, a
        // transverse always.
        const bool reverse = kind == kTransverse || (kind != kTranspose && (kind == kCw) == (w == 1));
        if (reverse) std::reverse(bits_.get(), bits_.get() + PixelCount());
        width_ = h;
        height_ = w;
        return true;
      }
      auto buffer = NewBuffer(PixelCount());
      if (!buffer) return false;
      Quarter(bits_.get(), w, h, buffer.get(), kind);
      Adopt(std::move(buffer), h, w);
      return true;
    }
    case kHalf:
      std::reverse(bits_.get(), bits_.get() + PixelCount());
      return true;
    case kFlipH:
      for (int y = 0; y < h; ++y) std::reverse(ScanLine(y), ScanLine(y) + w);
      return true;
    case kFlipV:
      for (int y = 0; y < h / 2; ++y) std::swap_ranges(ScanLine(y), ScanLine(y) + w, ScanLine(h - 1 - y));
      return true;
  }
  return false;
}

bool TBitmap32::Rotate90() { return TurnSelf(kCw); }
bool TBitmap32::Rotate180() { return TurnSelf(kHalf); }
bool TBitmap32::Rotate270() { return TurnSelf(kCcw); }
bool TBitmap32::FlipHorz() { return TurnSelf(kFlipH); }
bool TBitmap32::FlipVert() { return TurnSelf(kFlipV); }
bool TBitmap32::Transpose() { return TurnSelf(kTranspose); }
bool TBitmap32::Transverse() { return TurnSelf(kTransverse); }
