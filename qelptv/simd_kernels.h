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

// Horizontal windows in the plain layout of AxisWeights, for the loops
// without SIMD.
struct HorizontalTaps {
  const int32_t* start;
  const int32_t* count;
  const int32_t* offset;
  const int16_t* weights;
  int outLen;
};

// Horizontal windows for the SIMD loops, which read a vector of source
// pixels at a time: every window is a whole number of groups of
// vectorBytes / 4 pixels and lies inside the row. Per group the weights are
// stored as two vectors of 32-bit lanes, each lane a pair of 16-bit weights
// for two neighbouring pixels: in 128-bit block b of the first vector the
// pair (4b, 4b+1) of the group four times, in the second the pair
// (4b+2, 4b+3) (see ExpandWeightPairs).
struct HorizontalGroups {
  const int32_t* start;   // first source pixel of each output's window
  const int32_t* groups;  // groups per output
  const int32_t* offset;  // each output's first weight vector, in 32-bit lanes
  const int32_t* pairs;
  int outLen;
};

// Vector widths of the horizontal SIMD loops: 16, 32 and 64 bytes.
constexpr int kWidthCount = 3;
constexpr int WidthBytes(int index) { return 16 << index; }

// Rows that the horizontal SIMD loops filter together, sharing each load of
// the weights.
constexpr int kHorizontalRows = 4;

struct Kernels {
  int maxVectorBytes;  // widest horizontal loop available; 0: loops without SIMD only
  // Filters `count` rows (any number) into as many output rows.
  void (*horizontalToI16[kWidthCount])(const uint8_t* const* rows, int count, const HorizontalGroups& g,
                                       int16_t* const* outs);
  void (*horizontalToU8[kWidthCount])(const uint8_t* const* rows, int count, const HorizontalGroups& g,
                                      uint8_t* const* outs);
  // out[e] = sum over k < n of w[k] * rows[k][e], for e < elems (bytes, or
  // 16-bit values of the intermediate).
  void (*verticalFromI16)(const int16_t* const* rows, const int16_t* w, int n, size_t elems,
                          uint8_t* out);
  void (*verticalFromU8)(const uint8_t* const* rows, const int16_t* w, int n, size_t elems,
                         uint8_t* out);
  // Whether any pixel of the row has alpha below 255. With out, also
  // premultiplies the row into it: colour := colour x alpha / 255, rounded;
  // alpha kept (an opaque row is copied as it is).
  bool (*premultiplyRow)(const uint8_t* in, size_t pixels, uint8_t* out);
  // Divides colours by alpha in place, as UnpremultiplyRow (straight_alpha.h).
  void (*unpremultiplyRow)(uint8_t* px, size_t pixels);
  // Nearest neighbour: out pixel i := row pixel index[i], for i < pixels.
  void (*gatherRow)(const uint8_t* row, const int32_t* index, size_t pixels, uint8_t* out);
  const char* target;
};

// The loops for the processor, as chosen by Highway's current target choice.
// The library calls this once, when it is loaded.
Kernels ResolveKernels();

// Loops without SIMD, with the same fixed-point arithmetic.
void HorizontalToI16Plain(const uint8_t* row, const HorizontalTaps& taps, int16_t* out);
void HorizontalToU8Plain(const uint8_t* row, const HorizontalTaps& taps, uint8_t* out);

}  // namespace qelptv
