#include "qelptv/weights.h"

#include <algorithm>
#include <cmath>

namespace qelptv {
namespace {

int RoundUp(int n, int m) { return (n + m - 1) / m * m; }

int ClampIndex(double x, int lo, int hi) {
  const double f = std::floor(x);
  if (f < lo) return lo;
  if (f >= hi) return hi - 1;
  return static_cast<int>(f);
}

// Sum of the weights of source pixels [from, to), which lie past an edge of
// the readable range. A region reaching far past the source makes such runs
// arbitrarily long; beyond kExactRun pixels the smooth kernels are summed in
// chunks by their midpoint, which at that widening is exact to far below
// the fixed-point resolution, and the coverage of area averaging is exact.
constexpr int64_t kExactRun = 1 << 16;

template <class Value>
double FoldedMass(Method method, const Value& value, double left, double right, int64_t from, int64_t to) {
  if (to <= from) return 0.0;
  if (method == Method::kSuper) return std::max(0.0, std::min(right, double(to)) - std::max(left, double(from)));
  double mass = 0.0;
  if (to - from <= kExactRun) {
    for (int64_t j = from; j < to; ++j) mass += value(double(j));
    return mass;
  }
  const int64_t chunk = (to - from + kExactRun - 1) / kExactRun;
  for (int64_t j = from; j < to; j += chunk) {
    const int64_t n = std::min(chunk, to - j);
    mass += value(double(j) + double(n - 1) * 0.5) * double(n);
  }
  return mass;
}

// Real-valued weights of output i over source pixels [*first, *first + w.size()).
// Taps past the readable range count for the pixel at its edge, so the edge
// repeats: the weights stay well-conditioned however little of a footprint
// lies over the source.
void RealWeights(Method method, const AxisMap& map, int i, int* first, std::vector<double>* w) {
  const double centre = SourceCentre(map, i);
  double left, right;
  if (method == Method::kSuper) {
    // Area averaging: each source pixel counts by how much of it the output
    // pixel's footprint covers.
    left = centre - map.scale * 0.5;
    right = centre + map.scale * 0.5;
  } else {
    const double support = KernelSupport(method) * std::max(map.scale, 1.0);
    left = centre - support;
    right = centre + support;
  }
  const int64_t j0 = static_cast<int64_t>(std::floor(left));
  const int64_t j1 = std::max(j0 + 1, static_cast<int64_t>(std::ceil(right)));
  w->clear();
  if (j1 <= map.lo || j0 >= map.hi) {
    *first = ClampIndex(centre, map.lo, map.hi);
    w->push_back(1.0);
    return;
  }
  const int64_t a = std::max<int64_t>(j0, map.lo), b = std::min<int64_t>(j1, map.hi);
  *first = int(a);
  w->assign(size_t(b - a), 0.0);
  const double inv = 1.0 / std::max(map.scale, 1.0);
  auto value = [&](double x) {  // weight of the source pixel starting at x
    if (method == Method::kSuper) return std::max(0.0, std::min(right, x + 1.0) - std::max(left, x));
    return KernelValue(method, (x + 0.5 - centre) * inv);
  };
  for (int64_t j = a; j < b; ++j) (*w)[size_t(j - a)] = value(double(j));
  w->front() += FoldedMass(method, value, left, right, j0, a);
  w->back() += FoldedMass(method, value, left, right, b, j1);
}

// Rounds normalised weights to fixed point through their running sum, so
// that they sum exactly to kWeightOne and the rounding errors never pile up
// along the window. On a large reduction every weight is only a few units:
// rounding each one on its own and handing the remainder out by size would
// put it all on one end of the window (on equal weights, the first pixels),
// moving the footprint's centre by many pixels. (Past kWeightOne pixels per
// output there are fewer units than pixels: evenly spread pixels then stand
// for the rest.)
void Quantize(const std::vector<double>& w, double sum, std::vector<int32_t>* q) {
  const size_t n = w.size();
  q->resize(n);
  double run = 0.0;
  int64_t before = 0;
  for (size_t k = 0; k < n; ++k) {
    run += w[k];
    const int64_t upTo = k + 1 == n ? kWeightOne : std::llround(run / sum * kWeightOne);
    (*q)[k] = static_cast<int32_t>(upTo - before);
    before = upTo;
  }
}

}  // namespace

void BuildAxisWeights(Method method, const AxisMap& map, AxisWeights* out) {
  out->outLen = map.outLen;
  out->maxCount = 0;
  out->start.assign(size_t(map.outLen), 0);
  out->count.assign(size_t(map.outLen), 0);
  out->offset.assign(size_t(map.outLen), 0);
  out->weights.clear();

  std::vector<double> w;
  std::vector<int32_t> q;
  for (int i = 0; i < map.outLen; ++i) {
    int first = 0;
    RealWeights(method, map, i, &first, &w);
    double sum = 0;
    for (double v : w) sum += v;
    if (w.empty() || !(sum > 1e-9)) {
      // The footprint holds no usable pixel: take the nearest one.
      first = ClampIndex(SourceCentre(map, i), map.lo, map.hi);
      w.assign(1, 1.0);
      sum = 1.0;
    }
    Quantize(w, sum, &q);

    // Pixels whose weight rounded to zero cost time and change nothing.
    size_t b = 0, e = q.size();
    while (b < e && q[b] == 0) ++b;
    while (e > b && q[e - 1] == 0) --e;
    out->start[size_t(i)] = first + int(b);
    out->count[size_t(i)] = int(e - b);
    out->offset[size_t(i)] = int32_t(out->weights.size());
    for (size_t k = b; k < e; ++k) out->weights.push_back(static_cast<int16_t>(q[k]));
    out->maxCount = std::max(out->maxCount, int(e - b));
  }
}

bool ApplyLayout(const AxisWeights& in, const TapLayout& layout, AxisWeights* out) {
  out->outLen = in.outLen;
  out->maxCount = 0;
  out->start.resize(size_t(in.outLen));
  out->count.resize(size_t(in.outLen));
  out->offset.resize(size_t(in.outLen));
  out->weights.clear();
  for (size_t i = 0; i < size_t(in.outLen); ++i) {
    int start = in.start[i];
    const int count = in.count[i];
    int padded = RoundUp(count, layout.pad);
    int lead = 0;
    if (layout.rowLimit != INT_MAX) {
      const int extent = RoundUp(padded, layout.readGroup);
      if (extent > layout.rowLimit) return false;
      if (start + extent > layout.rowLimit) {
        const int moved = layout.rowLimit - extent;
        lead = start - moved;
        start = moved;
        padded = RoundUp(lead + count, layout.pad);
      }
    }
    out->start[i] = start;
    out->count[i] = padded;
    out->offset[i] = int32_t(out->weights.size());
    out->weights.insert(out->weights.end(), size_t(lead), int16_t{0});
    out->weights.insert(out->weights.end(), in.weights.begin() + in.offset[i],
                        in.weights.begin() + in.offset[i] + count);
    out->weights.insert(out->weights.end(), size_t(padded - lead - count), int16_t{0});
    out->maxCount = std::max(out->maxCount, padded);
  }
  return true;
}

void ExpandWeightPairs(const AxisWeights& w, int vectorBytes, std::vector<int32_t>* groups,
                       std::vector<int32_t>* offsets, std::vector<int32_t>* pairs) {
  const int taps = vectorBytes / 4;  // pixels per group
  const int lanes = vectorBytes / 4;  // 32-bit lanes per vector
  groups->resize(size_t(w.outLen));
  offsets->resize(size_t(w.outLen));
  pairs->clear();
  for (size_t i = 0; i < size_t(w.outLen); ++i) {
    const int16_t* wi = w.weights.data() + w.offset[i];
    (*groups)[i] = w.count[i] / taps;
    (*offsets)[i] = int32_t(pairs->size());
    for (int g = 0; g < w.count[i] / taps; ++g) {
      for (int half = 0; half < 2; ++half) {
        for (int lane = 0; lane < lanes; ++lane) {
          const int k = g * taps + (lane / 4) * 4 + half * 2;  // first tap of the pair
          const uint32_t pair = uint16_t(wi[k]) | uint32_t(uint16_t(wi[k + 1])) << 16;
          pairs->push_back(int32_t(pair));
        }
      }
    }
  }
}

std::vector<int32_t> NearestIndices(const AxisMap& map) {
  std::vector<int32_t> idx(size_t(map.outLen));
  for (int i = 0; i < map.outLen; ++i) idx[size_t(i)] = ClampIndex(SourceCentre(map, i), map.lo, map.hi);
  return idx;
}

}  // namespace qelptv
