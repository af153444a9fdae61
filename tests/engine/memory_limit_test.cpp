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
#include "ImageLoader/loaders/IJL2.h"
#include "engine/worker/PicResizer.h"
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

// The outputs a batch wrote.
int RunBatch(const QStringList& files, const QString& out, int threads) {
  QDir().mkpath(out);
  TBatchSettings s;
  s.FileList = files;
  s.Destination = out;
  s.FilenameMask = QStringLiteral("%F");
  s.ResUnit = ruPixels;
  s.NewWidth = 1600;
  s.NewHeight = 1200;
  s.KeepAspectRatio = true;
  s.Quality = 85;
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

}  // namespace
