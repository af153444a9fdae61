// A batch under a limit on the process's address space (ulimit -v), with
// the program's own heap: camera RAW pictures that each fit alone are all
// written at eight threads, though several decoded at once do not fit.
// Pictures that fail on the pool's threads for want of memory are done
// again alone, and then the memory the others hold (their finished results,
// the heap's kept pages and their address space) must be given back first.
//
// Each batch runs in a forked child: the limit, the heap's state and the
// peak are the child's alone. Sanitizer builds keep their own heap and map
// far more address space than any limit here: the test is skipped there.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "engine/worker/PicResizer.h"
#include "engine/worker/PictureCost.h"
#include "ipp/resize/ipp_resize.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

#ifdef PTV_TEST_PROGRAM_HEAP
constexpr bool kProgramHeap = true;
#else
constexpr bool kProgramHeap = false;
#endif

constexpr int64_t kMiB = int64_t{1} << 20;

class QuietHost : public TPicResizerHost {
 public:
  void Progress(TPicResizer&, int, const QString&, int) override {}
  bool CheckOverwrite(TPicResizer& s, QString& output) override { return s.DoOverwriteCheck(output); }
  int AskOverwrite(const QString&, const QString&) override { return 101; }
  void Finished(TPicResizer&) override {}
};

// A value of /proc/self/status, in bytes (0 when not told).
int64_t StatusBytes(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

// The job of the batches here: fit in width x height.
TBatchSettings Job(int width = 1600, int height = 1200) {
  TBatchSettings s;
  s.FilenameMask = QStringLiteral("%F");
  s.ResUnit = ruPixels;
  s.NewWidth = width;
  s.NewHeight = height;
  s.KeepAspectRatio = true;
  s.Quality = 85;
  return s;
}

// The outputs a batch wrote.
int RunBatch(const QStringList& files, const QString& out, int threads, const TBatchSettings& job = Job()) {
  QDir().mkpath(out);
  TBatchSettings s = job;
  s.FileList = files;
  s.Destination = out;
  s.Threads = threads;
  QuietHost host;
  TPicResizer worker(host);
  worker.SetSettings(s);
  if (!worker.Start()) return -1;
  worker.WaitFor();
  return int(QDir(out).entryList(QDir::Files).size());
}

// Runs `body` in a forked child; what it returns (0..255), or -1 when the
// child did not end by itself.
template <class Body>
int InChild(Body body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MemoryLimit, RawPicturesThatFitAloneAreAllWrittenOnEightThreads) {
  if (!kProgramHeap) GTEST_SKIP() << "the program's heap is not linked in this build";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // 24-megapixel sensors (their blocks are larger than the heap keeps in
  // its arena), decoded at half size for the output.
  constexpr int kCount = 8;
  QStringList files;
  for (int i = 0; i < kCount; ++i) {
    rawtest::DngFixture dng;
    dng.width = 6000;
    dng.height = 4000;
    files << dir.filePath(QStringLiteral("raw%1.dng").arg(i));
    ASSERT_TRUE(rawtest::WriteDng(files.back(), dng));
  }
  LoadIjl();
  QString error;
  ASSERT_EQ(ipp::LoadResizeEngine(qEnvironmentVariable("PTV_BIN_DIR"), &error), ipp::ResizeEngineLoad::kLoaded)
      << error.toStdString();

  // What one picture at a time takes of the address space, in MiB: its
  // decode, the worker's thread and the heap's own.
  const int needMiB = InChild([&] {
    const int64_t before = StatusBytes("VmSize:");
    if (RunBatch(files, dir.filePath(QStringLiteral("one")), 1) != kCount) return 0;
    return int(std::clamp<int64_t>((StatusBytes("VmPeak:") - before) / kMiB, 0, 255));
  });
  ASSERT_GT(needMiB, 0);
  ASSERT_LT(needMiB, 255);

  // Room for that and the stacks of eight more threads, not for two
  // pictures at once: the pool's estimates, which fit its budget, do not.
  const int written = InChild([&] {
    const int64_t stacks = 9 * 9 * kMiB;
    const int64_t limit = StatusBytes("VmSize:") + needMiB * kMiB + stacks + 32 * kMiB;
    const rlimit r{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_AS, &r) != 0) return 255;
    return RunBatch(files, dir.filePath(QStringLiteral("eight")), 8);
  });
  EXPECT_EQ(written, kCount) << "one picture at a time takes " << needMiB << " MiB";
}

// A photo-like picture: shading and fine texture, so that it compresses as
// a photograph does.
TBitmap32 Photo(int w, int h) {
  TBitmap32 b(w, h);
  uint32_t noise = 12345;
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int(noise >> 28);
      row[x] = Color32(uint8_t((x * 255 / w + n) & 255), uint8_t((y * 255 / h + (x & 7) * 4) & 255),
                       uint8_t(((x + y) / 8 + n) & 255));
    }
  }
  return b;
}

// The estimate the pool makes of a picture.
int64_t EstimateOf(const QString& path, const TBatchSettings& job) {
  TPictureSource source(path);
  const TSourceInfo probe = ProbeSource(source);
  const TDecodePlan plan = PlanDecode(job, probe.Format, probe.Width, probe.Height, probe.CameraRaw);
  const TPictureCost cost = EstimateSourceCost(job, probe, plan, source.FileSize(), source);
  return cost.Bytes + cost.StepBytes;
}

// What a picture's work holds at most, alone on one thread, against the
// pool's estimate of it: never more (the budget holds; the heap's huge pages
// make the measure grow in steps of 2 MiB), nor far less (the budget would
// admit fewer pictures than fit). Into a box too large for the other
// formats to be decoded halved, and one they are halved for.
TEST(MemoryLimit, EachFormatsEstimateIsWhatItsPictureHolds) {
  if (!kProgramHeap) GTEST_SKIP() << "the program's heap is not linked in this build";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  LoadIjl();
  QString error;
  ASSERT_EQ(ipp::LoadResizeEngine(qEnvironmentVariable("PTV_BIN_DIR"), &error), ipp::ResizeEngineLoad::kLoaded)
      << error.toStdString();
  const TBitmap32 photo = Photo(4000, 3000), small = Photo(400, 300);
  struct Case {
    codecs::ImageFormat format;
    const char* extension;
  };
  const Case cases[] = {{codecs::ImageFormat::Png, "png"}, {codecs::ImageFormat::Bmp, "bmp"},
                        {codecs::ImageFormat::Jpeg, "jpg"}, {codecs::ImageFormat::Gif, "gif"}};
  for (const TBatchSettings& job : {Job(1920, 1200), Job(1600, 1200)})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extension << " into " << job.NewWidth << "x" << job.NewHeight);
    const QString big = dir.filePath(QStringLiteral("big.%1").arg(QLatin1String(c.extension)));
    const QString warm = dir.filePath(QStringLiteral("small.%1").arg(QLatin1String(c.extension)));
    ASSERT_TRUE(codecs::SaveImageFile(c.format, photo, QFile::encodeName(big).toStdString()));
    ASSERT_TRUE(codecs::SaveImageFile(c.format, small, QFile::encodeName(warm).toStdString()));
    // In MiB: what the process's resident memory grew by at most.
    const int peakMiB = InChild([&] {
      // The codecs' code and tables are in memory first, and the heap has
      // given back what the small picture freed.
      if (RunBatch({warm}, dir.filePath(QStringLiteral("warm")), 1) != 1) return 0;
      // The peak counts from here ("5" resets it).
      QFile reset(QStringLiteral("/proc/self/clear_refs"));
      if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) return 0;
      reset.close();
      const int64_t before = StatusBytes("VmRSS:");
      if (RunBatch({big}, dir.filePath(QStringLiteral("big")), 1, job) != 1) return 0;
      return int(std::clamp<int64_t>((StatusBytes("VmHWM:") - before + kMiB / 2) / kMiB, 0, 255));
    });
    ASSERT_GT(peakMiB, 0);
    const double estimateMiB = double(EstimateOf(big, job)) / double(kMiB);
    EXPECT_LE(peakMiB, estimateMiB + 2);
    EXPECT_LE(estimateMiB, peakMiB * 1.5);
    QDir(dir.filePath(QStringLiteral("big"))).removeRecursively();
    QDir(dir.filePath(QStringLiteral("warm"))).removeRecursively();
  }
}

}  // namespace
