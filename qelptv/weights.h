#pragma once
// Per-output-pixel filter weights of one axis, in fixed point.
//
// Computed once per call: for every output pixel the first source pixel it
// reads, how many it reads, and their weights. The weights of one output sum
// exactly to kWeightOne, so a constant image stays exactly constant.
#include <climits>
#include <cstdint>
#include <vector>

#include "qelptv/kernels.h"

namespace qelptv {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// How the output pixels of one axis map onto the source.
struct AxisMap {
  double origin = 0;  // source coordinate of the region's first edge
  double scale = 1;   // source pixels per output pixel (1 / factor)
  int lo = 0;         // readable source pixels: [lo, hi)
  int hi = 0;
  int outLen = 0;
};

// Source pixel of output i's centre, in continuous coordinates (pixel j
// covers [j, j + 1)).
inline double SourceCentre(const AxisMap& map, int i) { return map.origin + (i + 0.5) * map.scale; }

// What a SIMD kernel needs of the windows: counts rounded up to `pad`, and
// reads of whole groups of `readGroup` pixels that must stay inside
// [0, rowLimit). Windows near the end are moved left (with leading zero
// weights) to meet that.
struct TapLayout {
  int pad = 1;
  int readGroup = 1;
  int rowLimit = INT_MAX;
};

struct AxisWeights {
  int outLen = 0;
  int maxCount = 0;
  std::vector<int32_t> start;    // first source pixel of each output
  std::vector<int32_t> count;    // pixels read by each output
  std::vector<int32_t> offset;   // index of each output's first weight in `weights`
  std::vector<int16_t> weights;  // count[i] weights from offset[i]; each run sums to kWeightOne
};

// Builds the weights of a smooth or area-averaging method (not nearest), in
// the plain layout (no padding, no read groups). Throws std::bad_alloc.
void BuildAxisWeights(Method method, const AxisMap& map, AxisWeights* out);

// The same weights with windows padded and moved for `layout`. Returns false
// when the layout cannot be met (a row shorter than one read group).
bool ApplyLayout(const AxisWeights& plain, const TapLayout& layout, AxisWeights* out);

// The weights as HorizontalGroups want them for vectors of `vectorBytes`
// (see simd_kernels.h); `w` must have the layout {G, G, row length} with
// G = vectorBytes / 4.
void ExpandWeightPairs(const AxisWeights& w, int vectorBytes, std::vector<int32_t>* groups,
                       std::vector<int32_t>* offsets, std::vector<int32_t>* pairs);

// Source pixel of each output pixel for nearest neighbour.
std::vector<int32_t> NearestIndices(const AxisMap& map);

}  // namespace qelptv
