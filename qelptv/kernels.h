#pragma once
// The interpolation methods: their filter kernels, and the fall-back to a
// smaller method when the source image is too small for the kernel.
//
// Kernels are functions of the distance in (widened) source pixels between a
// sample's centre and the output pixel's centre. On reduction the resampler
// stretches them by the reduction factor, so every source pixel contributes
// (antialiasing); on enlargement they are used as they are.
#include <cmath>

namespace qelptv {

enum class Method { kNearest, kLinear, kCubic, kSuper, kLanczos };

// Maps an interpolation code (1, 2, 4, 8, 16) to a method; false for any other.
inline bool MethodFromCode(int code, Method* out) {
  switch (code) {
    case 1: *out = Method::kNearest; return true;
    case 2: *out = Method::kLinear; return true;
    case 4: *out = Method::kCubic; return true;
    case 8: *out = Method::kSuper; return true;
    case 16: *out = Method::kLanczos; return true;
    default: return false;
  }
}

// The method actually used for a source image of width x height: Lanczos
// needs 8 pixels on both axes, else cubic; cubic needs 4, else linear; any
// method needs 2, else nearest neighbour.
inline Method FallbackMethod(Method m, int width, int height) {
  const int shortest = width < height ? width : height;
  if (m == Method::kLanczos && shortest < 8) m = Method::kCubic;
  if (m == Method::kCubic && shortest < 4) m = Method::kLinear;
  if (m != Method::kNearest && shortest < 2) m = Method::kNearest;
  return m;
}

// Half-width of the kernel, in source pixels before widening.
inline double KernelSupport(Method m) {
  switch (m) {
    case Method::kLinear: return 1.0;
    case Method::kCubic: return 2.0;
    case Method::kLanczos: return 3.0;
    case Method::kSuper: return 0.5;
    case Method::kNearest: return 0.5;
  }
  return 0.0;
}

inline double LinearKernel(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

// Keys' cubic convolution with a = -0.5 (Catmull-Rom): interpolating, no
// blur on enlargement, a mild overshoot at edges.
inline double CubicKernel(double x) {
  constexpr double a = -0.5;
  x = std::fabs(x);
  if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
  return 0.0;
}

inline double Sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = M_PI * x;
  return std::sin(px) / px;
}

inline double LanczosKernel(double x) {
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return Sinc(x) * Sinc(x / 3.0);
}

// Kernel value for the smooth methods (linear, cubic, Lanczos). Area averaging
// and nearest neighbour are computed from coverage and position instead.
inline double KernelValue(Method m, double x) {
  switch (m) {
    case Method::kLinear: return LinearKernel(x);
    case Method::kCubic: return CubicKernel(x);
    case Method::kLanczos: return LanczosKernel(x);
    default: return 0.0;
  }
}

}  // namespace qelptv
