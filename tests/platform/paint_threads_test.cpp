#include "platform/paint_threads.h"

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

int ProcessThreads() {
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Once kept, the pool's threads serve as many slices at once as the pool
// takes without starting another thread: under a memory limit a start
// could fail, and the painting that waits for its slice would wait for ever.
TEST(PaintThreads, SlicesRunOnTheKeptThreadsOnly) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int kept = plat::KeepPaintThreads();
  ASSERT_GE(kept, 1);
  EXPECT_EQ(kept, pool->maxThreadCount());
  const int before = ProcessThreads();
  for (int round = 0; round < 2; ++round) {
    QSemaphore started, go;
    for (int i = 0; i < kept; ++i)
      pool->start([&] {
        started.release();
        go.acquire();
      });
    // Every slice runs at once, each on a thread of its own.
    started.acquire(kept);
    EXPECT_EQ(ProcessThreads(), before);
    go.release(kept);
    // The slices return their threads before the semaphores go.
    while (pool->activeThreadCount() > 0) QThread::yieldCurrentThread();
  }
}

}  // namespace
