// A whole batch, end to end: the batch worker against its peers on the same
// photographs in the same run.
//
// The job: "fit in 1920 x 1200, best filter, JPEG quality 85, copy EXIF"
// over a folder of 12 to 24 megapixel JPEG photographs (generated when none
// are given: smooth shading, sensor-like noise, fine texture and hard edges,
// with camera EXIF, written at quality 92 with 4:2:0 chroma as cameras
// write them). The same job runs single-threaded through:
//   pictavo        our batch worker, in-process (TPicResizer)
//   vipsthumbnail  VIPS_CONCURRENCY=1, one process for all files
//   pillow         Image.draft + thumbnail(LANCZOS), one python3 process
//   gm mogrify     GraphicsMagick, -limit threads 1
//   im mogrify     ImageMagick, -limit thread 1
// Every run is pinned to one CPU (the peers inherit the pinning, so no tool
// can use a second core). Times are the best of --runs runs of the whole
// batch, wall clock, start-up of the peer processes included (tens of
// milliseconds, small against a batch of big photographs).
//
// Quality: every output is decoded and compared with two references made
// in double precision from the full-size decode of its source, at the
// output's own size: a Lanczos (3 lobes) resampling and an exact area
// average. PSNR over R, G and B, averaged over the photographs. The outputs
// are JPEG files of quality 85, so the figures include each tool's JPEG
// encoding as well as its resampling.
//
// Multi-core mode (--multi): the same job with every core, each tool as a
// process of its own under /usr/bin/time (wall clock; the peak memory is
// what all of a row's processes held at once, sampled from /proc):
//   pictavo 1 / N       the batch worker with 1 thread and with N
//   floor 1 / N         libjpeg-turbo alone: the decode at the smallest DCT
//                       scale that covers the output and the encode of that
//                       decode (no resampling, no fsync), on one core and as
//                       N processes on disjoint parts of the list
//   vipsthumbnail       VIPS_CONCURRENCY=1, and with its default
//   xargs -P N          N single-threaded vipsthumbnail processes
//   pillow pool         a process pool of N
//   xargs -P N gm       N single-threaded GraphicsMagick processes
// then the goals as ratios: N threads against one, against the floor as N
// processes and the fastest peer as N processes, and the program's peak
// above its start against the budget its log states. N is --cores
// (default: the machine's). More photographs than 17 repeat the first 17
// under new names (hard links), so a run of 1,000 costs no more disk than
// 17. bench/batch/bench-all runs every set in one go.
//
//   batch_bench [--photos DIR] [--count N] [--runs N] [--work DIR] [--bin DIR]
//               [--no-peers] [--no-quality] [--multi] [--cores N] [--no-single]
//               [--screen-sizes] [--raw DIR] [--make-raw DIR] [--jp2 DIR] [--estimates DIR]
// --raw DIR: the multi-core mode over the camera RAW files in DIR (an empty
// DIR gets 16 plain 24-megapixel DNGs); --estimates DIR: each picture's
// estimate against its peak (estimates.h).
// --screen-sizes generates the photographs at screen sizes (2560 x 1600 to
// 5120 x 2880, some upright) instead of the 12 to 24 megapixel camera sizes.
// --jp2 DIR runs the multi-core mode over a folder of JPEG 2000 files
// (their floor: OpenJPEG alone).
#include "ImageLoader/codecs/Codec.h"
#include "bench/batch/estimates.h"
#include "bench/batch/raw_photos.h"
#include "ImageLoader/codecs/jpeg/JpegScale.h"
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/DecodePlan.h"
#include "engine/worker/MemoryRules.h"
#include "engine/worker/PicResizer.h"
#include "ipp/resize/ipp_resize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  QString photos;
  int count = 6;
  int runs = 2;
  QString work = QStringLiteral("bench/out/batch");
  QString bin;
  bool peers = true;
  bool quality = true;
  bool multi = false;
  bool single = true;
  bool screenSizes = false;
  int cores = 0;
  QString raw;  // a folder of camera RAW files: the multi-core mode over them
  QString jp2;  // a folder of JPEG 2000 files: the same
  QString estimates;  // a folder of pictures of any format: estimates against peaks
};

// Photographs of the sizes a phone and a camera of today write, as in the
// measurements that asked for the multi-core mode.
bool gScreenSizes = false;
constexpr int kDistinctPhotos = 17;

constexpr int kBoxW = 1920, kBoxH = 1200, kQuality = 85;

// ---------------------------------------------------------------------------
// Photographs
// ---------------------------------------------------------------------------

struct Rgb {
  double r, g, b;
};

// Photo-like content, deterministic per seed.
TBitmap32 MakePhoto(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  // Low-frequency shading: a few broad waves per channel.
  struct Wave {
    double fx, fy, phase, amp;
  };
  std::vector<Wave> waves[3];
  for (auto& ws : waves)
    for (int i = 0; i < 4; ++i)
      ws.push_back({u(rng) * 4 / w, u(rng) * 4 / h, u(rng) * 6.3, 20 + 30 * u(rng)});
  // Hard-edged shapes: rectangles and discs in flat colours.
  struct Shape {
    bool disc;
    double x0, y0, x1, y1;
    Rgb c;
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < 24; ++i) {
    const double cx = u(rng) * w, cy = u(rng) * h, rx = (0.02 + 0.1 * u(rng)) * w, ry = (0.02 + 0.1 * u(rng)) * h;
    shapes.push_back({i % 2 == 0, cx - rx, cy - ry, cx + rx, cy + ry, {255 * u(rng), 255 * u(rng), 255 * u(rng)}});
  }
  std::normal_distribution<double> noise(0, 3.0);
  TBitmap32 b(w, h);
  std::vector<double> rowWave(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      double c[3];
      for (int k = 0; k < 3; ++k) {
        double v = 110 + 15 * k;
        for (const Wave& wv : waves[k]) v += wv.amp * std::sin(wv.fx * x * 6.283 + wv.fy * y * 6.283 + wv.phase);
        c[k] = v;
      }
      // Fine texture ("foliage", "fabric") over the lower two thirds: detail
      // from a few pixels per cycle down to the sensor's own limit.
      if (y > h / 3) {
        const double t = 18 * std::sin(x * 0.9 + 0.3 * std::sin(y * 0.05)) * std::sin(y * 0.7) +
                         10 * std::sin((x + y) * 2.1) + 8 * std::sin(x * 0.21 + y * 0.17);
        for (double& v : c) v += t;
      }
      for (const Shape& s : shapes) {
        bool in;
        if (s.disc) {
          const double dx = (x - (s.x0 + s.x1) / 2) / ((s.x1 - s.x0) / 2);
          const double dy = (y - (s.y0 + s.y1) / 2) / ((s.y1 - s.y0) / 2);
          in = dx * dx + dy * dy <= 1;
        } else {
          in = x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
        }
        if (in) c[0] = s.c.r, c[1] = s.c.g, c[2] = s.c.b;
      }
      uint8_t o[3];
      for (int k = 0; k < 3; ++k) o[k] = uint8_t(std::clamp(std::lround(c[k] + noise(rng)), 0L, 255L));
      row[x] = Color32(o[0], o[1], o[2]);
    }
  }
  return b;
}

TExifItem Ascii(uint16_t tag, const QByteArray& text, TExifIfd ifd = TExifIfd::Ifd0) {
  TExifItem i;
  i.Tag = tag;
  i.Type = ttAscii;
  i.Value = text + '\0';
  i.Count = uint32_t(i.Value.size());
  i.Ifd = ifd;
  return i;
}

TExifItem Number(uint16_t tag, uint16_t type, std::vector<uint32_t> v, TExifIfd ifd) {
  TExifItem i;
  i.Tag = tag;
  i.Type = type;
  i.Ifd = ifd;
  if (type == ttShort) {
    i.Count = uint32_t(v.size());
    for (uint32_t x : v) {
      const uint16_t s = uint16_t(x);
      i.Value.append(reinterpret_cast<const char*>(&s), 2);
    }
  } else {
    i.Count = uint32_t(type == ttRational ? v.size() / 2 : v.size());
    for (uint32_t x : v) i.Value.append(reinterpret_cast<const char*>(&x), 4);
  }
  return i;
}

QStringList GeneratePhotos(const QString& folder, int count) {
  const int cameraSizes[][2] = {{4000, 3000}, {6000, 4000}, {4608, 3456}, {4000, 6000}, {5472, 3648}, {5184, 3456}};
  const int screenSizes[][2] = {{2560, 1600}, {5120, 2880}, {2560, 1600}, {1600, 2560}, {5120, 2880}, {2880, 5120}};
  const auto& sizes = gScreenSizes ? screenSizes : cameraSizes;
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 0; i < count; ++i) {
    const int w = sizes[i % 6][0], h = sizes[i % 6][1];
    const QString path = QStringLiteral("%1/photo_%2_%3x%4.jpg").arg(folder).arg(i + 1, 4, 10, QChar(u'0')).arg(w).arg(h);
    files << path;
    if (QFileInfo::exists(path)) continue;
    if (i >= kDistinctPhotos) {
      // The same photograph again under a name of its own.
      if (::link(QFile::encodeName(files.at(i % kDistinctPhotos)).constData(), QFile::encodeName(path).constData()) == 0)
        continue;
    }
    std::fprintf(stderr, "generating %s\n", qPrintable(QFileInfo(path).fileName()));
    const TBitmap32 photo = MakePhoto(w, h, uint32_t(1000 + i));
    TExifItems exif;
    exif << Ascii(0x010F, "Pictavo Bench") << Ascii(0x0110, "PB-24") << Number(0x0112, ttShort, {1}, TExifIfd::Ifd0)
         << Ascii(0x0132, "2024:05:06 07:08:09") << Number(0x829A, ttRational, {1, 250}, TExifIfd::Exif)
         << Number(0x829D, ttRational, {56, 10}, TExifIfd::Exif) << Number(0x8827, ttShort, {200}, TExifIfd::Exif)
         << Ascii(0x9003, "2024:05:06 07:08:09", TExifIfd::Exif);
    const QByteArray app1 = BuildExifApp1Payload(exif);
    codecs::EncodeOptions options;
    codecs::JpegEncodeOptions& o = options.jpeg;
    o.quality = 92;
    o.subsampling = codecs::ChromaSubsampling::S420;
    o.markers.push_back({0xE1, std::vector<uint8_t>(app1.begin(), app1.end())});
    if (!codecs::SaveImageFile(codecs::ImageFormat::Jpeg, photo, QFile::encodeName(path).toStdString(), options)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      std::exit(1);
    }
  }
  return files;
}

// ---------------------------------------------------------------------------
// The tools
// ---------------------------------------------------------------------------

class QuietHost : public TPicResizerHost {
 public:
  void Progress(TPicResizer&, int, const QString&, int) override {}
  bool CheckOverwrite(TPicResizer& s, QString& output) override { return s.DoOverwriteCheck(output); }
  int AskOverwrite(const QString&, const QString&) override { return 101; }
  void Finished(TPicResizer&) override {}
};

struct Tool {
  QString name;
  // Runs the whole batch into `out`; false when the tool is missing or failed.
  std::function<bool(const QStringList& files, const QString& out)> run;
};

// This process's resident memory now, in KB (0 when unknown).
long ResidentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

}  // namespace

// The job every row does: fit in the box, best filter, quality, copy EXIF.
TBatchSettings BenchSettings() {
  TBatchSettings s;
  s.FilenameMask = QStringLiteral("%f.%ext");
  s.ResUnit = ruPixels;
  s.NewWidth = kBoxW;
  s.NewHeight = kBoxH;
  s.KeepAspectRatio = true;
  s.Filtering = fqBest;
  s.OutputFormat = ofAsOriginal;
  s.Quality = kQuality;
  s.CopyExif = true;
  return s;
}

namespace {

bool RunPictavo(const QStringList& files, const QString& out, int threads = 1) {
  TBatchSettings s = BenchSettings();
  s.FileList = files;
  s.Destination = out;
  s.Threads = threads;
  QuietHost host;
  TPicResizer w(host);
  w.SetSettings(s);
  // What the process holds before the batch (code, libraries, the file
  // list), so that the table can tell the batch's own share of the peak.
  QFile start(out + QStringLiteral(".start"));
  if (start.open(QIODevice::WriteOnly)) start.write(QByteArray::number(ResidentKb()));
  start.close();
  // The budget the batch's log states, by the same rule at the same moment.
  QFile budget(out + QStringLiteral(".budget"));
  if (budget.open(QIODevice::WriteOnly))
    budget.write(QByteArray::number(ChooseMemoryBudget(plat::ReadMemoryRoom(), 0).Bytes >> 20));
  budget.close();
  if (!w.Start()) return false;
  w.WaitFor();
  return w.ProcessedCount() == files.size();
}

bool RunProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                const QString& folder = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (!folder.isEmpty()) p.setWorkingDirectory(folder);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(-1)) return false;
  p.waitForFinished(-1);
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QProcessEnvironment OneThreadEnv() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
  env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
  env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
  return env;
}

const char kPillowScript[] = R"(
import os, sys
from PIL import Image
out = sys.argv[1]
for p in sys.argv[2:]:
    im = Image.open(p)
    exif = im.info.get('exif')
    im.draft('RGB', (1920, 1200))
    im.thumbnail((1920, 1200), Image.LANCZOS)
    target = os.path.join(out, os.path.basename(p))
    if exif:
        im.save(target, quality=85, exif=exif)
    else:
        im.save(target, quality=85)
)";

bool RunFloor(const QStringList& files, const QString& out);
bool RunRawFloor(const QStringList& files, const QString& out);
bool RunJpeg2000Floor(const QStringList& files, const QString& out);

std::vector<Tool> Tools(bool peers) {
  std::vector<Tool> t;
  t.push_back({QStringLiteral("pictavo"), [](const QStringList& files, const QString& out) {
                 return RunPictavo(files, out, 1);
               }});
  t.push_back({QStringLiteral("floor"), &RunFloor});
  if (!peers) return t;
  t.push_back({QStringLiteral("vipsthumbnail"), [](const QStringList& files, const QString& out) {
                 QStringList args{QStringLiteral("--size"), QStringLiteral("%1x%2").arg(kBoxW).arg(kBoxH),
                                  QStringLiteral("-o"), out + QStringLiteral("/%s.jpg[Q=85]")};
                 return RunProcess(QStringLiteral("vipsthumbnail"), args + files, OneThreadEnv());
               }});
  t.push_back({QStringLiteral("pillow"), [](const QStringList& files, const QString& out) {
                 QStringList args{QStringLiteral("-c"), QString::fromUtf8(kPillowScript), out};
                 return RunProcess(QStringLiteral("/usr/bin/python3"), args + files, OneThreadEnv());
               }});
  t.push_back({QStringLiteral("gm mogrify"), [](const QStringList& files, const QString& out) {
                 QStringList args{QStringLiteral("mogrify"), QStringLiteral("-limit"), QStringLiteral("threads"),
                                  QStringLiteral("1"), QStringLiteral("-output-directory"), out,
                                  QStringLiteral("-resize"), QStringLiteral("%1x%2").arg(kBoxW).arg(kBoxH),
                                  QStringLiteral("-quality"), QString::number(kQuality)};
                 // gm puts the output directory in front of the name as given:
                 // names relative to their folder.
                 QStringList names;
                 for (const QString& f : files) names << QFileInfo(f).fileName();
                 return RunProcess(QStringLiteral("gm"), args + names, OneThreadEnv(), QFileInfo(files.front()).path());
               }});
  t.push_back({QStringLiteral("im mogrify"), [](const QStringList& files, const QString& out) {
                 QStringList args{QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1"),
                                  QStringLiteral("-path"), out, QStringLiteral("-resize"),
                                  QStringLiteral("%1x%2").arg(kBoxW).arg(kBoxH), QStringLiteral("-quality"),
                                  QString::number(kQuality)};
                 return RunProcess(QStringLiteral("mogrify"), args + files, OneThreadEnv());
               }});
  return t;
}

// ---------------------------------------------------------------------------
// Quality
// ---------------------------------------------------------------------------

// One pass of a separable resampling of `channels` interleaved doubles:
// weights[i] lists (source index, weight) for output index i.
using Taps = std::vector<std::vector<std::pair<int, double>>>;

Taps LanczosTaps(int in, int out) {
  const double scale = double(out) / in;  // < 1: reduction
  const double stretch = std::min(scale, 1.0);
  const double support = 3.0 / stretch;
  auto lanczos = [](double t) {
    t = std::fabs(t);
    if (t < 1e-12) return 1.0;
    if (t >= 3) return 0.0;
    const double pt = M_PI * t;
    return 3 * std::sin(pt) * std::sin(pt / 3) / (pt * pt);
  };
  Taps taps(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    const double center = (i + 0.5) / scale - 0.5;
    const int lo = int(std::floor(center - support)), hi = int(std::ceil(center + support));
    double sum = 0;
    std::map<int, double> w;
    for (int j = lo; j <= hi; ++j) {
      const double v = lanczos((j - center) * stretch);
      if (v == 0) continue;
      w[std::clamp(j, 0, in - 1)] += v;
      sum += v;
    }
    for (auto& [j, v] : w) taps[size_t(i)].push_back({j, v / sum});
  }
  return taps;
}

Taps AreaTaps(int in, int out) {
  const double step = double(in) / out;  // source pixels per output pixel
  Taps taps(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    const double a = i * step, b = (i + 1) * step;
    for (int j = int(std::floor(a)); j < int(std::ceil(b)) && j < in; ++j) {
      const double cover = std::min(b, double(j + 1)) - std::max(a, double(j));
      if (cover > 0) taps[size_t(i)].push_back({j, cover / step});
    }
  }
  return taps;
}

// The reference picture (R, G, B doubles, row-major) of `src` at w x h.
std::vector<double> Reference(const TBitmap32& src, int w, int h, bool lanczos) {
  const int W = src.Width(), H = src.Height();
  const Taps tx = lanczos ? LanczosTaps(W, w) : AreaTaps(W, w);
  const Taps ty = lanczos ? LanczosTaps(H, h) : AreaTaps(H, h);
  std::vector<double> mid(size_t(w) * H * 3);
  auto horizontal = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const TColor32* row = src.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        double r = 0, g = 0, b = 0;
        for (auto [j, wt] : tx[size_t(x)]) {
          const TColor32 c = row[j];
          r += wt * RedComponent(c);
          g += wt * GreenComponent(c);
          b += wt * BlueComponent(c);
        }
        double* m = &mid[(size_t(y) * w + x) * 3];
        m[0] = r, m[1] = g, m[2] = b;
      }
    }
  };
  std::vector<double> out(size_t(w) * h * 3);
  auto vertical = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < w; ++x) {
        double acc[3] = {0, 0, 0};
        for (auto [j, wt] : ty[size_t(y)]) {
          const double* m = &mid[(size_t(j) * w + x) * 3];
          for (int k = 0; k < 3; ++k) acc[k] += wt * m[k];
        }
        for (int k = 0; k < 3; ++k) out[(size_t(y) * w + x) * 3 + k] = acc[k];
      }
  };
  auto parallel = [](int n, const std::function<void(int, int)>& fn) {
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(fn, n * t / threads, n * (t + 1) / threads);
    for (auto& th : pool) th.join();
  };
  parallel(H, horizontal);
  parallel(h, vertical);
  return out;
}

double Psnr(const TBitmap32& got, const std::vector<double>& ref) {
  double se = 0;
  const size_t n = got.PixelCount();
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = got.Bits()[i];
    const double d[3] = {RedComponent(c) - std::clamp(ref[i * 3], 0.0, 255.0),
                         GreenComponent(c) - std::clamp(ref[i * 3 + 1], 0.0, 255.0),
                         BlueComponent(c) - std::clamp(ref[i * 3 + 2], 0.0, 255.0)};
    se += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  }
  const double mse = se / double(n * 3);
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

bool HasExif(const QString& jpeg) {
  QFile f(jpeg);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(1 << 16).contains(QByteArray("Exif\0\0", 6));
}

void PinToOneCpu(bool pin) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pin) {
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &set);
  } else {
    for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
  }
  sched_setaffinity(0, sizeof set, &set);
}

// ---------------------------------------------------------------------------
// The floor, and the multi-core mode
// ---------------------------------------------------------------------------

// The output size of "fit in the box, keep the aspect ratio, never enlarge".
std::pair<int, int> FitInBox(int w, int h) {
  const double k = std::min({1.0, double(kBoxW) / w, double(kBoxH) / h});
  return {std::max(1, int(std::lround(w * k))), std::max(1, int(std::lround(h * k)))};
}

// libjpeg-turbo alone: decode at the smallest DCT scale that covers the
// output, encode that at quality 85 with the source's EXIF, write it.
bool RunFloor(const QStringList& files, const QString& out) {
  TBitmap32 picture;
  std::vector<uint8_t> bytes, encoded;
  for (const QString& f : files) {
    QFile in(f);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = in.readAll();
    codecs::ImageInfo info;
    codecs::ReadImageInfo(codecs::MemorySource(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())),
                          info);
    const auto [ow, oh] = FitInBox(info.width, info.height);
    codecs::DecodeOptions d;
    d.scaleDenominator = codecs::JpegReducedScale(info.width, info.height, ow, oh);
    if (!codecs::DecodeImage(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), picture, d))
      return false;
    codecs::JpegEncodeOptions o;
    o.quality = kQuality;
    // The EXIF segment as the source has it.
    if (data.size() > 4 && uint8_t(data[2]) == 0xFF && uint8_t(data[3]) == 0xE1) {
      const int len = (uint8_t(data[4]) << 8) | uint8_t(data[5]);
      o.markers.push_back({0xE1, std::vector<uint8_t>(data.begin() + 6, data.begin() + 4 + len)});
    }
    if (!codecs::EncodeJpeg(picture, o, encoded)) return false;
    QFile target(out + u'/' + QFileInfo(f).fileName());
    if (!target.open(QIODevice::WriteOnly) ||
        target.write(reinterpret_cast<const char*>(encoded.data()), qint64(encoded.size())) != qint64(encoded.size()))
      return false;
  }
  return true;
}

// A floor's output: the picture as it was decoded, at quality 85.
bool WriteAsJpeg(const TBitmap32& picture, const QString& path) {
  std::vector<uint8_t> encoded;
  codecs::JpegEncodeOptions e;
  e.quality = kQuality;
  if (!codecs::EncodeJpeg(picture, e, encoded)) return false;
  QFile target(path);
  return target.open(QIODevice::WriteOnly) &&
         target.write(reinterpret_cast<const char*>(encoded.data()), qint64(encoded.size())) == qint64(encoded.size());
}

// LibRaw alone: decode at half size when that covers the output (else
// whole), encode that at quality 85, write it; no resampling.
bool RunRawFloor(const QStringList& files, const QString& out) {
  TBitmap32 picture;
  for (const QString& f : files) {
    QFile in(f);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = in.readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    pack::TRawIdentity id;
    if (!pack::IdentifyRawSource(codecs::MemorySource(bytes, size_t(data.size())), id)) return false;
    const auto [ow, oh] = FitInBox(id.Width, id.Height);
    pack::TRawDecodeOptions o;
    o.HalfSize = id.HalfWidth >= std::max(ow, oh) && id.HalfHeight >= std::max(ow, oh);
    if (!pack::DecodeRawBuffer(bytes, size_t(data.size()), o, picture)) return false;
    if (!WriteAsJpeg(picture, out + u'/' + QFileInfo(f).completeBaseName() + QStringLiteral(".jpg"))) return false;
  }
  return true;
}

// OpenJPEG alone: decode at the program's own level for the output (the
// lowest that covers it), encode that at quality 85, write it; no
// resampling.
bool RunJpeg2000Floor(const QStringList& files, const QString& out) {
  TBitmap32 picture;
  for (const QString& f : files) {
    TPictureSource source(f);
    if (!source.ReadAll()) return false;
    pack::TJpeg2000Request request;
    request.MaxScale = PlanDecode(BenchSettings(), ProbeSource(source)).Scale;
    if (!pack::DecodeJpeg2000(source.Data(), source.DataSize(), request, picture)) return false;
    if (!WriteAsJpeg(picture, out + u'/' + QFileInfo(f).completeBaseName() + QStringLiteral(".jpg"))) return false;
  }
  return true;
}

QString WriteList(const QString& path, const QStringList& files) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(files.join(u'\n').toUtf8());
  return path;
}

QStringList ReadList(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

struct Measured {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;  // the largest process's peak resident memory
  long treeKb = 0;  // the most all its processes held at once (sampled)
};

// Starts a command under /usr/bin/time -f %M; its peak resident size is read
// back when it ends.
struct Timed {
  std::unique_ptr<QProcess> process;
  QString report;
};

Timed StartTimed(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 const QString& report, const QByteArray& input = {}, const QString& folder = {}) {
  Timed t;
  t.report = report;
  t.process = std::make_unique<QProcess>();
  t.process->setProcessEnvironment(env);
  if (!folder.isEmpty()) t.process->setWorkingDirectory(folder);
  t.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  t.process->setStandardOutputFile(QProcess::nullDevice());
  t.process->start(QStringLiteral("/usr/bin/time"),
                   QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program} + args);
  if (t.process->waitForStarted(-1) && !input.isEmpty()) {
    t.process->write(input);
    t.process->closeWriteChannel();
  }
  return t;
}

bool FinishTimed(Timed& t, long& peakKb) {
  t.process->waitForFinished(-1);
  QFile r(t.report);
  if (r.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> lines = r.readAll().trimmed().split('\n');
    peakKb = std::max(peakKb, lines.isEmpty() ? 0L : lines.back().trimmed().toLong());
  }
  return t.process->exitStatus() == QProcess::NormalExit && t.process->exitCode() == 0;
}

// The resident memory of the processes below `roots` (themselves
// included), in KB, from /proc.
long TreeResidentKb(const std::vector<qint64>& roots) {
  std::map<qint64, qint64> parent;
  std::map<qint64, long> resident;
  const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid ...: the name may hold blanks and brackets.
    const QByteArray s = stat.readAll();
    const QList<QByteArray> after = s.mid(s.lastIndexOf(')') + 2).split(' ');
    parent[pid] = after.value(1).toLongLong();
    resident[pid] = statm.readAll().split(' ').value(1).toLong() * pageKb;
  }
  long total = 0;
  for (const auto& [pid, kb] : resident) {
    for (qint64 p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (std::find(roots.begin(), roots.end(), p) != roots.end()) {
        total += kb;
        break;
      }
    }
  }
  return total;
}

Measured RunMulti(const std::function<std::vector<Timed>()>& start) {
  Measured m;
  const auto t0 = Clock::now();
  std::vector<Timed> running = start();
  m.ok = !running.empty();
  // What all the row's processes hold at once, sampled while they run.
  std::vector<qint64> roots;
  for (const Timed& t : running) roots.push_back(t.process->processId());
  std::atomic<bool> done{false};
  std::atomic<long> most{0};
  std::thread sampler([&] {
    while (!done) {
      most = std::max(most.load(), TreeResidentKb(roots));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (Timed& t : running) m.ok = FinishTimed(t, m.peakKb) && m.ok;
  m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  done = true;
  sampler.join();
  m.treeKb = std::max(most.load(), m.peakKb);
  return m;
}

QString LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(u' ', 0, 2) : QString();
}

void MultiCore(const Options& opt, const QStringList& files) {
  const int n = opt.cores;
  const QString self = QCoreApplication::applicationFilePath();
  const QString work = opt.work + QStringLiteral("/multi");
  QDir().mkpath(work);
  const QString list = WriteList(work + QStringLiteral("/all.list"), files);
  const QString box = QStringLiteral("%1x%2").arg(kBoxW).arg(kBoxH);
  const QProcessEnvironment one = OneThreadEnv();
  QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
  all.remove(QStringLiteral("VIPS_CONCURRENCY"));
  QStringList names;
  for (const QString& f : files) names << QFileInfo(f).fileName();

  struct Row {
    QString name;
    std::function<std::vector<Timed>(const QString& out)> start;
    bool peer = false;  // a peer as N processes
  };
  std::vector<Row> rows;
  auto selfRow = [&](const QString& name, const QStringList& args) {
    rows.push_back({name, [=](const QString& out) {
                      std::vector<Timed> t;
                      t.push_back(StartTimed(self, args + QStringList{out, list, QStringLiteral("--bin"), opt.bin}, one,
                                             out + QStringLiteral(".time")));
                      return t;
                    }});
  };
  selfRow(QStringLiteral("pictavo 1 thread"), {QStringLiteral("--run-pictavo"), QStringLiteral("1")});
  selfRow(QStringLiteral("pictavo %1 threads").arg(n), {QStringLiteral("--run-pictavo"), QString::number(n)});
  const QString floorRun = !opt.raw.isEmpty()   ? QStringLiteral("--run-raw-floor")
                           : !opt.jp2.isEmpty() ? QStringLiteral("--run-jp2-floor")
                                                : QStringLiteral("--run-floor");
  selfRow(QStringLiteral("floor 1 core"), {floorRun, QStringLiteral("0")});
  rows.push_back({QStringLiteral("floor %1 processes").arg(n), [&](const QString& out) {
                    std::vector<Timed> t;
                    for (int i = 0; i < n; ++i) {
                      QStringList part;
                      for (int j = i; j < files.size(); j += n) part << files[j];
                      if (part.isEmpty()) continue;
                      const QString partList = WriteList(work + QStringLiteral("/part%1.list").arg(i), part);
                      t.push_back(StartTimed(self, {floorRun, QStringLiteral("0"), out, partList},
                                             one, out + QStringLiteral(".time%1").arg(i)));
                    }
                    return t;
                  }});
  const QStringList vipsArgs{QStringLiteral("--size"), box, QStringLiteral("-o")};
  if (opt.peers) {
    rows.push_back({QStringLiteral("vipsthumbnail 1 thread"), [&](const QString& out) {
                      std::vector<Timed> t;
                      t.push_back(StartTimed(QStringLiteral("vipsthumbnail"),
                                             vipsArgs + QStringList{out + QStringLiteral("/%s.jpg[Q=85]")} + files,
                                             one, out + QStringLiteral(".time")));
                      return t;
                    }});
    rows.push_back({QStringLiteral("vipsthumbnail default"), [&](const QString& out) {
                      std::vector<Timed> t;
                      t.push_back(StartTimed(QStringLiteral("vipsthumbnail"),
                                             vipsArgs + QStringList{out + QStringLiteral("/%s.jpg[Q=85]")} + files,
                                             all, out + QStringLiteral(".time")));
                      return t;
                    }});
    rows.push_back({QStringLiteral("xargs -P%1 vipsthumbnail").arg(n), [&](const QString& out) {
                      // A few files per process: start-up spread thin, the
                      // last processes still balanced.
                      const int perProcess = std::max<int>(1, int(files.size()) / (n * 4));
                      std::vector<Timed> t;
                      t.push_back(StartTimed(QStringLiteral("xargs"),
                                             QStringList{QStringLiteral("-0"), QStringLiteral("-P"), QString::number(n),
                                                         QStringLiteral("-n"), QString::number(perProcess),
                                                         QStringLiteral("vipsthumbnail")} +
                                                 vipsArgs + QStringList{out + QStringLiteral("/%s.jpg[Q=85]")},
                                             one, out + QStringLiteral(".time"), files.join(QChar(0)).toUtf8()));
                      return t;
                    }, true});
    rows.push_back({QStringLiteral("pillow pool of %1").arg(n), [&](const QString& out) {
                      static const char kPool[] = R"(
import os, sys
from multiprocessing import Pool
from PIL import Image
out = sys.argv[1]
def one(p):
    im = Image.open(p)
    exif = im.info.get('exif')
    im.draft('RGB', (1920, 1200))
    im.thumbnail((1920, 1200), Image.LANCZOS)
    target = os.path.join(out, os.path.basename(p))
    if exif:
        im.save(target, quality=85, exif=exif)
    else:
        im.save(target, quality=85)
if __name__ == '__main__':
    with Pool(int(sys.argv[2])) as pool:
        for _ in pool.imap_unordered(one, sys.argv[3:], chunksize=1):
            pass
)";
                      std::vector<Timed> t;
                      t.push_back(StartTimed(QStringLiteral("/usr/bin/python3"),
                                             QStringList{QStringLiteral("-c"), QString::fromUtf8(kPool), out,
                                                         QString::number(n)} + files,
                                             one, out + QStringLiteral(".time")));
                      return t;
                    }, true});
    rows.push_back({QStringLiteral("xargs -P%1 gm mogrify").arg(n), [&](const QString& out) {
                      // gm puts the output folder in front of the name as
                      // given: names relative to their folder. The size hint
                      // lets it decode a JPEG at a DCT scale, as the others do.
                      const int perProcess = std::max<int>(1, int(files.size()) / (n * 4));
                      std::vector<Timed> t;
                      t.push_back(StartTimed(QStringLiteral("xargs"),
                                             QStringList{QStringLiteral("-0"), QStringLiteral("-P"), QString::number(n),
                                                         QStringLiteral("-n"), QString::number(perProcess),
                                                         QStringLiteral("gm"), QStringLiteral("mogrify"),
                                                         QStringLiteral("-output-directory"), out,
                                                         QStringLiteral("-size"), box, QStringLiteral("-resize"), box,
                                                         QStringLiteral("-quality"), QString::number(kQuality)},
                                             one, out + QStringLiteral(".time"), names.join(QChar(0)).toUtf8(),
                                             QFileInfo(files.front()).path()));
                      return t;
                    }, true});
  }

  std::printf("\nall cores: %d pictures, %d cores, %ld MB of memory available, load average before: %s\n",
              int(files.size()), n, long(plat::ReadMemoryRoom().Available >> 20), qPrintable(LoadAverage()));
  std::printf("%-26s %10s %10s %12s %14s %16s\n", "tool", "s/image", "images/s", "vs pictavo 1", "peak RSS MiB",
              "above start MiB");
  double ours1 = 0, oursN = 0, floorN = 0, fastestPeer = 0, slowestPeer = 0;
  long oursAboveMb = -1, budgetMb = -1;
  QString fastestPeerName, slowestPeerName;
  for (const Row& row : rows) {
    const QString out = work + QStringLiteral("/out_") + QString(row.name).replace(u' ', u'_');
    Measured best;
    for (int run = 0; run < opt.runs; ++run) {
      QDir(out).removeRecursively();
      QFile::remove(out + QStringLiteral(".start"));
      QDir().mkpath(out);
      const Measured m = RunMulti([&] { return row.start(out); });
      if (!m.ok) {
        best.ok = false;
        break;
      }
      const long most = std::max(best.treeKb, m.treeKb), largest = std::max(best.peakKb, m.peakKb);
      if (!best.ok || m.seconds < best.seconds) best = m;
      best.peakKb = largest;
      best.treeKb = most;
    }
    const int written = int(QDir(out).entryList(QDir::Files).size());
    if (!best.ok || written != files.size()) {
      std::printf("%-26s %10s (%d of %d written)\n", qPrintable(row.name), "failed", written, int(files.size()));
      continue;
    }
    const double perImage = best.seconds / files.size();
    if (ours1 == 0) ours1 = perImage;
    else if (oursN == 0) oursN = perImage;
    else if (row.name.startsWith(QStringLiteral("floor %1").arg(n))) floorN = perImage;
    if (row.peer) {
      if (fastestPeer == 0 || perImage < fastestPeer) fastestPeer = perImage, fastestPeerName = row.name;
      if (perImage > slowestPeer) slowestPeer = perImage, slowestPeerName = row.name;
    }
    // Our own rows say what they held before the batch started, and the
    // budget their log states.
    QFile start(out + QStringLiteral(".start"));
    const long startKb = start.open(QIODevice::ReadOnly) ? start.readAll().toLong() : 0;
    const long aboveMb = startKb > 0 ? (best.peakKb - startKb) / 1024 : -1;
    QFile budget(out + QStringLiteral(".budget"));
    if (budget.open(QIODevice::ReadOnly) && oursN == perImage) {
      budgetMb = budget.readAll().toLong();
      oursAboveMb = aboveMb;
    }
    std::printf("%-26s %10.4f %10.1f %11.2fx %14.0f %16s\n", qPrintable(row.name), perImage, 1.0 / perImage,
                ours1 / perImage, best.treeKb / 1024.0, aboveMb >= 0 ? qPrintable(QString::number(aboveMb)) : "-");
    std::fflush(stdout);
  }
  // The goals, as ratios of the rows above (higher is better).
  if (ours1 > 0 && oursN > 0) {
    std::printf("pictavo %d threads: %.2fx one thread", n, ours1 / oursN);
    if (floorN > 0) std::printf("; %.2fx the floor as %d processes (1.00: as fast)", floorN / oursN, n);
    std::printf("\n");
    if (fastestPeer > 0)
      std::printf("pictavo %d threads: %.2fx the fastest peer (%s), %.2fx the slowest (%s)\n", n,
                  fastestPeer / oursN, qPrintable(fastestPeerName), slowestPeer / oursN, qPrintable(slowestPeerName));
    if (budgetMb > 0)
      std::printf("pictavo %d threads: peak %ld MiB above its start, within the budget its log states (%ld MiB): %s\n",
                  n, oursAboveMb, budgetMb, oursAboveMb <= budgetMb ? "yes" : "NO");
  }
  // What the machine itself gives: a loop of pure arithmetic, no memory,
  // as one process and as N, each doing the same work.
  auto computeRun = [&](int processes) {
    return RunMulti([&] {
      std::vector<Timed> t;
      for (int i = 0; i < processes; ++i)
        t.push_back(StartTimed(self, {QStringLiteral("--run-compute")}, one,
                               work + QStringLiteral("/compute%1.time").arg(i)));
      return t;
    });
  };
  const Measured compute1 = computeRun(1), computeN = computeRun(n);
  if (compute1.ok && computeN.ok)
    std::printf("for scale: a compute loop as %d processes does %.2fx the work of one in the same time\n", n,
                n * compute1.seconds / computeN.seconds);
  std::printf("load average after: %s\n", qPrintable(LoadAverage()));
}

// The machine's own ceiling: arithmetic in registers, about a second.
int RunCompute() {
  volatile double sink = 0;
  double x = 0;
  for (long i = 0; i < 1'600'000'000L; ++i) x += double(i) * 0.5;
  sink = x;
  (void)sink;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options opt;
  opt.bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin");
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == u"--photos") opt.photos = next();
    else if (a == u"--count") opt.count = std::max(1, next().toInt());
    else if (a == u"--runs") opt.runs = std::max(1, next().toInt());
    else if (a == u"--work") opt.work = next();
    else if (a == u"--bin") opt.bin = next();
    else if (a == u"--no-peers") opt.peers = false;
    else if (a == u"--no-quality") opt.quality = false;
    else if (a == u"--multi") opt.multi = true;
    else if (a == u"--no-single") opt.single = false;
    else if (a == u"--screen-sizes") opt.screenSizes = true;
    else if (a == u"--cores") opt.cores = std::max(1, next().toInt());
    else if (a == u"--raw") opt.raw = next();
    else if (a == u"--jp2") opt.jp2 = next();
    else if (a == u"--run-compute") return RunCompute();
    else if (a == u"--make-raw") return MakeRawPhotos(next(), 16).isEmpty() ? 1 : 0;
    else if (a == u"--estimates") opt.estimates = next();
    else if (a == u"--run-pictavo" || a == u"--run-floor" || a == u"--run-raw-floor" || a == u"--run-jp2-floor") {
      // A child of the multi-core mode: THREADS OUT LIST.
      const int threads = next().toInt();
      const QString out = next();
      const QStringList list = ReadList(next());
      for (++i; i + 1 < args.size(); i += 2)
        if (args[i] == u"--bin") opt.bin = args[i + 1];
      if (a == u"--run-floor") return RunFloor(list, out) ? 0 : 1;
      if (a == u"--run-raw-floor") return RunRawFloor(list, out) ? 0 : 1;
      if (a == u"--run-jp2-floor") return RunJpeg2000Floor(list, out) ? 0 : 1;
      QString error;
      if (ipp::LoadResizeEngine(QDir(opt.bin).absolutePath(), &error) != ipp::ResizeEngineLoad::kLoaded) return 1;
      LoadIjl();
      return RunPictavo(list, out, threads) ? 0 : 1;
    } else {
      std::fprintf(stderr, "usage: batch_bench [--photos DIR] [--count N] [--runs N] [--work DIR] [--bin DIR] "
                           "[--no-peers] [--no-quality] [--multi] [--cores N] [--no-single] [--screen-sizes] "
                           "[--raw DIR] [--make-raw DIR] [--jp2 DIR] [--estimates DIR]\n");
      return 2;
    }
  }
  opt.work = QDir(opt.work).absolutePath();
  opt.bin = QDir(opt.bin).absolutePath();
  gScreenSizes = opt.screenSizes;
  if (opt.cores <= 0) opt.cores = std::max(1, int(std::thread::hardware_concurrency()));
  QString error;
  if (ipp::LoadResizeEngine(QDir(opt.bin).absolutePath(), &error) != ipp::ResizeEngineLoad::kLoaded) {
    std::fprintf(stderr, "libqelptv.so: %s\n", qPrintable(error));
    return 1;
  }
  LoadIjl();

  QStringList files;
  if (!opt.estimates.isEmpty()) {
    for (const QFileInfo& fi : QDir(opt.estimates).entryInfoList(QDir::Files, QDir::Name)) files << fi.absoluteFilePath();
    CompareEstimates(QCoreApplication::applicationFilePath(), opt.bin, opt.work + QStringLiteral("/estimates"), files);
    return 0;
  }
  if (!opt.raw.isEmpty()) {
    // Camera RAW: the multi-core mode only (no peer reads them here).
    for (const QFileInfo& fi : QDir(opt.raw).entryInfoList(
             {"*.dng", "*.DNG", "*.nef", "*.NEF", "*.cr2", "*.CR2", "*.arw", "*.ARW", "*.orf", "*.ORF", "*.rw2",
              "*.RW2", "*.pef", "*.PEF", "*.raf", "*.RAF"},
             QDir::Files, QDir::Name))
      files << fi.absoluteFilePath();
    // An empty folder gets plain 24-megapixel DNGs of our own, two a core.
    if (files.isEmpty()) files = MakeRawPhotos(opt.raw, 16);
    if (files.isEmpty()) {
      std::fprintf(stderr, "no camera RAW files\n");
      return 1;
    }
    double megapixels = 0;
    int halves = 0;
    QString example;
    for (const QString& f : files) {
      pack::TRawIdentity id;
      const TPictureSource source(f);
      pack::IdentifyRawSource(source, id);
      megapixels += double(id.Width) * id.Height / 1e6;
      // The program's own plan: half size whenever that covers the output
      // and the file has one (a lossy DNG, without a colour filter, has
      // none: LibRaw decodes it whole).
      const bool hasHalf = id.HalfWidth < id.Width || id.HalfHeight < id.Height;
      if (hasHalf && PlanDecode(BenchSettings(), sfOther, id.Width, id.Height, true).Scale == 2) {
        ++halves;
        const TPixelSize out = FinalOutputSize(BenchSettings(), id.Width, id.Height);
        example = QStringLiteral("%1x%2 for %3x%4").arg(id.HalfWidth).arg(id.HalfHeight).arg(out.Width).arg(out.Height);
      }
    }
    std::printf("%d camera RAW files, %.1f megapixels on average; fit in %dx%d, best filter, quality %d\n",
                int(files.size()), megapixels / files.size(), kBoxW, kBoxH, kQuality);
    std::printf("decoded at half size: %d of %d%s\n", halves, int(files.size()),
                example.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + example + u')'));
    opt.peers = false;
    MultiCore(opt, files);
    return 0;
  }
  if (!opt.jp2.isEmpty()) {
    // JPEG 2000: the multi-core mode only, as for camera RAW.
    for (const QFileInfo& fi : QDir(opt.jp2).entryInfoList({"*.jp2", "*.JP2", "*.j2k", "*.J2K", "*.j2c", "*.jpf", "*.jpx"},
                                                           QDir::Files, QDir::Name))
      files << fi.absoluteFilePath();
    if (files.isEmpty()) {
      std::fprintf(stderr, "no JPEG 2000 files\n");
      return 1;
    }
    double megapixels = 0;
    std::map<int, int> scales;
    for (const QString& f : files) {
      TPictureSource source(f);
      const TSourceInfo probe = ProbeSource(source);
      megapixels += double(probe.Width) * probe.Height / 1e6;
      ++scales[PlanDecode(BenchSettings(), probe).Scale];
    }
    std::printf("%d JPEG 2000 files, %.1f megapixels on average; fit in %dx%d, best filter, quality %d\n",
                int(files.size()), megapixels / files.size(), kBoxW, kBoxH, kQuality);
    std::printf("decoded at");
    for (const auto& [scale, count] : scales) std::printf(" 1/%d: %d", scale, count);
    std::printf("\n");
    opt.peers = false;
    MultiCore(opt, files);
    return 0;
  }
  if (!opt.photos.isEmpty()) {
    for (const QFileInfo& fi : QDir(opt.photos).entryInfoList({"*.jpg", "*.JPG", "*.jpeg", "*.JPEG"}, QDir::Files,
                                                               QDir::Name))
      files << fi.absoluteFilePath();
  } else {
    files = GeneratePhotos(opt.work + QStringLiteral("/photos"), opt.count);
  }
  if (files.isEmpty()) {
    std::fprintf(stderr, "no photographs\n");
    return 1;
  }
  double megapixels = 0;
  for (const QString& f : files) {
    codecs::ImageInfo info;
    std::vector<uint8_t> bytes;
    if (codecs::ReadFileBytes(QFile::encodeName(f).toStdString(), bytes))
      codecs::ReadImageInfo(codecs::MemorySource(bytes.data(), bytes.size()), info);
    megapixels += double(info.width) * info.height / 1e6;
  }
  std::printf("%d photographs, %.1f megapixels on average; fit in %dx%d, best filter, quality %d, copy EXIF\n",
              int(files.size()), megapixels / files.size(), kBoxW, kBoxH, kQuality);

  if (opt.single) {
  PinToOneCpu(true);
  struct Result {
    QString name;
    double seconds = -1;  // per image
    QString out;
    double psnrLanczos = 0, psnrArea = 0;
    double kbytes = 0;
    int withExif = 0;
  };
  std::vector<Result> results;
  for (const Tool& tool : Tools(opt.peers)) {
    Result r;
    r.name = tool.name;
    r.out = opt.work + QStringLiteral("/out/") + QString(tool.name).replace(u' ', u'_');
    double best = 1e300;
    bool ok = true;
    for (int run = 0; run < opt.runs && ok; ++run) {
      QDir(r.out).removeRecursively();
      QDir().mkpath(r.out);
      const auto t0 = Clock::now();
      ok = tool.run(files, r.out);
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (ok) r.seconds = best / files.size();
    std::fprintf(stderr, "%-14s %s\n", qPrintable(tool.name), ok ? qPrintable(QString::number(r.seconds, 'f', 3) + " s/image") : "failed");
    results.push_back(r);
  }
  PinToOneCpu(false);

  if (opt.quality) {
    std::map<QString, std::pair<double, double>> sums;
    for (const QString& f : files) {
      TBitmap32 full;
      codecs::DecodeImageFile(QFile::encodeName(f).toStdString(), full);
      std::map<std::pair<int, int>, std::pair<std::vector<double>, std::vector<double>>> refs;
      for (Result& r : results) {
        // The floor writes the decode as it is, larger than the output.
        if (r.seconds < 0 || r.name == u"floor") continue;
        const QString out = r.out + u'/' + QFileInfo(f).fileName();
        TBitmap32 got;
        codecs::DecodeImageFile(QFile::encodeName(out).toStdString(), got);
        if (got.Empty()) {
          r.psnrLanczos = r.psnrArea = NAN;
          continue;
        }
        auto& ref = refs[{got.Width(), got.Height()}];
        if (ref.first.empty()) {
          ref.first = Reference(full, got.Width(), got.Height(), true);
          ref.second = Reference(full, got.Width(), got.Height(), false);
        }
        r.psnrLanczos += Psnr(got, ref.first) / files.size();
        r.psnrArea += Psnr(got, ref.second) / files.size();
        r.kbytes += double(QFileInfo(out).size()) / 1024 / files.size();
        r.withExif += HasExif(out) ? 1 : 0;
      }
    }
  }

  const Result& ours = results.front();
  std::printf("\n%-14s %10s %14s %12s %12s %9s %6s\n", "tool", "s/image", "vs pictavo", "PSNR lanczos", "PSNR area",
              "KB/image", "EXIF");
  for (const Result& r : results) {
    if (r.seconds < 0) {
      std::printf("%-14s %10s\n", qPrintable(r.name), "failed");
      continue;
    }
    std::printf("%-14s %10.3f %13.2fx", qPrintable(r.name), r.seconds, r.seconds / ours.seconds);
    if (opt.quality)
      std::printf(" %9.2f dB %9.2f dB %9.0f %3d/%d", r.psnrLanczos, r.psnrArea, r.kbytes, r.withExif, int(files.size()));
    std::printf("\n");
  }
  }
  if (opt.multi) MultiCore(opt, files);
  return 0;
}
