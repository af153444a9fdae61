// How fast the codec layer decodes and encodes JPEG, next to the floor that
// libjpeg-turbo's own tools set on the same files in the same run.
//
// Decode: a generated 24-megapixel photo-like picture (6000 x 4000: smooth
// shading, sensor-like noise, fine texture and hard edges), encoded at
// quality 90 with 4:2:0 chroma as cameras write it, decoded at full size and
// at 1/2, 1/4 and 1/8. Encode: a 1920 x 1280 picture at quality 85.
//
// Ours is timed in-process, file read included (DecodeImageFile / EncodeJpeg
// plus the safe file write). The tools are timed as processes: each run's
// wall time minus the same tool's time on a tiny file, which stands for
// start-up, library loading and exit. tjbench (in-process TurboJPEG, BGRX
// output like ours) is listed as a second floor where it applies. Every
// figure is the median of repeated runs; all work is single-threaded and
// pinned to one CPU.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"

extern char** environ;

using namespace codecs;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double g_seconds = 2.0;  // time spent on each measurement

// Median milliseconds of `fn` over repeated runs (at least 5, and at least
// g_seconds in total).
double Median(const std::function<void()>& fn) {
  fn();  // warm caches and page-ins
  std::vector<double> ms;
  const auto start = Clock::now();
  while (ms.size() < 5 || std::chrono::duration<double>(Clock::now() - start).count() < g_seconds) {
    const auto t0 = Clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (ms.size() >= 200) break;
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

bool Run(const std::vector<std::string>& args, const std::string& outFile = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tool's own work on `file`: its run time less its run time on `tiny`.
double ToolMs(std::vector<std::string> args, const std::string& file, const std::string& tiny) {
  args.push_back(file);
  if (!Run(args)) return -1;
  const double full = Median([&] { Run(args); });
  args.back() = tiny;
  const double base = Median([&] { Run(args); });
  return full - base;
}

// tjbench's frame time in ms ("Frame rate: N fps" of the named step).
double TjbenchMs(const std::vector<std::string>& args, const char* step, const std::string& dir) {
  const std::string log = dir + "/tjbench.txt";
  if (!Run(args, log)) return -1;
  std::ifstream in(log);
  std::string line;
  bool inStep = false;
  while (std::getline(in, line)) {
    if (line.rfind(step, 0) == 0) inStep = true;
    const size_t at = line.find("Frame rate:");
    if (inStep && at != std::string::npos) return 1000.0 / std::atof(line.c_str() + at + 11);
  }
  return -1;
}

// Photo-like content: low-frequency shading from a coarse random grid,
// texture in part of the frame, hard-edged shapes, and per-pixel noise.
TBitmap32 MakePhoto(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  const int gw = 24, gh = 16;
  std::vector<float> grid(size_t(gw + 1) * (gh + 1) * 3);
  std::uniform_real_distribution<float> colour(30.f, 225.f);
  for (float& v : grid) v = colour(rng);
  struct Shape {
    int x0, y0, x1, y1;
    bool round;
    uint8_t r, g, b;
  };
  std::vector<Shape> shapes;
  std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), sz(40, 600), c(0, 255);
  for (int i = 0; i < 60; ++i) {
    const int x = px(rng), y = py(rng);
    shapes.push_back({x, y, x + sz(rng), y + sz(rng), (i & 1) != 0, uint8_t(c(rng)), uint8_t(c(rng)), uint8_t(c(rng))});
  }
  TBitmap32 bmp(w, h);
  uint32_t state = seed * 2654435761u + 1;
  auto noise = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return int(state & 15) - 8;
  };
  for (int y = 0; y < h; ++y) {
    const float gy = float(y) * gh / h;
    const int iy = std::min(int(gy), gh - 1);
    const float fy = gy - iy;
    TColor32* row = bmp.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const float gx = float(x) * gw / w;
      const int ix = std::min(int(gx), gw - 1);
      const float fx = gx - ix;
      int rgb[3];
      for (int k = 0; k < 3; ++k) {
        auto at = [&](int a, int b) { return grid[(size_t(b) * (gw + 1) + size_t(a)) * 3 + size_t(k)]; };
        const float v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                        (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
        rgb[k] = int(v);
      }
      if (y > h / 3 || x < w / 3) {  // "foliage", "fabric": fine texture over most of the frame
        const int t = int(((x * 7) ^ (y * 13) ^ ((x + y) >> 3)) & 31) - 16;
        for (int& v : rgb) v += t;
      }
      for (int& v : rgb) v += noise();
      row[x] = Color32(uint8_t(std::clamp(rgb[0], 0, 255)), uint8_t(std::clamp(rgb[1], 0, 255)),
                       uint8_t(std::clamp(rgb[2], 0, 255)));
    }
  }
  for (const Shape& s : shapes)
    for (int y = std::max(0, s.y0); y < std::min(h, s.y1); ++y)
      for (int x = std::max(0, s.x0); x < std::min(w, s.x1); ++x) {
        if (s.round) {
          const double cx = (s.x0 + s.x1) / 2.0, cy = (s.y0 + s.y1) / 2.0, rx = (s.x1 - s.x0) / 2.0,
                       ry = (s.y1 - s.y0) / 2.0;
          if ((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) > 1) continue;
        }
        TColor32& p = bmp.ScanLine(y)[x];
        p = Color32(uint8_t(std::clamp(s.r + noise(), 0, 255)), uint8_t(std::clamp(s.g + noise(), 0, 255)),
                    uint8_t(std::clamp(s.b + noise(), 0, 255)));
      }
  return bmp;
}

void WritePpm(const TBitmap32& b, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  std::vector<char> row(size_t(b.Width()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const TColor32 p = b.ScanLine(y)[x];
      row[size_t(x) * 3] = char(RedComponent(p));
      row[size_t(x) * 3 + 1] = char(GreenComponent(p));
      row[size_t(x) * 3 + 2] = char(BlueComponent(p));
    }
    out.write(row.data(), std::streamsize(row.size()));
  }
}

bool WriteJpeg(const TBitmap32& b, const std::string& path, int quality) {
  EncodeOptions options;
  JpegEncodeOptions& o = options.jpeg;
  o.quality = quality;
  o.subsampling = ChromaSubsampling::S420;
  return SaveImageFile(ImageFormat::Jpeg, b, path, options).Succeeded();
}

std::string Fmt(double ms) {
  char buf[32];
  if (ms < 0) return "n/a";
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  return buf;
}

std::string Ratio(double ours, double floor) {
  char buf[32];
  if (ours < 0 || floor <= 0) return "n/a";
  std::snprintf(buf, sizeof buf, "%+.0f%%", (ours / floor - 1) * 100);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_seconds = std::max(0.2, std::atof(argv[1]));
  // One CPU for us and for the tools we start (they inherit it).
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(sched_getcpu(), &set);
  sched_setaffinity(0, sizeof set, &set);

  const fs::path dir = fs::temp_directory_path() / ("ptv-jpeg-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string big = (dir / "photo24mp.jpg").string(), tinyJpg = (dir / "tiny.jpg").string();
  const std::string hd = (dir / "hd.ppm").string(), tinyPpm = (dir / "tiny.ppm").string();
  std::printf("generating pictures in %s ...\n", dir.c_str());
  {
    const TBitmap32 photo = MakePhoto(6000, 4000, 7);
    if (!WriteJpeg(photo, big, 90)) return 1;
  }
  const TBitmap32 tiny = MakePhoto(16, 16, 3);
  WriteJpeg(tiny, tinyJpg, 90);
  WritePpm(tiny, tinyPpm);
  TBitmap32 hdPic;
  {
    TBitmap32 full;
    DecodeOptions o;
    o.scaleDenominator = 2;  // 3000 x 2000 of the same content
    DecodeImageFile(big, full, o);
    hdPic.SetSize(1920, 1280);
    for (int y = 0; y < 1280; ++y)
      std::copy_n(full.ScanLine(y + 300), 1920, hdPic.ScanLine(y));
  }
  WritePpm(hdPic, hd);
  std::printf("24 MP file: %.1f MB (quality 90, 4:2:0)\n\n", double(fs::file_size(big)) / 1e6);

  std::printf("%-24s %10s %10s %10s %10s %10s\n", "operation", "ours ms", "djpeg ms", "vs djpeg", "tjbench ms",
              "vs tjbench");
  for (int k : {1, 2, 4, 8}) {
    DecodeOptions o;
    o.scaleDenominator = k;
    TBitmap32 out;
    const double ours = Median([&] { DecodeImageFile(big, out, o); });
    const std::string scale = "1/" + std::to_string(k);
    const double djpeg = ToolMs({"djpeg", "-scale", scale, "-outfile", "/dev/null"}, big, tinyJpg);
    const double tj = TjbenchMs({"tjbench", big, "-scale", scale, "-bgrx", "-benchtime", std::to_string(g_seconds),
                                 "-warmup", "0.5", "-nowrite"},
                                "Decompress", dir.string());
    char name[64];
    std::snprintf(name, sizeof name, "decode 24MP at %s", scale.c_str());
    std::printf("%-24s %10s %10s %10s %10s %10s\n", name, Fmt(ours).c_str(), Fmt(djpeg).c_str(),
                Ratio(ours, djpeg).c_str(), Fmt(tj).c_str(), Ratio(ours, tj).c_str());
  }
  {
    EncodeOptions options;
    JpegEncodeOptions& o = options.jpeg;
    o.quality = 85;
    std::vector<uint8_t> bytes;
    const std::string outPath = (dir / "out.jpg").string();
    const double oursMem = Median([&] { EncodeJpeg(hdPic, o, bytes); });
    const double ours = Median([&] { SaveImageFile(ImageFormat::Jpeg, hdPic, outPath, options); });
    const double cjpegOpt = ToolMs({"cjpeg", "-quality", "85", "-optimize", "-outfile", "/dev/null"}, hd, tinyPpm);
    const double cjpeg = ToolMs({"cjpeg", "-quality", "85", "-outfile", "/dev/null"}, hd, tinyPpm);
    o.optimizeCoding = false;
    const double oursPlain = Median([&] { EncodeJpeg(hdPic, o, bytes); });
    const double tj = TjbenchMs({"tjbench", hd, "85", "-subsamp", "420", "-bgrx", "-componly", "-benchtime",
                                 std::to_string(g_seconds), "-warmup", "0.5", "-nowrite"},
                                "Compress", dir.string());
    std::printf("\n%-34s %10s %10s %10s %10s %10s\n", "encode 1920x1280 q85 4:2:0", "ours ms", "cjpeg ms", "vs cjpeg",
                "tjbench ms", "vs tjbench");
    std::printf("%-34s %10s %10s %10s %10s %10s\n", "optimised Huffman, to memory", Fmt(oursMem).c_str(),
                Fmt(cjpegOpt).c_str(), Ratio(oursMem, cjpegOpt).c_str(), "n/a", "n/a");
    std::printf("%-34s %10s %10s %10s %10s %10s\n", "optimised Huffman, safe file save", Fmt(ours).c_str(),
                Fmt(cjpegOpt).c_str(), Ratio(ours, cjpegOpt).c_str(), "n/a", "n/a");
    std::printf("%-34s %10s %10s %10s %10s %10s\n", "standard Huffman, to memory", Fmt(oursPlain).c_str(),
                Fmt(cjpeg).c_str(), Ratio(oursPlain, cjpeg).c_str(), Fmt(tj).c_str(), Ratio(oursPlain, tj).c_str());
  }
  fs::remove_all(dir);
  return 0;
}
