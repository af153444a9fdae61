#pragma once
// Pixel blending and drawing one bitmap onto another.
//
// Alpha is straight (colours are not premultiplied). With a = the source
// pixel's alpha times the master alpha (a = Div255(Fa * M)):
//
//   cmBlend (the destination counts as opaque for colour):
//     C = Div255(Fc * a + Bc * (255 - a))          for red, green, blue
//     A = a + Div255(Ba * (255 - a))
//   cmMerge (full "source over"):
//     A = a + Div255(Ba * (255 - a))
//     C = round((Fc * a * 255 + Bc * Ba * (255 - a)) / (a * 255 + Ba * (255 - a)))
//     and a result of alpha 0 is the destination unchanged.
//
// Div255 rounds to nearest, so a = 255 gives the source exactly and a = 0
// leaves the destination exactly as it was; on an opaque destination both
// modes give the same pixels and keep it opaque.
#include <cstddef>
#include <cstdint>

#include "core/bitmap/Bitmap32.h"

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255.
inline constexpr uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// f over b by f's alpha times master, cmBlend arithmetic.
inline constexpr TColor32 BlendReg(TColor32 f, TColor32 b, uint32_t master = 255) {
  const uint32_t a = Div255((f >> 24) * master);
  const uint32_t ia = 255 - a;
  const uint32_t r = Div255(((f >> 16) & 0xFF) * a + ((b >> 16) & 0xFF) * ia);
  const uint32_t g = Div255(((f >> 8) & 0xFF) * a + ((b >> 8) & 0xFF) * ia);
  const uint32_t bl = Div255((f & 0xFF) * a + (b & 0xFF) * ia);
  const uint32_t al = a + Div255((b >> 24) * ia);
  return (al << 24) | (r << 16) | (g << 8) | bl;
}

// f over b by f's alpha times master, cmMerge arithmetic.
TColor32 MergeReg(TColor32 f, TColor32 b, uint32_t master = 255);

// Rows of pixels: src[i] over dst[i].
void BlendLine(const TColor32* src, TColor32* dst, size_t count, uint8_t master = 255);
void MergeLine(const TColor32* src, TColor32* dst, size_t count, uint8_t master = 255);
// One row by a draw mode: dmOpaque copies (src and dst may overlap), dmBlend
// blends or merges as combine says.
void CombineLine(const TColor32* src, TColor32* dst, size_t count, TDrawMode mode,
                 TCombineMode combine, uint8_t master);

// Draws srcRect of src with its top-left corner at (dstX, dstY) of dst, by
// mode, combine and master alpha. srcRect is clipped to src; what falls
// outside dst or dstClip is left out. src and dst may be the same bitmap.
void BlockTransfer(TBitmap32& dst, int dstX, int dstY, const TRect& dstClip, const TBitmap32& src,
                   const TRect& srcRect, TDrawMode mode, TCombineMode combine, uint8_t master);

// Stretches srcRect of src (clipped to src) into dstRect of dst with the
// resampler, then draws it by mode, combine and master alpha; only the part
// inside dst and dstClip is touched. Same sizes need no resampler and draw as
// BlockTransfer does.
void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                     const TBitmap32& src, const TRect& srcRect, const TResampler& resampler,
                     TDrawMode mode, TCombineMode combine, uint8_t master);
