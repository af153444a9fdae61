#pragma once
// Constant-alpha premultiplication and composition of two 32-bit images.
//
// All four bytes of a pixel are treated alike; the alphas are constants for
// the whole image, not the pixels' own alpha bytes. Results are rounded to
// the nearest value and saturated at 255.
#include <cstddef>
#include <cstdint>

namespace qelptv {

// True for the operators 0..11 (over, in, out, atop, xor, plus; then the same
// six for premultiplied pixels).
bool ValidCompositionOperator(int op);

// Every byte v becomes v * alpha / 255.
void PremultiplyConstant(uint8_t* pixels, ptrdiff_t stride, int width, int height, uint8_t alpha);

// b := a OP b, with a taken at constant alpha `alphaA` and b at `alphaB`.
// For operators 0..5 the pixels are plain, for 6..11 premultiplied:
//   over  A*aA + B*aB*(1-aA)      |  A + B*(1-aA)
//   in    A*aA*aB                 |  A*aB
//   out   A*aA*(1-aB)             |  A*(1-aB)
//   atop  A*aA*aB + B*aB*(1-aA)   |  A*aB + B*(1-aA)
//   xor   A*aA*(1-aB) + B*aB*(1-aA) | A*(1-aB) + B*(1-aA)
//   plus  A*aA + B*aB             |  A + B
void ComposeConstant(const uint8_t* a, ptrdiff_t strideA, uint8_t alphaA, uint8_t* b,
                     ptrdiff_t strideB, uint8_t alphaB, int width, int height, int op);

}  // namespace qelptv
