#pragma once
// Filtering pictures with straight (not premultiplied) alpha in byte 3.
//
// Filtering such pixels channel by channel lets the colour of transparent
// pixels bleed into their visible neighbours: a white logo on transparent
// black gets grey edges. Weighting the colours by alpha removes that: source
// rows are premultiplied just before the filters read them, and output rows
// are divided by their alpha right after the last filter wrote them.
//
// Rows whose alpha is 255 throughout are read where they are, and dividing
// by an alpha of 255 changes nothing, so an opaque picture is filtered
// exactly as without alpha weighting, at the cost of one check per row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qelptv/simd_kernels.h"

namespace qelptv {

// The source rows as the filters read them when weighting by alpha.
//
// Until a row with alpha below 255 turns up, rows are handed out as they are
// and checked only after the filter has read them, while they are still in
// the cache: an opaque picture is read from memory once, as without the
// weighting. The first transparent row sends its filter round again, and
// from then on rows are premultiplied before they are read. `slots` rows
// stay valid together, those of any `slots` consecutive row numbers.
class PremultipliedRows {
 public:
  // Rows of `rowPixels` pixels from `src`, a row every `stride` bytes; only the
  // pixels in [lo, hi) of a row count (the filters give the rest weight 0).
  PremultipliedRows(const uint8_t* src, size_t stride, int rowPixels, int lo, int hi, int slots,
                    const Kernels& k)
      : src_(src), stride_(stride), rowPixels_(rowPixels), lo_(lo), hi_(hi), slots_(slots), k_(k),
        tags_(size_t(slots), -1), states_(size_t(slots), kUnchecked) {}

  // Row y's first pixel, for a filter to read. Throws std::bad_alloc.
  const uint8_t* Row(int y);

  // After a filter has read row y as Row(y) gave it: false when that was
  // wrong (a transparent row handed out unchecked), and the filter must run
  // again on what Row(y) gives now. Throws std::bad_alloc.
  bool Checked(int y);
  // The same when the caller has checked the row itself (cheaper while the
  // filter's reads are still in the nearest cache): `opaque` says whether
  // all its pixels in [lo, hi) have alpha 255.
  bool Confirm(int y, bool opaque);

  // True once any row held alpha below 255: only then can an output row
  // hold premultiplied colour that needs dividing.
  bool AnyTransparent() const { return eager_; }

 private:
  enum State : uint8_t { kUnchecked, kOpaque, kPremultiplied };

  const uint8_t* Source(int y) const { return src_ + size_t(y) * stride_; }
  uint8_t* Buffer(size_t slot) { return buffer_.data() + slot * size_t(rowPixels_) * 4; }
  // Checks row y into its slot, premultiplying it when it is transparent.
  void Settle(int y, size_t slot);

  const uint8_t* src_;
  size_t stride_;
  int rowPixels_, lo_, hi_, slots_;
  const Kernels& k_;
  std::vector<int> tags_;        // row number held by each slot, -1 for none
  std::vector<State> states_;
  std::vector<uint8_t> buffer_;  // slots x rowPixels pixels, allocated at the first transparent row
  bool eager_ = false;           // a transparent row was seen: check before reading
};

// Divides the colour of each pixel by its alpha (rounded, at most 255);
// alpha 0 gives (0, 0, 0, 0), alpha 255 leaves the pixel as it is.
void UnpremultiplyRow(uint8_t* px, size_t pixels);

}  // namespace qelptv
