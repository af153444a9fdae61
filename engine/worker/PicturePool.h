#pragma once
// The threads that work ahead of a batch's worker.
//
// The worker commits its pictures strictly in list order; the pool decodes,
// resamples and encodes the ones to come meanwhile, each on the next free
// thread, so the worker mostly finds its next picture ready. The pool never
// logs, counts or writes a file: what it made is only the worker's to use or
// drop.
//
// Bounds: at most threads + 1 pictures are in flight (started and not yet
// taken), and no new one starts while the ones held would pass the byte
// budget (one picture always may, however large). Holding the batch stops
// new work; the pictures already started finish. Destroying the pool waits
// for the running ones and drops every result.
#include "ImageLoader/loaders/PictureSource.h"
#include "engine/worker/PictureWork.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

// What a file was when the pool read it: another content under the name
// (an earlier output written over it, a file moved there) shows as another
// identity.
struct TFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  int64_t Size = -1;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file at `path` (Size -1 when there is none).
TFileIdentity FileIdentityOf(const QString& path);

struct TPreparedPicture {
  TPictureSource Source;
  TPictureState State;
  TFileIdentity Identity;
  bool Valid = false;  // false: the worker does the work itself
};

class TPicturePool {
 public:
  // prepare runs on the pool's threads; it must not throw.
  using TPrepare = std::function<void(int index, TPreparedPicture& job)>;
  // held: whether the batch is held now (polled by the threads).
  using THeld = std::function<bool()>;

  TPicturePool(int threads, int count, int64_t budgetBytes, TPrepare prepare, THeld held);
  ~TPicturePool();
  TPicturePool(const TPicturePool&) = delete;
  TPicturePool& operator=(const TPicturePool&) = delete;

  // Worker: the prepared picture of list entry `index`, waiting until it is
  // ready; null when the pool never started it (it will not now). The
  // results of earlier entries are dropped. Give the picture back with
  // Recycle once it is used, so that its buffers serve the next one.
  std::unique_ptr<TPreparedPicture> Take(int index);
  void Recycle(std::unique_ptr<TPreparedPicture> job);

  // Stops all new work and waits for the running pictures (the destructor
  // does the same).
  void Stop();

  // Tests: the most pictures that were in flight at once.
  int MostInFlight() const;

 private:
  void Run();
  bool MayStart() const;  // under mutex_
  std::unique_ptr<TPreparedPicture> FreeJob();  // under mutex_

  const int count_;
  const int maxInFlight_;
  const int64_t budget_;
  TPrepare prepare_;
  THeld held_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  int next_ = 0;       // the next entry to start
  int taken_ = 0;      // entries below this are the worker's already
  int running_ = 0;
  int mostInFlight_ = 0;
  int64_t heldBytes_ = 0;    // of the finished pictures not yet taken
  int64_t largestBytes_ = 0;  // the largest picture so far, for the ones running
  std::map<int, std::unique_ptr<TPreparedPicture>> done_;
  std::vector<std::unique_ptr<TPreparedPicture>> free_;
  std::vector<std::thread> threads_;
};
