/*
 * Computes the expected result of a resize directly in double precision. Reference first lowers
 * the method through EffectiveCode. It then builds one vector of normalised weights per output
 * column and per output row with AxisWeights, which calls Kernel for the shaped filters. It
 * combines the two vectors separably over the clipped source window and rounds each byte once.
 * MakeImage, NoiseImage and SmoothImage build the RGBA pictures fed to both this and the library.
 */
#include "tests/qelptv/reference.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace reftest {
namespace {

// Weight at distance x in source pixels. Nearest and super have no shape here and get 0, since
// AxisWeights handles them itself; x == 0 is taken apart for Lanczos to avoid 0/0.
double Kernel(int code, double x) {
  x = std::fabs(x);
  switch (code) {
    case kLinear:
      return x < 1 ? 1 - x : 0;
    case kCubic:  // Catmull-Rom
      if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
      if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
      return 0;
    case kLanczos: {
      if (x >= 3) return 0;
      if (x == 0) return 1;
      const double a = M_PI * x, b = a / 3;
      return std::sin(a) / a * std::sin(b) / b;
    }
  }
  return 0;
}

// Normalised weights of every source pixel in [lo, hi) for output i; kernel
// taps past the edges count for the edge pixel.
std::vector<double> AxisWeights(int code, double origin, double scale, int lo, int hi, int i) {
  std::vector<double> w(size_t(hi - lo), 0.0);
  // c is the output pixel's centre in source coordinates. With linear, origin 0, scale 2, i 0: c =
  // 1, reach 2, taps j = -1..2 give 0.25, 0.75, 0.75, 0.25 (sum 2). j = -1 folds onto pixel 0, so
  // the weights end as 0.5, 0.375, 0.125.
  const double c = origin + (i + 0.5) * scale;
  if (code == kNearest) {
    // The pixel containing the centre, clamped into the window; with c = 1 that is pixel 1.
    w[size_t(std::clamp(int(std::floor(c)), lo, hi - 1) - lo)] = 1;
    return w;
  }
  // When reducing, the kernel is stretched by scale so it covers every contributing pixel; super
  // reaches half its footprint.
  const double reach = code == kSuper ? scale / 2 : (code == kLinear ? 1 : code == kCubic ? 2 : 3) * std::max(scale, 1.0);
  double sum = 0;
  // One extra step past each end so floor and ceil never drop a nonzero tap.
  for (long j = long(std::floor(c - reach)) - 1; j <= long(std::ceil(c + reach)) + 1; ++j) {
    double v;
    // Super weight is the overlap of footprint [c - scale/2, c + scale/2) with pixel [j, j+1):
    // scale 1.5 centred at 0.75 gives 1 and 0.5.
    if (code == kSuper)
      v = std::max(0.0, std::min(c + scale / 2, j + 1.0) - std::max(c - scale / 2, double(j)));
    else
      v = Kernel(code, (j + 0.5 - c) / std::max(scale, 1.0));
    // Taps past the window's edges add onto the edge pixel.
    w[size_t(std::clamp(j, long(lo), long(hi) - 1) - lo)] += v;
    sum += v;
  }
  // Weights then sum to 1, so a constant image stays constant.
  for (double& v : w) v /= sum;
  return w;
}

}  // namespace

Image MakeImage(int w, int h, uint8_t fill) {
  Image im;
  im.width = w;
  im.height = h;
  im.px.assign(size_t(w) * size_t(h) * 4, fill);
  return im;
}

Image NoiseImage(int w, int h, uint32_t seed) {
  Image im = MakeImage(w, h);
  std::mt19937 rng(seed);
  // The top 8 bits of each draw; a fixed seed repeats the image.
  for (auto& b : im.px) b = uint8_t(rng() >> 24);
  return im;
}

Image SmoothImage(int w, int h) {
  Image im = MakeImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.Pixel(x, y);
      const double u = double(x) / w, v = double(y) / h;
      p[0] = uint8_t(std::lround(255 * u));
      p[1] = uint8_t(std::lround(255 * v));
      p[2] = uint8_t(std::lround(127.5 + 120 * std::sin(6.0 * u + 4.0 * v)));
      // Alpha runs from 200 at the origin down towards 50.
      p[3] = uint8_t(std::lround(200 - 150 * u * v));
    }
  return im;
}

// Each test sees the previous result, so Lanczos on a 3-pixel side ends as linear and on 1 as
// nearest.
int EffectiveCode(int code, int srcWidth, int srcHeight) {
  const int s = std::min(srcWidth, srcHeight);
  if (code == kLanczos && s < 8) code = kCubic;
  if (code == kCubic && s < 4) code = kLinear;
  if (code != kNearest && s < 2) code = kNearest;
  return code;
}

Image Reference(const Image& src, int rx, int ry, int rw, int rh, int outW, int outH, int code) {
  code = EffectiveCode(code, src.width, src.height);
  // The window is clipped to the source, but sx and sy still use the full rw and rh.
  const int xhi = std::min(rx + rw, src.width), yhi = std::min(ry + rh, src.height);
  const double sx = double(rw) / outW, sy = double(rh) / outH;
  std::vector<std::vector<double>> wx(static_cast<size_t>(outW)), wy(static_cast<size_t>(outH));
  for (int i = 0; i < outW; ++i) wx[size_t(i)] = AxisWeights(code, rx, sx, rx, xhi, i);
  for (int i = 0; i < outH; ++i) wy[size_t(i)] = AxisWeights(code, ry, sy, ry, yhi, i);
  Image out = MakeImage(outW, outH);
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x)
      for (int c = 0; c < 4; ++c) {
        double acc = 0;
        for (int j = ry; j < yhi; ++j) {
          const double a = wy[size_t(y)][size_t(j - ry)];
          // Zero-weight rows add nothing; skipping them only saves time.
          if (a == 0) continue;
          double row = 0;
          for (int i = rx; i < xhi; ++i) row += wx[size_t(x)][size_t(i - rx)] * src.Pixel(i, j)[c];
          acc += a * row;
        }
        // Cubic and Lanczos can overshoot 0..255, hence the clamp after rounding.
        out.Pixel(x, y)[c] = uint8_t(std::clamp(std::lround(acc), 0L, 255L));
      }
  return out;
}

}  // namespace reftest
