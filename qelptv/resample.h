#pragma once
// The resampler: a region of a 32-bit source image into an output area.
//
// Separable, in two passes: the horizontal pass runs over only the source
// rows that the vertical pass needs, into a small ring of 16-bit rows, and
// the vertical pass writes straight into the output. A pass whose axis keeps
// its size is skipped. Nearest neighbour is a plain lookup.
#include <cstddef>
#include <cstdint>

#include "qelptv/kernels.h"
#include "qelptv/simd_kernels.h"

namespace qelptv {

struct ResampleJob {
  const uint8_t* src = nullptr;  // first pixel of the whole source image
  int srcWidth = 0;              // row length in pixels
  int srcHeight = 0;
  int regionX = 0, regionY = 0;  // origin inside the source (0 <= x < srcWidth, same for y)
  int regionWidth = 0, regionHeight = 0;  // >= 1; may reach past the source, whose edge then repeats
  uint8_t* out = nullptr;        // first output pixel
  ptrdiff_t outStride = 0;       // bytes from one output row to the next
  int outWidth = 0, outHeight = 0;
  double factorX = 1, factorY = 1;  // output size / region size
  Method method = Method::kNearest;  // after the fall-back for small sources
  // Byte 3 is straight alpha: filter colours weighted by it (see
  // straight_alpha.h). Nearest neighbour and plain copies pick whole pixels
  // and are the same either way.
  bool alphaWeighted = false;
};

// Arguments are assumed checked. Returns QEL_STS_NO_ERR, or QEL_STS_NO_MEM
// before anything is written. Throws nothing.
int Resample(const ResampleJob& job, const Kernels& kernels) noexcept;

}  // namespace qelptv
