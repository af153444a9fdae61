#include "qelptv/resample.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "qelptv/qelptv.h"
#include "qelptv/straight_alpha.h"
#include "qelptv/weights.h"

namespace qelptv {
namespace {

struct Axes {
  AxisMap x, y;
  int validWidth;  // output columns that lie over source columns (the rest repeat the edge)
};

Axes MapAxes(const ResampleJob& j) {
  Axes a;
  a.x.origin = j.regionX;
  a.x.scale = 1.0 / j.factorX;
  a.x.lo = j.regionX;
  a.x.hi = int(std::min<int64_t>(int64_t(j.regionX) + j.regionWidth, j.srcWidth));
  a.x.outLen = j.outWidth;
  a.y.origin = j.regionY;
  a.y.scale = 1.0 / j.factorY;
  a.y.lo = j.regionY;
  a.y.hi = int(std::min<int64_t>(int64_t(j.regionY) + j.regionHeight, j.srcHeight));
  a.y.outLen = j.outHeight;
  a.validWidth = a.x.hi - a.x.lo;
  return a;
}

const uint8_t* SrcRow(const ResampleJob& j, int y) {
  return j.src + size_t(y) * size_t(j.srcWidth) * 4;
}

uint8_t* OutRow(const ResampleJob& j, int y) { return j.out + ptrdiff_t(y) * j.outStride; }

// Output columns past the source's right edge repeat its last column.
void RepeatEdge(uint8_t* row, int valid, int width) {
  for (int x = valid; x < width; ++x) std::memcpy(row + size_t(x) * 4, row + size_t(valid - 1) * 4, 4);
}

// A gather of precomputed columns per row; a row that repeats the source
// row of the one before (enlarging) is a copy of that output row.
void Nearest(const ResampleJob& j, const Kernels& k, const std::vector<int32_t>& xs,
             const std::vector<int32_t>& ys) {
  const size_t bytes = size_t(j.outWidth) * 4;
  for (int y = 0; y < j.outHeight; ++y) {
    if (y > 0 && ys[size_t(y)] == ys[size_t(y - 1)]) {
      std::memcpy(OutRow(j, y), OutRow(j, y - 1), bytes);
    } else {
      k.gatherRow(SrcRow(j, ys[size_t(y)]), xs.data(), size_t(j.outWidth), OutRow(j, y));
    }
  }
}

void Copy(const ResampleJob& j, const Axes& a) {
  for (int y = 0; y < j.outHeight; ++y) {
    const int sy = std::min(a.y.lo + y, a.y.hi - 1);
    uint8_t* d = OutRow(j, y);
    std::memcpy(d, SrcRow(j, sy) + size_t(j.regionX) * 4, size_t(a.validWidth) * 4);
    RepeatEdge(d, a.validWidth, j.outWidth);
  }
}

// The horizontal pass of one call: its weights in the layout of the loop
// chosen for them.
class HorizontalPass {
 public:
  // Picks the vector width with the least work for these windows (padding
  // to whole groups against the cost of summing the blocks per output
  // pixel), falling back to the plain loop for rows shorter than a group.
  void Prepare(const AxisWeights& plain, const Kernels& k, int rowLimit) {
    int order[kWidthCount];
    double cost[kWidthCount];
    int candidates = 0;
    for (int idx = 0; idx < kWidthCount; ++idx) {
      if (WidthBytes(idx) > k.maxVectorBytes || !k.horizontalToI16[idx]) continue;
      const int taps = WidthBytes(idx) / 4;
      double groups = 0;
      for (int32_t n : plain.count) groups += (n + taps - 1) / taps;
      cost[idx] = groups * kGroupCost[idx] + double(plain.outLen) * kPixelCost[idx];
      order[candidates++] = idx;
    }
    for (int a = 1; a < candidates; ++a)  // at most three: insertion order by cost
      for (int b = a; b > 0 && cost[order[b]] < cost[order[b - 1]]; --b) std::swap(order[b], order[b - 1]);
    for (int c = 0; c < candidates; ++c) {
      const int taps = WidthBytes(order[c]) / 4;
      if (ApplyLayout(plain, TapLayout{taps, taps, rowLimit}, &laid_)) {
        width_ = order[c];
        ExpandWeightPairs(laid_, WidthBytes(width_), &groups_, &offsets_, &pairs_);
        toI16_ = k.horizontalToI16[width_];
        toU8_ = k.horizontalToU8[width_];
        return;
      }
    }
    width_ = -1;
    laid_ = plain;
  }

  // Splits the outputs into stretches for ToI16Checked, each reading about
  // kStretchBytes of a source row, and notes the pixels each one reads.
  void PrepareStretches(int lo, int hi) {
    constexpr int kStretchBytes = 2048;
    stretchBounds_.assign(1, 0);
    stretchFirst_.clear();
    stretchEnd_.clear();
    int first = INT32_MAX, end = INT32_MIN;
    for (int i = 0; i < laid_.outLen; ++i) {
      first = std::min(first, laid_.start[size_t(i)]);
      end = std::max(end, laid_.start[size_t(i)] + laid_.count[size_t(i)]);
      if ((end - first) * 4 >= kStretchBytes || i + 1 == laid_.outLen) {
        stretchBounds_.push_back(i + 1);
        stretchFirst_.push_back(std::clamp(first, lo, hi));
        stretchEnd_.push_back(std::clamp(end, lo, hi));
        first = INT32_MAX;
        end = INT32_MIN;
      }
    }
  }

  // ToI16 a stretch of outputs at a time, calling check(r, first, end)
  // after each stretch with the source pixels [first, end) it read of row r,
  // while they are still in the nearest cache.
  template <class Check>
  void ToI16Checked(const uint8_t* const* rows, int count, int16_t* const* outs, Check check) const {
    int16_t* shifted[kHorizontalRows];
    for (size_t c = 0; c + 1 < stretchBounds_.size(); ++c) {
      const int i0 = stretchBounds_[c], i1 = stretchBounds_[c + 1];
      for (int r = 0; r < count; ++r) shifted[r] = outs[r] + size_t(i0) * 4;
      if (width_ >= 0) {
        HorizontalGroups g = Groups();
        g.start += i0;
        g.groups += i0;
        g.offset += i0;
        g.outLen = i1 - i0;
        toI16_(rows, count, g, shifted);
      } else {
        HorizontalTaps t = Taps();
        t.start += i0;
        t.count += i0;
        t.offset += i0;
        t.outLen = i1 - i0;
        for (int r = 0; r < count; ++r) HorizontalToI16Plain(rows[r], t, shifted[r]);
      }
      for (int r = 0; r < count; ++r) check(r, stretchFirst_[c], stretchEnd_[c]);
    }
  }

  void ToI16(const uint8_t* const* rows, int count, int16_t* const* outs) const {
    if (width_ >= 0) {
      toI16_(rows, count, Groups(), outs);
    } else {
      for (int r = 0; r < count; ++r) HorizontalToI16Plain(rows[r], Taps(), outs[r]);
    }
  }
  void ToU8(const uint8_t* const* rows, int count, uint8_t* const* outs) const {
    if (width_ >= 0) {
      toU8_(rows, count, Groups(), outs);
    } else {
      for (int r = 0; r < count; ++r) HorizontalToU8Plain(rows[r], Taps(), outs[r]);
    }
  }

 private:
  // Relative cost of one group of taps and of the rest of the work per
  // output pixel (mostly summing the blocks), by width (16, 32, 64 bytes),
  // fitted to the benchmark's timings of every width.
  static constexpr double kGroupCost[kWidthCount] = {1.0, 1.1, 1.8};
  static constexpr double kPixelCost[kWidthCount] = {0.5, 0.9, 1.2};

  HorizontalGroups Groups() const {
    return HorizontalGroups{laid_.start.data(), groups_.data(), offsets_.data(), pairs_.data(), laid_.outLen};
  }
  HorizontalTaps Taps() const {
    return HorizontalTaps{laid_.start.data(), laid_.count.data(), laid_.offset.data(), laid_.weights.data(),
                          laid_.outLen};
  }

  AxisWeights laid_;
  std::vector<int32_t> groups_, offsets_, pairs_;
  std::vector<int> stretchBounds_, stretchFirst_, stretchEnd_;
  int width_ = -1;
  void (*toI16_)(const uint8_t* const*, int, const HorizontalGroups&, int16_t* const*) = nullptr;
  void (*toU8_)(const uint8_t* const*, int, const HorizontalGroups&, uint8_t* const*) = nullptr;
};

// The vertical pass works on groups of output rows, a strip of columns at a
// time: neighbouring output rows share most of their source rows, and a
// strip of those stays in the first-level cache for the whole group instead
// of coming from further out once per output row.
constexpr int kVerticalGroup = 4;
constexpr size_t kStripElems = 512;  // 16-bit values: 1 KiB of each ring row

// Rows of the ring that the vertical pass needs at once: for every group of
// output rows, from the lowest start still to come to the highest end of
// the group.
int RingRows(const AxisWeights& wy, int group) {
  const size_t n = size_t(wy.outLen);
  std::vector<int32_t> suffixMinStart(n);
  int32_t m = INT32_MAX;
  for (size_t i = n; i-- > 0;) suffixMinStart[i] = m = std::min(m, wy.start[i]);
  int32_t maxEnd = INT32_MIN;
  int rows = 1;
  for (size_t i = 0; i < n; ++i) {
    maxEnd = std::max(maxEnd, wy.start[i] + wy.count[i]);
    if ((i + 1) % size_t(group) == 0 || i + 1 == n) {
      const size_t first = i / size_t(group) * size_t(group);
      rows = std::max(rows, int(maxEnd - suffixMinStart[first]));
    }
  }
  return rows;
}

int Run(const ResampleJob& j, const Kernels& k) {
  const Axes a = MapAxes(j);

  if (j.method == Method::kNearest) {
    const std::vector<int32_t> xs = NearestIndices(a.x);
    const std::vector<int32_t> ys = NearestIndices(a.y);
    Nearest(j, k, xs, ys);
    return QEL_STS_NO_ERR;
  }

  const bool needX = j.outWidth != j.regionWidth;
  const bool needY = j.outHeight != j.regionHeight;
  if (!needX && !needY) {
    Copy(j, a);
    return QEL_STS_NO_ERR;
  }

  HorizontalPass hx;
  AxisWeights wy;
  if (needX) {
    AxisWeights plain;
    BuildAxisWeights(j.method, a.x, &plain);
    hx.Prepare(plain, k, j.srcWidth);
    if (j.alphaWeighted) hx.PrepareStretches(a.x.lo, a.x.hi);
  }
  if (needY) BuildAxisWeights(j.method, a.y, &wy);

  // With alpha weighting the filters read premultiplied rows, and every
  // output row is divided back once the last filter has written it.
  std::optional<PremultipliedRows> premul;
  if (j.alphaWeighted) {
    const int slots = needY && !needX ? wy.maxCount : kHorizontalRows;
    premul.emplace(j.src, size_t(j.srcWidth) * 4, j.srcWidth, a.x.lo, a.x.hi, slots, k);
  }
  auto readRow = [&](int y) { return premul ? premul->Row(y) : SrcRow(j, y); };
  // True when rows [y, y + count) were right as read (see
  // PremultipliedRows::Checked); all are checked, none skipped.
  auto rowsRight = [&](int y, int count) {
    bool right = true;
    for (int r = 0; r < count; ++r) right = premul->Checked(y + r) && right;
    return right;
  };
  auto finishRow = [&](uint8_t* row) {
    if (premul && premul->AnyTransparent()) k.unpremultiplyRow(row, size_t(j.outWidth));
  };

  if (!needY) {
    const uint8_t* in[kHorizontalRows];
    uint8_t* out[kHorizontalRows];
    for (int y = 0; y < j.outHeight; y += kHorizontalRows) {
      const int count = std::min(kHorizontalRows, j.outHeight - y);
      for (int r = 0; r < count; ++r) {
        in[r] = readRow(std::min(a.y.lo + y + r, a.y.hi - 1));
        out[r] = OutRow(j, y + r);
      }
      hx.ToU8(in, count, out);
      if (premul) {
        bool right = true;
        for (int r = 0; r < count; ++r) right = premul->Checked(std::min(a.y.lo + y + r, a.y.hi - 1)) && right;
        if (!right) {
          for (int r = 0; r < count; ++r) in[r] = readRow(std::min(a.y.lo + y + r, a.y.hi - 1));
          hx.ToU8(in, count, out);
        }
      }
      for (int r = 0; r < count; ++r) finishRow(out[r]);
    }
    return QEL_STS_NO_ERR;
  }

  std::vector<const uint8_t*> srcRows(size_t(wy.maxCount));
  if (!needX) {
    const size_t elems = size_t(a.validWidth) * 4;
    for (int y = 0; y < j.outHeight; ++y) {
      const int32_t s = wy.start[size_t(y)], n = wy.count[size_t(y)];
      for (int32_t r = 0; r < n; ++r) srcRows[size_t(r)] = readRow(s + r) + size_t(j.regionX) * 4;
      uint8_t* d = OutRow(j, y);
      k.verticalFromU8(srcRows.data(), wy.weights.data() + wy.offset[size_t(y)], n, elems, d);
      if (premul && !rowsRight(s, n)) {
        for (int32_t r = 0; r < n; ++r) srcRows[size_t(r)] = readRow(s + r) + size_t(j.regionX) * 4;
        k.verticalFromU8(srcRows.data(), wy.weights.data() + wy.offset[size_t(y)], n, elems, d);
      }
      RepeatEdge(d, a.validWidth, j.outWidth);
      finishRow(d);
    }
    return QEL_STS_NO_ERR;
  }

  // Both axes: horizontal rows into a ring, each computed once, a few
  // together, just before the first group of output rows that needs it.
  const int ringRows = RingRows(wy, kVerticalGroup) + kHorizontalRows - 1;
  const size_t rowElems = size_t(j.outWidth) * 4;
  std::vector<int16_t> ring(size_t(ringRows) * rowElems);
  std::vector<const int16_t*> rows(size_t(kVerticalGroup) * size_t(wy.maxCount));
  std::vector<const int16_t*> stripRows(size_t(wy.maxCount));
  int32_t done = *std::min_element(wy.start.begin(), wy.start.end());
  int32_t last = 0;  // end of the rows that any output row reads
  for (int y = 0; y < j.outHeight; ++y) last = std::max(last, wy.start[size_t(y)] + wy.count[size_t(y)]);
  const uint8_t* in[kHorizontalRows];
  int16_t* out[kHorizontalRows];
  for (int y0 = 0; y0 < j.outHeight; y0 += kVerticalGroup) {
    const int y1 = std::min(j.outHeight, y0 + kVerticalGroup);
    int32_t need = 0;
    for (int y = y0; y < y1; ++y) need = std::max(need, wy.start[size_t(y)] + wy.count[size_t(y)]);
    while (done < need) {
      const int count = int(std::min<int32_t>(kHorizontalRows, last - done));
      for (int r = 0; r < count; ++r) {
        in[r] = readRow(done + r);
        out[r] = ring.data() + size_t((done + r) % ringRows) * rowElems;
      }
      if (premul && !premul->AnyTransparent()) {
        // Rows handed out unchecked: check them as the filter goes.
        bool opaque[kHorizontalRows];
        std::fill(opaque, opaque + count, true);
        hx.ToI16Checked(in, count, out, [&](int r, int first, int end) {
          if (opaque[r] && end > first) opaque[r] = !k.premultiplyRow(in[r] + size_t(first) * 4, size_t(end - first), nullptr);
        });
        bool right = true;
        for (int r = 0; r < count; ++r) right = premul->Confirm(done + r, opaque[r]) && right;
        if (!right) {
          for (int r = 0; r < count; ++r) in[r] = readRow(done + r);
          hx.ToI16(in, count, out);
        }
      } else {
        hx.ToI16(in, count, out);
        if (premul && !rowsRight(done, count)) {
          for (int r = 0; r < count; ++r) in[r] = readRow(done + r);
          hx.ToI16(in, count, out);
        }
      }
      done += count;
    }
    // Ring rows of each output row of the group, found once; the strips
    // move them along.
    for (int y = y0; y < y1; ++y) {
      const int32_t s = wy.start[size_t(y)], n = wy.count[size_t(y)];
      const int16_t** groupRows = rows.data() + size_t(y - y0) * size_t(wy.maxCount);
      for (int32_t r = 0; r < n; ++r) groupRows[r] = ring.data() + size_t((s + r) % ringRows) * rowElems;
    }
    for (size_t x0 = 0; x0 < rowElems;) {
      // A short last strip joins the one before.
      const size_t elems = rowElems - x0 < 2 * kStripElems ? rowElems - x0 : kStripElems;
      for (int y = y0; y < y1; ++y) {
        const int32_t n = wy.count[size_t(y)];
        const int16_t* const* groupRows = rows.data() + size_t(y - y0) * size_t(wy.maxCount);
        for (int32_t r = 0; r < n; ++r) stripRows[size_t(r)] = groupRows[r] + x0;
        k.verticalFromI16(stripRows.data(), wy.weights.data() + wy.offset[size_t(y)], n, elems, OutRow(j, y) + x0);
      }
      x0 += elems;
    }
    for (int y = y0; y < y1; ++y) finishRow(OutRow(j, y));
  }
  return QEL_STS_NO_ERR;
}

}  // namespace

int Resample(const ResampleJob& job, const Kernels& kernels) noexcept {
  try {
    return Run(job, kernels);
  } catch (const std::bad_alloc&) {
    return QEL_STS_NO_MEM;
  } catch (...) {
    return QEL_STS_NO_MEM;
  }
}

}  // namespace qelptv
