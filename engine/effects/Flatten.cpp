#include "engine/effects/Flatten.h"

#include "core/bitmap/Blend.h"

namespace {

// True when every pixel is opaque. A plain reduction the compiler vectorises.
bool AllOpaque(const TColor32* p, size_t n) {
  uint32_t all = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) all &= p[i];
  return (all >> 24) == 0xFF;
}

void Blend(TColor32* p, size_t n, TColor32 background, uint32_t master) {
  const uint32_t br = (background >> 16) & 0xFF, bg = (background >> 8) & 0xFF, bb = background & 0xFF;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p[i];
    const uint32_t a = Div255((c >> 24) * master), ia = 255 - a;
    const uint32_t r = Div255(((c >> 16) & 0xFF) * a + br * ia);
    const uint32_t g = Div255(((c >> 8) & 0xFF) * a + bg * ia);
    const uint32_t b = Div255((c & 0xFF) * a + bb * ia);
    p[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

void FlattenPixels(TColor32* pixels, size_t count, TColor32 background, TDrawMode mode, uint8_t master) {
  if (mode == TDrawMode::dmOpaque) return;
  // Chunks small enough to stay in the first-level cache between the check
  // and the blend.
  constexpr size_t kChunk = 2048;
  for (size_t i = 0; i < count; i += kChunk) {
    const size_t n = count - i < kChunk ? count - i : kChunk;
    if (master == 255 && AllOpaque(pixels + i, n)) continue;
    Blend(pixels + i, n, background, master);
  }
}

void FlattenOnto(TBitmap32& image, TColor32 background) {
  FlattenPixels(image.Bits(), image.PixelCount(), background, image.DrawMode, image.MasterAlpha);
}
