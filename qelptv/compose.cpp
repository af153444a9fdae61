/*
 * Applies the twelve constant-alpha composition operators by reducing each to two integer weights.
 * Each output byte is then a single weighted sum of the matching bytes of A and B, divided by
 * 255², rounded and saturated.
 */
#include "qelptv/compose.h"

namespace qelptv {
namespace {

// Every operator is b' = (A * ka + B * kb) / 255^2 with integer ka, kb.
struct Coefficients {
  uint32_t ka, kb;
};

// one stands for 1.0 on the 0–255 scale, and operators from 6 up use the premultiplied forms. For
// example, plain over with aA = aB = 255 gives ka = 65025 and kb = 0, so b becomes A.
Coefficients CoefficientsOf(int op, uint32_t aA, uint32_t aB) {
  const uint32_t one = 255;
  const bool premultiplied = op >= 6;
  switch (op % 6) {
    case 0:  // over
      return premultiplied ? Coefficients{one * one, (one - aA) * one} : Coefficients{aA * one, (one - aA) * aB};
    case 1:  // in
      return premultiplied ? Coefficients{aB * one, 0} : Coefficients{aA * aB, 0};
    case 2:  // out
      return premultiplied ? Coefficients{(one - aB) * one, 0} : Coefficients{aA * (one - aB), 0};
    case 3:  // atop
      return premultiplied ? Coefficients{aB * one, (one - aA) * one} : Coefficients{aA * aB, (one - aA) * aB};
    case 4:  // xor
      return premultiplied ? Coefficients{(one - aB) * one, (one - aA) * one}
                           : Coefficients{aA * (one - aB), (one - aA) * aB};
    default:  // plus
      return premultiplied ? Coefficients{one * one, one * one} : Coefficients{aA * one, aB * one};
  }
}

}  // namespace

bool ValidCompositionOperator(int op) { return op >= 0 && op <= 11; }

void PremultiplyConstant(uint8_t* pixels, ptrdiff_t stride, int width, int height, uint8_t alpha) {
  for (int y = 0; y < height; ++y) {
    uint8_t* p = pixels + ptrdiff_t(y) * stride;
    // Adding 127 rounds to the nearest value: v = 255 and alpha = 128 give (32640 + 127) / 255 =
    // 128.
    for (size_t i = 0; i < size_t(width) * 4; ++i) p[i] = uint8_t((p[i] * uint32_t(alpha) + 127) / 255);
  }
}

void ComposeConstant(const uint8_t* a, ptrdiff_t strideA, uint8_t alphaA, uint8_t* b,
                     ptrdiff_t strideB, uint8_t alphaB, int width, int height, int op) {
  const Coefficients k = CoefficientsOf(op, alphaA, alphaB);
  constexpr uint32_t kDen = 255 * 255;
  for (int y = 0; y < height; ++y) {
    const uint8_t* pa = a + ptrdiff_t(y) * strideA;
    uint8_t* pb = b + ptrdiff_t(y) * strideB;
    for (size_t i = 0; i < size_t(width) * 4; ++i) {
      // The largest sum, 255 × (65025 + 65025) + kDen/2, stays far below 2³².
      const uint32_t v = (pa[i] * k.ka + pb[i] * k.kb + kDen / 2) / kDen;
      // Only plus can exceed 255, for example 200 + 200 at full alphas.
      pb[i] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

}  // namespace qelptv
