/*
 * Builds, once, the list of kernel sets that the resampler tests run against, and runs the
 * resampler core directly with one of them. AllTargets forces each compiled-in target that this
 * processor supports through Highway, resolves its kernels, and adds copies capped at narrower
 * vector widths; afterwards it restores normal dispatch. RunCore prepares a job from plain
 * arguments with double-precision factors, sets the alpha weighting, and resamples with the given
 * kernels.
 */
#include "tests/qelptv/core_runner.h"

#include "hwy/targets.h"
#include "qelptv/request.h"
#include "qelptv/resample.h"

namespace reftest {

const std::vector<NamedKernels>& AllTargets() {
  // The function-local static is filled once on the first call, and every later call returns the
  // same list.
  static const std::vector<NamedKernels> all = [] {
    std::vector<NamedKernels> r;
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) {
      hwy::SetSupportedTargetsForTest(t);
      // ResolveKernels picks its loops for whichever target was just forced.
      const qelptv::Kernels k = qelptv::ResolveKernels();
      r.push_back({hwy::TargetName(t), k});
      // The same target held to narrower horizontal loops, so that every
      // width runs, whichever the resampler would pick for a case.
      for (int bytes = 16; bytes < k.maxVectorBytes; bytes *= 2) {
        qelptv::Kernels narrow = k;
        narrow.maxVectorBytes = bytes;
        r.push_back({std::string(hwy::TargetName(t)) + "_" + std::to_string(bytes) + "bytes", narrow});
      }
    }
    // Lifts the forced target and re-chooses dispatch from what the processor really supports;
    // without this, code running after the list is built would stay pinned to the last target
    // forced in the loop.
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    return r;
  }();
  return all;
}

int RunCore(const qelptv::Kernels& k, const Image& src, int rx, int ry, int rw, int rh, Image* out,
            int code, bool alphaWeighted) {
  const qelptv::ResizeArgs args{src.px.data(), src.width, src.height, rx,     ry,      rw, rh,
                                out->px.data(), out->width, out->height, nullptr, code};
  qelptv::ResampleJob job;
  const int status = qelptv::PrepareJob(args, qelptv::FactorPrecision::kDouble, &job);
  if (status != 0) return status;
  // Set after PrepareJob, because ResizeArgs carries no alpha flag.
  job.alphaWeighted = alphaWeighted;
  return qelptv::Resample(job, k);
}

}  // namespace reftest
