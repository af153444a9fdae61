// Compiled once per Highway target: foreach_target.h re-includes this file.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "qelptv/simd_kernels.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstring>
#include <type_traits>

#include "hwy/cache_control.h"
#include "hwy/highway.h"
#include "qelptv/scalar_loops.h"
#include "qelptv/simd_kernels.h"
#include "qelptv/straight_alpha.h"

HWY_BEFORE_NAMESPACE();
namespace qelptv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

void FillKernels(Kernels* k) {
  k->maxVectorBytes = 0;
  for (int i = 0; i < kWidthCount; ++i) {
    k->horizontalToI16[i] = nullptr;
    k->horizontalToU8[i] = nullptr;
  }
  k->verticalFromI16 = [](const int16_t* const* rows, const int16_t* w, int n, size_t elems, uint8_t* out) {
    VerticalLoop<14 + kIntermediateBits>(rows, w, n, 0, elems, out);
  };
  k->verticalFromU8 = [](const uint8_t* const* rows, const int16_t* w, int n, size_t elems, uint8_t* out) {
    VerticalLoop<14>(rows, w, n, 0, elems, out);
  };
  k->gatherRow = [](const uint8_t* row, const int32_t* index, size_t pixels, uint8_t* out) {
    GatherLoop(row, index, 0, pixels, out);
  };
  k->unpremultiplyRow = UnpremultiplyRow;
  k->premultiplyRow = [](const uint8_t* in, size_t pixels, uint8_t* out) {
    if (out) PremultiplyLoop(in, 0, pixels, out);
    return !RowOpaque(in, 0, pixels);
  };
}

#else

// The row is read once, left to right; fetching it this far ahead keeps the
// memory busy while the current window is summed.
constexpr size_t kPrefetchBytes = 1024;

// Shuffle patterns, the same in every 128-bit block: the block's four pixels
// become two vectors of 16-bit pairs (same channel of two neighbouring
// pixels), zero-extended; 0x80 yields a zero byte.
constexpr uint8_t Z = 0x80;
alignas(64) static constexpr uint8_t kPairs01[64] = {
    0, Z, 4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z, 0, Z, 4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z,
    0, Z, 4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z, 0, Z, 4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z};
alignas(64) static constexpr uint8_t kPairs23[64] = {
    8, Z, 12, Z, 9, Z, 13, Z, 10, Z, 14, Z, 11, Z, 15, Z, 8, Z, 12, Z, 9, Z, 13, Z, 10, Z, 14, Z, 11, Z, 15, Z,
    8, Z, 12, Z, 9, Z, 13, Z, 10, Z, 14, Z, 11, Z, 15, Z, 8, Z, 12, Z, 9, Z, 13, Z, 10, Z, 14, Z, 11, Z, 15, Z};

// Sum of the 128-bit blocks of v: the four channel sums.
template <class D32>
HWY_INLINE hn::Vec<hn::Full128<int32_t>> SumBlocks(D32 d32, hn::Vec<D32> v) {
  if constexpr (hn::MaxLanes(d32) <= 4) {
    return v;
  } else {
    const hn::Half<D32> dh;
    return SumBlocks(dh, hn::Add(hn::LowerHalf(dh, v), hn::UpperHalf(dh, v)));
  }
}

// The sums of two rows as one vector of two 128-bit blocks, the first the
// sum of a's blocks, the second of b's: half the work of summing each row on
// its own, and what follows (rounding, narrowing) runs once for both.
template <class D32>
HWY_INLINE auto FoldPair(D32 d32, hn::Vec<D32> a, hn::Vec<D32> b) {
  const auto x = hn::Add(hn::ConcatLowerLower(d32, b, a), hn::ConcatUpperUpper(d32, b, a));
  if constexpr (hn::MaxLanes(d32) == 8) {
    return x;
  } else {
    const hn::Half<D32> dh;
    return FoldPair(dh, hn::LowerHalf(dh, x), hn::UpperHalf(dh, x));
  }
}

// One output pixel of kRows rows per iteration, a group of kBytes / 4 source
// pixels per step: two byte shuffles pair and widen the channels, two
// multiply-adds sum all taps of the group for all four channels, one 32-bit
// sum per channel and 128-bit block. The rows share the weights, so each
// weight vector is loaded once for all of them.
template <size_t kBytes, int kRows, int kShift, class OutT>
HWY_INLINE void Horizontal(const uint8_t* const* rows, const HorizontalGroups& g, OutT* const* outs) {
  const hn::CappedTag<uint8_t, kBytes> d8;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::Repartition<int32_t, decltype(d8)> d32;
  const size_t lanes32 = kBytes / 4;
  const auto pairs01 = hn::Load(d8, kPairs01);
  const auto pairs23 = hn::Load(d8, kPairs23);
  const hn::Full128<int32_t> d32x4;
  const auto bias = hn::Set(d32x4, int32_t{1} << (kShift - 1));

  for (int i = 0; i < g.outLen; ++i) {
    const size_t first = size_t(g.start[i]) * 4;
    const int32_t* w = g.pairs + g.offset[i];
    const int groups = g.groups[i];
    hn::Vec<decltype(d32)> s0[kRows], s1[kRows];
    HWY_UNROLL(4)
    for (int r = 0; r < kRows; ++r) {
      hwy::Prefetch(rows[r] + first + kPrefetchBytes);
      s0[r] = hn::Zero(d32);
      s1[r] = hn::Zero(d32);
    }
    for (int k = 0; k < groups; ++k) {
      const auto wa = hn::BitCast(d16, hn::LoadU(d32, w + size_t(k) * 2 * lanes32));
      const auto wb = hn::BitCast(d16, hn::LoadU(d32, w + size_t(k) * 2 * lanes32 + lanes32));
      HWY_UNROLL(4)
      for (int r = 0; r < kRows; ++r) {
        const auto px = hn::LoadU(d8, rows[r] + first + size_t(k) * kBytes);
        const auto a = hn::BitCast(d16, hn::TableLookupBytesOr0(px, pairs01));
        const auto b = hn::BitCast(d16, hn::TableLookupBytesOr0(px, pairs23));
        s0[r] = hn::ReorderWidenMulAccumulate(d32, a, wa, s0[r], s1[r]);
        s0[r] = hn::ReorderWidenMulAccumulate(d32, b, wb, s0[r], s1[r]);
      }
    }
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    if constexpr (kBytes == 64 && kRows == 4 && std::is_same_v<OutT, int16_t>) {
      // All four rows into one vector [row 0, row 1, row 2, row 3]: after
      // the pairwise fold, one two-source block shuffle each for the even
      // and the odd blocks; one rounding and one narrowing for all.
      const auto x01 = hn::Add(hn::ConcatLowerLower(d32, s0[1], s0[0]), hn::ConcatUpperUpper(d32, s0[1], s0[0]));
      const auto x23 = hn::Add(hn::ConcatLowerLower(d32, s0[3], s0[2]), hn::ConcatUpperUpper(d32, s0[3], s0[2]));
      const hn::Vec<decltype(d32)> even{_mm512_shuffle_i32x4(x01.raw, x23.raw, 0x88)};
      const hn::Vec<decltype(d32)> odd{_mm512_shuffle_i32x4(x01.raw, x23.raw, 0xDD)};
      const auto sum = hn::ShiftRight<kShift>(hn::Add(hn::Add(even, odd), hn::Set(d32, int32_t{1} << (kShift - 1))));
      const hn::Full256<int16_t> d16x16;
      const auto v = hn::DemoteTo(d16x16, sum);
      const __m128i lo = _mm256_castsi256_si128(v.raw), hi = _mm256_extracti128_si256(v.raw, 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(outs[0] + size_t(i) * 4), lo);
      _mm_storeh_pd(reinterpret_cast<double*>(outs[1] + size_t(i) * 4), _mm_castsi128_pd(lo));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(outs[2] + size_t(i) * 4), hi);
      _mm_storeh_pd(reinterpret_cast<double*>(outs[3] + size_t(i) * 4), _mm_castsi128_pd(hi));
      continue;
    }
#endif
    if constexpr (kBytes >= 32 && kRows % 2 == 0) {
      const hn::CappedTag<int32_t, 8> d32x8;
      const auto bias2 = hn::Set(d32x8, int32_t{1} << (kShift - 1));
      HWY_UNROLL(2)
      for (int r = 0; r < kRows; r += 2) {
        const auto pair = FoldPair(d32, hn::RearrangeToOddPlusEven(s0[r], s1[r]),
                                   hn::RearrangeToOddPlusEven(s0[r + 1], s1[r + 1]));
        const auto sum = hn::ShiftRight<kShift>(hn::Add(pair, bias2));
        if constexpr (std::is_same_v<OutT, int16_t>) {
          const hn::Full128<int16_t> d16x8;
          const hn::Full64<int16_t> d16x4;
          const auto v = hn::DemoteTo(d16x8, sum);
          hn::StoreU(hn::LowerHalf(d16x4, v), d16x4, outs[r] + size_t(i) * 4);
          hn::StoreU(hn::UpperHalf(d16x4, v), d16x4, outs[r + 1] + size_t(i) * 4);
        } else {
          const hn::Full64<uint8_t> d8x8;
          const hn::Full32<uint8_t> d8x4;
          const auto v = hn::DemoteTo(d8x8, sum);
          hn::StoreU(hn::LowerHalf(d8x4, v), d8x4, outs[r] + size_t(i) * 4);
          hn::StoreU(hn::UpperHalf(d8x4, v), d8x4, outs[r + 1] + size_t(i) * 4);
        }
      }
      continue;
    }
    HWY_UNROLL(4)
    for (int r = 0; r < kRows; ++r) {
      const auto all = hn::RearrangeToOddPlusEven(s0[r], s1[r]);
      const auto sum = hn::ShiftRight<kShift>(hn::Add(SumBlocks(d32, all), bias));
      if constexpr (std::is_same_v<OutT, int16_t>) {
        const hn::Full64<int16_t> d16x4;
        hn::StoreU(hn::DemoteTo(d16x4, sum), d16x4, outs[r] + size_t(i) * 4);
      } else {
        const hn::Full32<uint8_t> d8x4;
        hn::StoreU(hn::DemoteTo(d8x4, sum), d8x4, outs[r] + size_t(i) * 4);
      }
    }
  }
}

// kHorizontalRows rows at once when there are that many, else one by one.
template <size_t kBytes, int kShift, class OutT>
void HorizontalRows(const uint8_t* const* rows, int count, const HorizontalGroups& g, OutT* const* outs) {
  int r = 0;
  for (; r + kHorizontalRows <= count; r += kHorizontalRows)
    Horizontal<kBytes, kHorizontalRows, kShift>(rows + r, g, outs + r);
  for (; r < count; ++r) Horizontal<kBytes, 1, kShift>(rows + r, g, outs + r);
}

template <size_t kBytes>
void HorizontalToI16(const uint8_t* const* rows, int count, const HorizontalGroups& g, int16_t* const* outs) {
  HorizontalRows<kBytes, 14 - kIntermediateBits>(rows, count, g, outs);
}

template <size_t kBytes>
void HorizontalToU8(const uint8_t* const* rows, int count, const HorizontalGroups& g, uint8_t* const* outs) {
  HorizontalRows<kBytes, 14>(rows, count, g, outs);
}

// Two neighbouring 16-bit weights as one 32-bit lane, repeated: the layout
// that a widening pairwise multiply-add takes.
template <class D16, class D32>
HWY_INLINE hn::Vec<D16> WeightPair(D16 d16, D32 d32, const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, sizeof(pair));
  return hn::BitCast(d16, hn::Set(d32, pair));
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

void VerticalFromI16(const int16_t* const* rows, const int16_t* w, int n, size_t elems,
                     uint8_t* out) {
  Vertical<14 + kIntermediateBits>(rows, w, n, elems, out);
}

void VerticalFromU8(const uint8_t* const* rows, const int16_t* w, int n, size_t elems,
                    uint8_t* out) {
  Vertical<14>(rows, w, n, elems, out);
}

// Per 128-bit block of 16-bit channels: each pixel's alpha into its three
// colour lanes and 0 into its alpha lane, which kAlphaLane then sets to 255,
// so that alpha is multiplied by 255 / 255 and stays as it was.
alignas(64) static constexpr uint8_t kAlphaOf16[64] = {
    6, 7, 6, 7, 6, 7, Z, Z, 14, 15, 14, 15, 14, 15, Z, Z, 6, 7, 6, 7, 6, 7, Z, Z, 14, 15, 14, 15, 14, 15, Z, Z,
    6, 7, 6, 7, 6, 7, Z, Z, 14, 15, 14, 15, 14, 15, Z, Z, 6, 7, 6, 7, 6, 7, Z, Z, 14, 15, 14, 15, 14, 15, Z, Z};
alignas(64) static constexpr uint16_t kAlphaLane[32] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                        0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

bool RowOpaqueSimd(const uint8_t* in, size_t pixels) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint32_t, decltype(d8)> d32;
  const size_t step = hn::Lanes(d32);
  // Four chains, so that the loads are not held up by the And before them.
  auto all = hn::Set(d32, ~uint32_t{0});
  auto all1 = all, all2 = all, all3 = all;
  size_t i = 0;
  for (; i + 4 * step <= pixels; i += 4 * step) {
    all = hn::And(all, hn::BitCast(d32, hn::LoadU(d8, in + i * 4)));
    all1 = hn::And(all1, hn::BitCast(d32, hn::LoadU(d8, in + (i + step) * 4)));
    all2 = hn::And(all2, hn::BitCast(d32, hn::LoadU(d8, in + (i + 2 * step) * 4)));
    all3 = hn::And(all3, hn::BitCast(d32, hn::LoadU(d8, in + (i + 3 * step) * 4)));
  }
  all = hn::And(hn::And(all, all1), hn::And(all2, all3));
  for (; i + step <= pixels; i += step) all = hn::And(all, hn::BitCast(d32, hn::LoadU(d8, in + i * 4)));
  return hn::AllTrue(d32, hn::Eq(hn::ShiftRight<24>(all), hn::Set(d32, 255u))) && RowOpaque(in, i, pixels);
}

bool PremultiplyRow(const uint8_t* in, size_t pixels, uint8_t* out) {
  if (!out) return !RowOpaqueSimd(in, pixels);
  // One pass: premultiply, and gather the alphas on the way.
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<int16_t, decltype(d16)> di16;
  const hn::Rebind<uint8_t, decltype(d16)> dh8;
  const hn::Repartition<uint8_t, decltype(d16)> db;
  const size_t pixelsPerStep = hn::Lanes(d16) / 4;
  const auto pick = hn::Load(db, kAlphaOf16);
  const auto alphaLane = hn::Load(d16, kAlphaLane);
  const auto bias = hn::Set(d16, uint16_t{128});
  auto all = hn::Set(d16, uint16_t{0xFFFF});
  size_t i = 0;
  for (; i + pixelsPerStep <= pixels; i += pixelsPerStep) {
    const auto v = hn::PromoteTo(d16, hn::LoadU(dh8, in + i * 4));
    all = hn::And(all, v);
    const auto a = hn::Or(hn::BitCast(d16, hn::TableLookupBytesOr0(hn::BitCast(db, v), pick)), alphaLane);
    const auto t = hn::Add(hn::Mul(v, a), bias);
    const auto r = hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));  // t / 255, exact for t < 2^16
    hn::StoreU(hn::DemoteTo(dh8, hn::BitCast(di16, r)), dh8, out + i * 4);
  }
  const bool opaque = hn::AllTrue(d16, hn::Eq(hn::And(all, alphaLane), alphaLane)) && RowOpaque(in, i, pixels);
  PremultiplyLoop(in, i, pixels, out);
  return !opaque;
}

// A pixel per 32-bit lane. A colour c with alpha a becomes the quotient
// (c * 255 + a / 2) / a rounded down, at most 255, through single precision: the
// dividend is exact, and a quotient that falls short of an integer does so
// by at least 1 / a, far more than the rounding of the division.
void UnpremultiplyRowSimd(uint8_t* px, size_t pixels) {
  const hn::ScalableTag<uint32_t> du;
  const hn::Rebind<int32_t, decltype(du)> di;
  const hn::Rebind<float, decltype(du)> df;
  const hn::Repartition<uint8_t, decltype(du)> d8;
  const size_t n = hn::Lanes(du);
  const auto byteMask = hn::Set(du, 0xFFu);
  const auto c255 = hn::Set(du, 255u);
  size_t i = 0;
  for (; i + n <= pixels; i += n) {
    const auto p = hn::BitCast(du, hn::LoadU(d8, px + i * 4));
    const auto a = hn::ShiftRight<24>(p);
    if (hn::AllTrue(du, hn::Eq(a, c255))) continue;
    const auto fa = hn::ConvertTo(df, hn::BitCast(di, a));
    const auto half = hn::ShiftRight<1>(a);
    auto channel = [&](auto shift) {
      const auto c = hn::And(hn::ShiftRight<decltype(shift)::value>(p), byteMask);
      const auto num = hn::ConvertTo(df, hn::BitCast(di, hn::Add(hn::Mul(c, c255), half)));
      const auto q = hn::BitCast(du, hn::ConvertTo(di, hn::Div(num, fa)));
      return hn::ShiftLeft<decltype(shift)::value>(hn::Min(q, c255));
    };
    auto out = hn::Or(hn::Or(channel(std::integral_constant<int, 0>()), channel(std::integral_constant<int, 8>())),
                      hn::Or(channel(std::integral_constant<int, 16>()), hn::ShiftLeft<24>(a)));
    // Alpha 0 (its quotients are not numbers): nothing left of the pixel.
    out = hn::IfThenZeroElse(hn::Eq(a, hn::Zero(du)), out);
    hn::StoreU(hn::BitCast(d8, out), d8, px + i * 4);
  }
  UnpremultiplyRow(px + i * 4, pixels - i);
}

// A pixel is one 32-bit lane: a vector of them per gather.
void GatherRow(const uint8_t* row, const int32_t* index, size_t pixels, uint8_t* out) {
  const hn::ScalableTag<int32_t> d;
  const size_t n = hn::Lanes(d);
  const int32_t* base = reinterpret_cast<const int32_t*>(row);
  size_t i = 0;
  for (; i + 2 * n <= pixels; i += 2 * n) {
    const auto a = hn::GatherIndex(d, base, hn::LoadU(d, index + i));
    const auto b = hn::GatherIndex(d, base, hn::LoadU(d, index + i + n));
    hn::StoreU(a, d, reinterpret_cast<int32_t*>(out) + i);
    hn::StoreU(b, d, reinterpret_cast<int32_t*>(out) + i + n);
  }
  GatherLoop(row, index, i, pixels, out);
}

void FillKernels(Kernels* k) {
  k->premultiplyRow = PremultiplyRow;
  k->unpremultiplyRow = UnpremultiplyRowSimd;
  k->gatherRow = GatherRow;
  k->maxVectorBytes = HWY_MAX_BYTES < 64 ? HWY_MAX_BYTES : 64;
  for (int i = 0; i < kWidthCount; ++i) {
    k->horizontalToI16[i] = nullptr;
    k->horizontalToU8[i] = nullptr;
  }
  k->horizontalToI16[0] = HorizontalToI16<16>;
  k->horizontalToU8[0] = HorizontalToU8<16>;
#if HWY_MAX_BYTES >= 32
  k->horizontalToI16[1] = HorizontalToI16<32>;
  k->horizontalToU8[1] = HorizontalToU8<32>;
#endif
#if HWY_MAX_BYTES >= 64
  k->horizontalToI16[2] = HorizontalToI16<64>;
  k->horizontalToU8[2] = HorizontalToU8<64>;
#endif
  k->verticalFromI16 = VerticalFromI16;
  k->verticalFromU8 = VerticalFromU8;
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace qelptv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "hwy/targets.h"

namespace qelptv {

HWY_EXPORT(FillKernels);

Kernels ResolveKernels() {
  // Settle the choice now, so that the call below goes to the chosen
  // target and not through the first-call trampoline.
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  Kernels k{};
  HWY_DYNAMIC_DISPATCH(FillKernels)(&k);
  k.target = "unknown";
  const int64_t supported = hwy::SupportedTargets() & HWY_TARGETS;
  if (supported != 0) k.target = hwy::TargetName(supported & -supported);
  return k;
}

void HorizontalToI16Plain(const uint8_t* row, const HorizontalTaps& taps, int16_t* out) {
  HorizontalLoop<14 - kIntermediateBits>(row, taps, out);
}

void HorizontalToU8Plain(const uint8_t* row, const HorizontalTaps& taps, uint8_t* out) {
  HorizontalLoop<14>(row, taps, out);
}

}  // namespace qelptv
#endif  // HWY_ONCE
