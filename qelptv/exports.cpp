// The library's exported functions and its version record.
#include <cstdlib>
#include <memory>
#include <new>

#include "qelptv/compose.h"
#include "qelptv/qelptv.h"
#include "qelptv/request.h"
#include "qelptv/resample.h"
#include "qelptv/simd_kernels.h"

// The functions get C linkage and default visibility, so the shared object exports them under
// their plain names.
#define QELPTV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Static storage, so LibVersion can return its address.
const QelLibVersionRecord LibVersionRecord = {
    0, 0, 1, "QEL pictavo", "0.0.1", "0.0", "__DATE__", "__STDCALL",
};

// The loops for this processor, chosen once when the library is loaded,
// before any export can be called; read-only afterwards.
qelptv::Kernels g_kernels;

// Runs when the library is loaded, before any export can be called.
__attribute__((constructor)) void ChooseKernels() { g_kernels = qelptv::ResolveKernels(); }

// temp is allocated with malloc, so it must be released with free.
struct FreeDeleter {
  void operator()(uint8_t* p) const noexcept { std::free(p); }
};

}  // namespace

QELPTV_EXPORT int32_t ResizeBitmap32(const void* src, int32_t srcWidth, int32_t srcHeight,
                                     int32_t regionX, int32_t regionY, int32_t regionWidth,
                                     int32_t regionHeight, void* dst, int32_t dstWidth,
                                     int32_t dstHeight, const QelRect* dstRect,
                                     int32_t interpolation) {
  const qelptv::ResizeArgs args{src,    srcWidth,  srcHeight, regionX, regionY,  regionWidth,
                                regionHeight, dst, dstWidth, dstHeight, dstRect, interpolation};
  qelptv::ResampleJob job;
  // PrepareJob validates the arguments and fills the job. Any status other than QEL_STS_NO_ERR
  // skips resampling.
  int status = qelptv::PrepareJob(args, qelptv::FactorPrecision::kDouble, &job);
  if (status == QEL_STS_NO_ERR) status = qelptv::Resample(job, g_kernels);
  // Non-negative statuses, including the nothing-written warning, collapse to 1, and errors to 0.
  return status >= 0 ? 1 : 0;
}

QELPTV_EXPORT int32_t ResizeBitmap32Ex(const void* src, int32_t srcWidth, int32_t srcHeight,
                                       int32_t regionX, int32_t regionY, int32_t regionWidth,
                                       int32_t regionHeight, void* dst, int32_t dstWidth,
                                       int32_t dstHeight, const QelRect* dstRect,
                                       int32_t interpolation, int32_t flags) {
  // A flag this library does not know may change what the caller expects
  // of the output: better refused than ignored.
  if ((flags & ~int32_t{QEL_RESIZE_ALPHA_WEIGHTED}) != 0) return 0;
  const qelptv::ResizeArgs args{src,    srcWidth,  srcHeight, regionX, regionY,  regionWidth,
                                regionHeight, dst, dstWidth, dstHeight, dstRect, interpolation};
  qelptv::ResampleJob job;
  int status = qelptv::PrepareJob(args, qelptv::FactorPrecision::kDouble, &job);
  // The flag is set after PrepareJob, and only Resample reads it.
  job.alphaWeighted = (flags & QEL_RESIZE_ALPHA_WEIGHTED) != 0;
  if (status == QEL_STS_NO_ERR) status = qelptv::Resample(job, g_kernels);
  return status >= 0 ? 1 : 0;
}

QELPTV_EXPORT int32_t ResizeBitmap32WithMasterAlpha(
    const void* src, int32_t srcWidth, int32_t srcHeight, int32_t regionX, int32_t regionY,
    int32_t regionWidth, int32_t regionHeight, int32_t srcAlpha, void* dst, int32_t dstWidth,
    int32_t dstHeight, const QelRect* dstRect, int32_t dstAlpha, int32_t interpolation,
    int32_t compositionOperator) {
  const qelptv::ResizeArgs args{src,    srcWidth,  srcHeight, regionX, regionY,  regionWidth,
                                regionHeight, dst, dstWidth, dstHeight, dstRect, interpolation};
  qelptv::ResampleJob job;
  // Unlike the other two exports, this one asks for single-precision factors.
  int status = qelptv::PrepareJob(args, qelptv::FactorPrecision::kSingle, &job);
  // A preparation error is reported before an invalid operator.
  if (status < 0) return status;
  if (!qelptv::ValidCompositionOperator(compositionOperator)) return QEL_STS_BAD_ARG;
  // Nothing was resampled, so there is nothing to compose.
  if (status != QEL_STS_NO_ERR) return status;

  // temp holds only the output area, in rows packed without gaps.
  const size_t bytes = size_t(job.outWidth) * size_t(job.outHeight) * 4;
  std::unique_ptr<uint8_t, FreeDeleter> temp(static_cast<uint8_t*>(std::malloc(bytes)));
  if (!temp) return QEL_STS_NO_MEM;

  // The destination area is kept so that the resampler can write into temp instead.
  uint8_t* const area = job.out;
  const ptrdiff_t areaStride = job.outStride;
  job.out = temp.get();
  job.outStride = ptrdiff_t(job.outWidth) * 4;
  status = qelptv::Resample(job, g_kernels);
  // On failure only temp was written, so the destination is unchanged.
  if (status < 0) return status;

  // Only the low byte counts: 300 becomes 44.
  const auto alphaA = uint8_t(srcAlpha & 0xFF);
  const auto alphaB = uint8_t(dstAlpha & 0xFF);
  // For operators 6 to 11, the resampled image is premultiplied by alphaA before composing.
  if (compositionOperator >= QEL_COMP_PREMUL_OFFSET)
    qelptv::PremultiplyConstant(temp.get(), job.outStride, job.outWidth, job.outHeight, alphaA);
  // The destination area is B. It is read in place with its own stride and overwritten with the
  // result.
  qelptv::ComposeConstant(temp.get(), job.outStride, alphaA, area, areaStride, alphaB,
                          job.outWidth, job.outHeight, compositionOperator);
  return QEL_STS_NO_ERR;
}

// Returns the static record, valid while the library is loaded.
QELPTV_EXPORT const QelLibVersionRecord* LibVersion(void) { return &LibVersionRecord; }
