#pragma once
// The resampler's inner loops without SIMD, with the same fixed-point
// arithmetic as the SIMD loops: for processors without SIMD support and for
// rows too short for the SIMD read groups.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "qelptv/simd_kernels.h"

namespace qelptv {

template <class T>
inline T SaturateTo(int32_t v) {
  if constexpr (std::is_same_v<T, int16_t>) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  } else {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

template <int kShift, class OutT>
void HorizontalLoop(const uint8_t* row, const HorizontalTaps& t, OutT* out) {
  for (int i = 0; i < t.outLen; ++i) {
    const uint8_t* p = row + size_t(t.start[i]) * 4;
    const int16_t* w = t.weights + t.offset[i];
    for (size_t c = 0; c < 4; ++c) {
      int32_t sum = int32_t{1} << (kShift - 1);
      for (int k = 0; k < t.count[i]; ++k) sum += int32_t(p[size_t(k) * 4 + c]) * w[k];
      out[size_t(i) * 4 + c] = SaturateTo<OutT>(sum >> kShift);
    }
  }
}

template <int kShift, class InT>
void VerticalLoop(const InT* const* rows, const int16_t* w, int n, size_t begin, size_t end,
                  uint8_t* out) {
  for (size_t x = begin; x < end; ++x) {
    int32_t sum = int32_t{1} << (kShift - 1);
    for (int k = 0; k < n; ++k) sum += int32_t(rows[k][x]) * w[k];
    out[x] = SaturateTo<uint8_t>(sum >> kShift);
  }
}

// c * a / 255, rounded, exactly, for c and a up to 255.
inline uint8_t MulDiv255(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Premultiplies pixels [begin, end) of a row by their alpha (see
// Kernels::premultiplyRow for the contract of the whole row).
inline void PremultiplyLoop(const uint8_t* in, size_t begin, size_t end, uint8_t* out) {
  for (size_t i = begin; i < end; ++i) {
    const uint8_t* p = in + i * 4;
    uint8_t* q = out + i * 4;
    const uint32_t a = p[3];
    for (size_t c = 0; c < 3; ++c) q[c] = MulDiv255(p[c], a);
    q[3] = p[3];
  }
}

inline void GatherLoop(const uint8_t* row, const int32_t* index, size_t begin, size_t end, uint8_t* out) {
  for (size_t i = begin; i < end; ++i) std::memcpy(out + i * 4, row + size_t(index[i]) * 4, 4);
}

inline bool RowOpaque(const uint8_t* in, size_t begin, size_t end) {
  uint8_t all = 255;
  for (size_t i = begin; i < end; ++i) all &= in[i * 4 + 3];
  return all == 255;
}

}  // namespace qelptv
