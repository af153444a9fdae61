#pragma once
// The argument rules of the two resize exports: what is refused, with which
// status, and how the accepted arguments become a resample job.
#include <cstdint>

#include "qelptv/qelptv.h"
#include "qelptv/resample.h"

namespace qelptv {

struct ResizeArgs {
  const void* src;
  int32_t srcWidth, srcHeight;
  int32_t regionX, regionY, regionWidth, regionHeight;
  void* dst;
  int32_t dstWidth, dstHeight;
  const QelRect* dstRect;
  int32_t interpolation;
};

enum class FactorPrecision { kDouble, kSingle };

// QEL_STS_NO_ERR with `job` filled; QEL_STS_NO_OPERATION when the region's
// origin lies outside the source (nothing to write); a negative status for
// arguments that are refused. Refused are: null pointers, sizes below 1, a
// negative region origin, a destination rectangle that does not lie wholly
// inside the destination image, unknown interpolation codes, and
// super-sampling with a factor above 1.
int PrepareJob(const ResizeArgs& args, FactorPrecision precision, ResampleJob* job);

}  // namespace qelptv
