#pragma once
// Runs the resampler core with a given set of SIMD loops, so that a test can
// hold every target the processor offers against the reference.
#include <string>
#include <vector>

#include "qelptv/simd_kernels.h"
#include "tests/qelptv/reference.h"

namespace reftest {

struct NamedKernels {
  std::string target;
  qelptv::Kernels kernels;
};

// One entry per SIMD target compiled in and supported here (scalar included).
const std::vector<NamedKernels>& AllTargets();

// Status of the core call; `out` must already have the output size.
// `alphaWeighted`: byte 3 is straight alpha and weights the colours.
int RunCore(const qelptv::Kernels& k, const Image& src, int rx, int ry, int rw, int rh, Image* out,
            int code, bool alphaWeighted = false);

}  // namespace reftest
