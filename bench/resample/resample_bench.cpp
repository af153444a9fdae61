// Times ResizeBitmap32 of libqelptv.so on a raw RGBA picture.
//
//   resample_bench generate <width> <height> <file.raw> [opaque]
//       writes the benchmark picture: smooth gradients, edges and fine noise;
//       alpha varies over squares, or is 255 throughout with "opaque"
//   resample_bench run <file.raw> <width> <height> <outWidth> <outHeight> <code> [seconds] [flags]
//       prints "seconds=<best time per call> mpps=<source megapixels per second> runs=<n>";
//       with flags, times ResizeBitmap32Ex with those flags instead
//       (1: alpha-weighted, as the program calls it)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qelptv/qelptv.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: resample_bench generate W H file.raw [opaque]\n"
               "       resample_bench run file.raw W H outW outH code [seconds] [flags]\n");
  return 2;
}

std::vector<uint8_t> Generate(int w, int h, bool opaque) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 28) - 8;
      const double u = double(x) / w, v = double(y) / h;
      const int edge = ((x / 97 + y / 61) & 1) ? 60 : 0;
      p[0] = uint8_t(std::clamp(int(255 * u) + noise, 0, 255));
      p[1] = uint8_t(std::clamp(int(128 + 100 * std::sin(20 * u + 13 * v)) + noise, 0, 255));
      p[2] = uint8_t(std::clamp(int(255 * v) - edge + noise, 0, 255));
      p[3] = opaque ? 255 : uint8_t(std::clamp(255 - edge, 0, 255));
    }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "generate" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "opaque"))) {
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w < 1 || h < 1) return Usage();
    const std::vector<uint8_t> px = Generate(w, h, argc == 6);
    FILE* f = std::fopen(argv[4], "wb");
    if (!f || std::fwrite(px.data(), 1, px.size(), f) != px.size() || std::fclose(f) != 0) {
      std::perror(argv[4]);
      return 1;
    }
    return 0;
  }
  if (mode != "run" || argc < 8) return Usage();
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  const int ow = std::atoi(argv[5]), oh = std::atoi(argv[6]), code = std::atoi(argv[7]);
  const double budget = argc > 8 ? std::atof(argv[8]) : 1.0;
  const bool withFlags = argc > 9;
  const int flags = withFlags ? std::atoi(argv[9]) : 0;
  std::vector<uint8_t> src(size_t(w) * size_t(h) * 4);
  FILE* f = std::fopen(argv[2], "rb");
  if (!f || std::fread(src.data(), 1, src.size(), f) != src.size()) {
    std::fprintf(stderr, "cannot read %s as %dx%d RGBA\n", argv[2], w, h);
    return 1;
  }
  std::fclose(f);
  std::vector<uint8_t> dst(size_t(ow) * size_t(oh) * 4, 0);

  auto resize = [&] {
    return withFlags ? ResizeBitmap32Ex(src.data(), w, h, 0, 0, w, h, dst.data(), ow, oh, nullptr, code, flags)
                     : ResizeBitmap32(src.data(), w, h, 0, 0, w, h, dst.data(), ow, oh, nullptr, code);
  };
  // One untimed call touches every page of the output.
  if (resize() != 1) {
    std::printf("refused\n");
    return 0;
  }
  std::vector<double> times;
  double total = 0;
  while (times.size() < 3 || (total < budget && times.size() < 200)) {
    const auto t0 = std::chrono::steady_clock::now();
    resize();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    times.push_back(s);
    total += s;
  }
  std::sort(times.begin(), times.end());
  const double best = times.front();
  std::printf("seconds=%.6f mpps=%.1f runs=%zu\n", best, double(w) * h / 1e6 / best, times.size());
  return 0;
}
