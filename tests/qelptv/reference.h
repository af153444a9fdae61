#pragma once
// A plain double-precision resampler to hold the library against: the same
// methods, kernels and edge rules, computed directly as a weighted sum over
// the source window, rounded once at the end.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reftest {

enum Code { kNearest = 1, kLinear = 2, kCubic = 4, kSuper = 8, kLanczos = 16 };

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // width * height * 4 bytes
  uint8_t* Pixel(int x, int y) { return px.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
  const uint8_t* Pixel(int x, int y) const { return px.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

Image MakeImage(int w, int h, uint8_t fill = 0);
// Every byte independent and uniformly random: the worst case for rounding.
Image NoiseImage(int w, int h, uint32_t seed);
// Slowly varying content (gradients and long waves) on all four channels.
Image SmoothImage(int w, int h);

// The method used for a source of that size (Lanczos needs 8 pixels, cubic
// 4, anything but nearest 2, on both axes).
int EffectiveCode(int code, int srcWidth, int srcHeight);

// Resamples region (rx, ry, rw, rh) of src into an outW x outH image.
Image Reference(const Image& src, int rx, int ry, int rw, int rh, int outW, int outH, int code);

}  // namespace reftest
