#pragma once
// The inner loops of the resampler, compiled for every processor family that
// Highway supports and picked for the running processor.
//
// Pixels are 4 bytes whose channels are filtered alike. The horizontal pass
// reads 8-bit pixels and writes either 8-bit pixels or 16-bit intermediates
// holding the value times 64 (unclamped, so the second pass sees the true
// overshoot of the first); the vertical pass reads either and writes 8-bit
// pixels, rounded and clamped.
#include <cstddef>
#include <cstdint>

namespace qelptv {

// Fraction bits of the 16-bit intermediate.
constexpr int kIntermediateBits = 6;

// The horizontal windows of one call (see AxisWeights). The SIMD loops need
// even counts and may read up to three pixels past each window's end, which
// the weight builder keeps inside the row.
struct HorizontalTaps {
  const int32_t* start;
  const int32_t* count;
  const int32_t* offset;
  const int16_t* weights;
  int outLen;
};

struct Kernels {
  void (*horizontalToI16)(const uint8_t* row, const HorizontalTaps& taps, int16_t* out);
  void (*horizontalToU8)(const uint8_t* row, const HorizontalTaps& taps, uint8_t* out);
  // out[e] = sum over k < n of w[k] * rows[k][e], for e < elems (bytes, or
  // 16-bit values of the intermediate).
  void (*verticalFromI16)(const int16_t* const* rows, const int16_t* w, int n, size_t elems,
                          uint8_t* out);
  void (*verticalFromU8)(const uint8_t* const* rows, const int16_t* w, int n, size_t elems,
                         uint8_t* out);
  const char* target;
};

// The loops for the processor, as chosen by Highway's current target choice.
// The library calls this once, when it is loaded.
Kernels ResolveKernels();

// Plain loops with the same arithmetic, for rows too short for the SIMD
// read groups.
void HorizontalToI16Scalar(const uint8_t* row, const HorizontalTaps& taps, int16_t* out);
void HorizontalToU8Scalar(const uint8_t* row, const HorizontalTaps& taps, uint8_t* out);

}  // namespace qelptv
