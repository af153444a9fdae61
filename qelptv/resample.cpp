#include "qelptv/resample.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qelptv/qelptv.h"
#include "qelptv/weights.h"

namespace qelptv {
namespace {

// Layout the SIMD horizontal loop needs: even window lengths and reads of
// four pixels inside the row.
constexpr int kTapPad = 2;
constexpr int kReadGroup = 4;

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

void Nearest(const ResampleJob& j, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
  for (int y = 0; y < j.outHeight; ++y) {
    const uint8_t* s = SrcRow(j, ys[size_t(y)]);
    uint8_t* d = OutRow(j, y);
    for (int x = 0; x < j.outWidth; ++x) std::memcpy(d + size_t(x) * 4, s + size_t(xs[size_t(x)]) * 4, 4);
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

HorizontalTaps TapsOf(const AxisWeights& w) {
  return HorizontalTaps{w.start.data(), w.count.data(), w.offset.data(), w.weights.data(), w.outLen};
}

// Rows of the ring that the vertical pass needs at once: for every output
// row, from the lowest start still to come to the highest end so far.
int RingRows(const AxisWeights& wy) {
  const size_t n = size_t(wy.outLen);
  std::vector<int32_t> suffixMinStart(n);
  int32_t m = INT32_MAX;
  for (size_t i = n; i-- > 0;) suffixMinStart[i] = m = std::min(m, wy.start[i]);
  int32_t maxEnd = INT32_MIN;
  int rows = 1;
  for (size_t i = 0; i < n; ++i) {
    maxEnd = std::max(maxEnd, wy.start[i] + wy.count[i]);
    rows = std::max(rows, int(maxEnd - suffixMinStart[i]));
  }
  return rows;
}

int Run(const ResampleJob& j, const Kernels& k) {
  const Axes a = MapAxes(j);

  if (j.method == Method::kNearest) {
    const std::vector<int32_t> xs = NearestIndices(a.x);
    const std::vector<int32_t> ys = NearestIndices(a.y);
    Nearest(j, xs, ys);
    return QEL_STS_NO_ERR;
  }

  const bool needX = j.outWidth != j.regionWidth;
  const bool needY = j.outHeight != j.regionHeight;
  if (!needX && !needY) {
    Copy(j, a);
    return QEL_STS_NO_ERR;
  }

  AxisWeights wx, wy;
  auto horizontalI16 = k.horizontalToI16;
  auto horizontalU8 = k.horizontalToU8;
  if (needX) {
    const TapLayout simd{kTapPad, kReadGroup, j.srcWidth};
    if (!BuildAxisWeights(j.method, a.x, simd, &wx)) {
      BuildAxisWeights(j.method, a.x, TapLayout{}, &wx);
      horizontalI16 = HorizontalToI16Scalar;
      horizontalU8 = HorizontalToU8Scalar;
    }
  }
  if (needY) BuildAxisWeights(j.method, a.y, TapLayout{}, &wy);

  if (!needY) {
    const HorizontalTaps taps = TapsOf(wx);
    for (int y = 0; y < j.outHeight; ++y) horizontalU8(SrcRow(j, std::min(a.y.lo + y, a.y.hi - 1)), taps, OutRow(j, y));
    return QEL_STS_NO_ERR;
  }

  std::vector<const uint8_t*> srcRows(size_t(wy.maxCount));
  if (!needX) {
    const size_t elems = size_t(a.validWidth) * 4;
    for (int y = 0; y < j.outHeight; ++y) {
      const int32_t s = wy.start[size_t(y)], n = wy.count[size_t(y)];
      for (int32_t r = 0; r < n; ++r) srcRows[size_t(r)] = SrcRow(j, s + r) + size_t(j.regionX) * 4;
      uint8_t* d = OutRow(j, y);
      k.verticalFromU8(srcRows.data(), wy.weights.data() + wy.offset[size_t(y)], n, elems, d);
      RepeatEdge(d, a.validWidth, j.outWidth);
    }
    return QEL_STS_NO_ERR;
  }

  // Both axes: horizontal rows into a ring, each computed once, just before
  // the first output row that needs it.
  const int ringRows = RingRows(wy);
  const size_t rowElems = size_t(j.outWidth) * 4;
  std::vector<int16_t> ring(size_t(ringRows) * rowElems);
  std::vector<const int16_t*> rows(size_t(wy.maxCount));
  const HorizontalTaps taps = TapsOf(wx);
  int32_t done = *std::min_element(wy.start.begin(), wy.start.end());
  for (int y = 0; y < j.outHeight; ++y) {
    const int32_t s = wy.start[size_t(y)], n = wy.count[size_t(y)];
    for (; done < s + n; ++done) horizontalI16(SrcRow(j, done), taps, ring.data() + size_t(done % ringRows) * rowElems);
    for (int32_t r = 0; r < n; ++r) rows[size_t(r)] = ring.data() + size_t((s + r) % ringRows) * rowElems;
    k.verticalFromI16(rows.data(), wy.weights.data() + wy.offset[size_t(y)], n, rowElems, OutRow(j, y));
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
