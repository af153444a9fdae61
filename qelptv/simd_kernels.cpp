// Compiled once per Highway target: foreach_target.h re-includes this file.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "qelptv/simd_kernels.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstring>
#include <type_traits>

#include "hwy/highway.h"
#include "qelptv/scalar_loops.h"
#include "qelptv/simd_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace qelptv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

template <int kShift, class OutT>
void Horizontal(const uint8_t* row, const HorizontalTaps& t, OutT* out) {
  HorizontalLoop<kShift>(row, t, out);
}

template <int kShift, class InT>
void Vertical(const InT* const* rows, const int16_t* w, int n, size_t elems, uint8_t* out) {
  VerticalLoop<kShift>(rows, w, n, 0, elems, out);
}

#else

// Two neighbouring 16-bit weights as one 32-bit lane, repeated: the layout
// that a widening pairwise multiply-add takes.
template <class D16, class D32>
HWY_INLINE hn::Vec<D16> WeightPair(D16 d16, D32 d32, const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, sizeof(pair));
  return hn::BitCast(d16, hn::Set(d32, pair));
}

// One output pixel per iteration: its window is read four source pixels at a
// time; a byte shuffle pairs the same channel of two neighbouring pixels and
// widens it to 16 bits, and one multiply-add then sums two taps of all four
// channels.
template <int kShift, class OutT>
HWY_INLINE void Horizontal(const uint8_t* row, const HorizontalTaps& t, OutT* out) {
  const hn::Full128<uint8_t> d8;
  const hn::Full128<int16_t> d16;
  const hn::Full128<int32_t> d32;
  constexpr uint8_t Z = 0x80;  // shuffle index that yields zero
  alignas(16) static constexpr uint8_t kPairs01[16] = {0, Z, 4, Z, 1, Z, 5,  Z,
                                                       2, Z, 6, Z, 3, Z, 7,  Z};
  alignas(16) static constexpr uint8_t kPairs23[16] = {8,  Z, 12, Z, 9,  Z, 13, Z,
                                                       10, Z, 14, Z, 11, Z, 15, Z};
  const auto pairs01 = hn::Load(d8, kPairs01);
  const auto pairs23 = hn::Load(d8, kPairs23);
  const auto bias = hn::Set(d32, int32_t{1} << (kShift - 1));

  for (int i = 0; i < t.outLen; ++i) {
    const uint8_t* p = row + size_t(t.start[i]) * 4;
    const int16_t* w = t.weights + t.offset[i];
    const int n = t.count[i];
    auto s0 = bias, s1 = hn::Zero(d32), s2 = hn::Zero(d32), s3 = hn::Zero(d32);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
      const auto px = hn::LoadU(d8, p + size_t(k) * 4);
      const auto a = hn::BitCast(d16, hn::TableLookupBytesOr0(px, pairs01));
      const auto b = hn::BitCast(d16, hn::TableLookupBytesOr0(px, pairs23));
      s0 = hn::ReorderWidenMulAccumulate(d32, a, WeightPair(d16, d32, w + k), s0, s1);
      s2 = hn::ReorderWidenMulAccumulate(d32, b, WeightPair(d16, d32, w + k + 2), s2, s3);
    }
    if (k < n) {  // two taps left; the read of four stays inside the row
      const auto px = hn::LoadU(d8, p + size_t(k) * 4);
      const auto a = hn::BitCast(d16, hn::TableLookupBytesOr0(px, pairs01));
      s0 = hn::ReorderWidenMulAccumulate(d32, a, WeightPair(d16, d32, w + k), s0, s1);
    }
    const auto sum = hn::ShiftRight<kShift>(
        hn::Add(hn::RearrangeToOddPlusEven(s0, s1), hn::RearrangeToOddPlusEven(s2, s3)));
    if constexpr (std::is_same_v<OutT, int16_t>) {
      const hn::Full64<int16_t> d16x4;
      hn::StoreU(hn::DemoteTo(d16x4, sum), d16x4, out + size_t(i) * 4);
    } else {
      const hn::Full32<uint8_t> d8x4;
      hn::StoreU(hn::DemoteTo(d8x4, sum), d8x4, out + size_t(i) * 4);
    }
  }
}

// A whole vector of channel values per step: two rows are interleaved so
// that one multiply-add sums two taps; the sums are shifted, packed back to
// the original order (both the interleave and the pack work per 128-bit
// block) and saturated to bytes.
template <int kShift, class InT>
HWY_INLINE void Vertical(const InT* const* rows, const int16_t* w, int n, size_t elems,
                         uint8_t* out) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RepartitionToWide<decltype(d16)> d32;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::Rebind<uint16_t, decltype(d16)> du16;
  const size_t lanes = hn::Lanes(d16);
  const int32_t biasValue = int32_t{1} << (kShift - 1);

  auto load = [&](const InT* p) {
    if constexpr (std::is_same_v<InT, int16_t>) {
      return hn::LoadU(d16, p);
    } else {
      return hn::BitCast(d16, hn::PromoteTo(du16, hn::LoadU(d8, p)));
    }
  };

  auto block = [&](size_t x) {
    auto lo0 = hn::Set(d32, biasValue), lo1 = hn::Zero(d32);
    auto hi0 = hn::Set(d32, biasValue), hi1 = hn::Zero(d32);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
      const auto a = load(rows[k] + x);
      const auto b = load(rows[k + 1] + x);
      const auto wp = WeightPair(d16, d32, w + k);
      lo0 = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveLower(d16, a, b), wp, lo0, lo1);
      hi0 = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveUpper(d16, a, b), wp, hi0, hi1);
    }
    if (k < n) {
      const auto a = load(rows[k] + x);
      const int16_t last[2] = {w[k], 0};
      const auto wp = WeightPair(d16, d32, last);
      lo0 = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveLower(d16, a, a), wp, lo0, lo1);
      hi0 = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveUpper(d16, a, a), wp, hi0, hi1);
    }
    const auto lo = hn::ShiftRight<kShift>(hn::RearrangeToOddPlusEven(lo0, lo1));
    const auto hi = hn::ShiftRight<kShift>(hn::RearrangeToOddPlusEven(hi0, hi1));
    hn::StoreU(hn::DemoteTo(d8, hn::ReorderDemote2To(d16, lo, hi)), d8, out + x);
  };

  if (elems >= lanes) {
    size_t x = 0;
    for (; x + lanes <= elems; x += lanes) block(x);
    // The last values again from a full vector that ends at the row's end.
    if (x < elems) block(elems - lanes);
    return;
  }
  VerticalLoop<kShift>(rows, w, n, 0, elems, out);
}

#endif  // HWY_TARGET == HWY_SCALAR

void HorizontalToI16(const uint8_t* row, const HorizontalTaps& taps, int16_t* out) {
  Horizontal<14 - kIntermediateBits>(row, taps, out);
}

void HorizontalToU8(const uint8_t* row, const HorizontalTaps& taps, uint8_t* out) {
  Horizontal<14>(row, taps, out);
}

void VerticalFromI16(const int16_t* const* rows, const int16_t* w, int n, size_t elems,
                     uint8_t* out) {
  Vertical<14 + kIntermediateBits>(rows, w, n, elems, out);
}

void VerticalFromU8(const uint8_t* const* rows, const int16_t* w, int n, size_t elems,
                    uint8_t* out) {
  Vertical<14>(rows, w, n, elems, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace qelptv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "hwy/targets.h"

namespace qelptv {

HWY_EXPORT(HorizontalToI16);
HWY_EXPORT(HorizontalToU8);
HWY_EXPORT(VerticalFromI16);
HWY_EXPORT(VerticalFromU8);

Kernels ResolveKernels() {
  // Settle the choice now, so that the pointers taken below are the loops
  // themselves and not the first-call trampoline.
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  Kernels k;
  k.horizontalToI16 = HWY_DYNAMIC_DISPATCH(HorizontalToI16);
  k.horizontalToU8 = HWY_DYNAMIC_DISPATCH(HorizontalToU8);
  k.verticalFromI16 = HWY_DYNAMIC_DISPATCH(VerticalFromI16);
  k.verticalFromU8 = HWY_DYNAMIC_DISPATCH(VerticalFromU8);
  k.target = "unknown";
  const int64_t supported = hwy::SupportedTargets() & HWY_TARGETS;
  if (supported != 0) k.target = hwy::TargetName(supported & -supported);
  return k;
}


void HorizontalToI16Scalar(const uint8_t* row, const HorizontalTaps& taps, int16_t* out) {
  HorizontalLoop<14 - kIntermediateBits>(row, taps, out);
}

void HorizontalToU8Scalar(const uint8_t* row, const HorizontalTaps& taps, uint8_t* out) {
  HorizontalLoop<14>(row, taps, out);
}

}  // namespace qelptv
#endif  // HWY_ONCE
