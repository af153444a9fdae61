#include "platform/paint_threads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace plat {

namespace {

// How long starting the threads may take before the ones not running are
// given up; the start of a thread takes a millisecond.
constexpr int kStartMs = 10000;

}  // namespace

int KeepPaintThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  const int wanted = pool->maxThreadCount();
  // Every task waits until all have started, so each takes a thread of its
  // own; the slices of a fill later run on these.
  struct Gate {
    QSemaphore started;
    QSemaphore go;
  };
  const auto gate = std::make_shared<Gate>();
  for (int i = 0; i < wanted; ++i)
    pool->start([gate] {
      gate->started.release();
      gate->go.acquire();
    });
  int running = 0;
  while (running < wanted && gate->started.tryAcquire(1, running == 0 ? kStartMs : kStartMs / 10)) ++running;
  gate->go.release(wanted);
  // A thread that failed to start still counts as busy in the pool: the
  // others do the work, and no new one is tried.
  if (running < wanted) pool->setMaxThreadCount(std::max(running, 1));
  return running;
}

}  // namespace plat
