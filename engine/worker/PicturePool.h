#pragma once
// The threads that work ahead of a batch's worker.
//
// The worker commits its pictures strictly in list order; the pool decodes,
// resamples and encodes the ones to come meanwhile, each on the next free
// thread, so the worker mostly finds its next picture ready. The pool never
// logs, counts or writes a file: what it made is only the worker's to use or
// drop.
//
// Memory: before a picture starts, its cost is estimated from its header
// (decoder buffers included); while it runs the estimate counts, once done
// what it really holds, and the worker's current picture counts until the
// worker takes the next one (by then the worker must have let its buffers
// go). A job's buffers go when its result is used or dropped: the heap
// keeps their pages for the next picture. What is counted, when a picture
// starts or runs alone and when the heap gives its kept pages back are the
// memory rules' (MemoryRules.h).
//
// A decoder's step (DecodeMemory.h) counts only while the decoder holds it:
// a thread asking for its picture's step waits until the budget has room,
// or until no other step is held. A picture starts only when the budget
// also keeps room for two of the largest step of the pictures running, so
// that a step can always be had once the steps held are given back, and
// two pictures may take theirs at once.
//
// Order: pictures start in list order, so a large one waiting for memory is
// not overtaken for ever; up to two per thread may be in flight (started
// or finished and not yet taken), so a slow picture does not keep the other
// threads idle. Holding stops new starts (the pictures already started
// finish); so does the worker's own work on a picture (BeginAlone), which
// also waits until no picture runs. A cancel stops new starts for good and
// wakes the worker. Destroying the pool waits for the running ones and
// drops every result.
#include "ImageLoader/loaders/PictureSource.h"
#include "engine/worker/HoldGate.h"
#include "engine/worker/MemoryRules.h"
#include "engine/worker/PictureWork.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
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
  bool OutOfMemory = false;  // it failed for want of memory
  // Set by the estimate: held beyond its bytes for the decoder's one step
  // (DecodeMemory.h).
  int64_t StepBytes = 0;
};

class TPicturePool {
 public:
  // Both run on the pool's threads, outside its lock. estimate reads what it
  // needs of the picture's header into the job and answers the most bytes
  // the picture's work will hold at once; prepare does the work. An
  // exception from either leaves the picture to the worker.
  using TEstimate = std::function<int64_t(int index, TPreparedPicture& job)>;
  using TPrepare = std::function<void(int index, TPreparedPicture& job)>;

  // `memory` holds the limits the pool counts against and steers the heap.
  TPicturePool(int threads, int count, const TMemoryRules& memory, TEstimate estimate, TPrepare prepare);
  ~TPicturePool();
  TPicturePool(const TPicturePool&) = delete;
  TPicturePool& operator=(const TPicturePool&) = delete;

  // Worker: the prepared picture of list entry `index`, waiting until it is
  // ready (the pool claims it next when it has not yet); null when the pool
  // is stopped or has no thread left (then the worker does it). The
  // results of earlier entries are dropped, and the memory of the picture
  // taken before counts no more. Give the job back with Recycle once it is
  // used.
  std::unique_ptr<TPreparedPicture> Take(int index);
  void Recycle(std::unique_ptr<TPreparedPicture> job);

  // Worker: the picture in hand is worked on by the worker itself. Waits
  // until no picture runs in the pool, and none starts until EndAlone; so a
  // picture that failed in the pool is tried again as on one thread. With
  // freeAll (it failed for want of memory), the finished pictures not yet
  // taken let their memory go too: they come back invalid, for the worker
  // to do itself.
  void BeginAlone(bool freeAll = false);
  void EndAlone();

  // The batch is held (no picture starts) or released.
  void SetHeld(bool held);
  // The batch is cancelled: nothing starts any more, and a worker waiting
  // in Take wakes with nothing (the pictures it waited for would never
  // start while the cancel holds the batch). Unlike Stop, waits for nothing:
  // a thread may call it while the worker waits on it.
  void Cancel();
  // Holds and cancels with `gate` (at once, and on each change) until the
  // pool goes; the gate must outlive the pool.
  void Follow(THoldGate& gate);

  // Stops all new work and waits for the running pictures (the destructor
  // does the same).
  void Stop();

  // Tests: the most pictures that were in flight at once, and the most bytes
  // counted against the budget at once.
  int MostInFlight() const;
  int64_t MostBytesInUse() const;
  // Tests: true while the worker waits in Take.
  bool WorkerWaits() const;

 private:
  void Run();
  class TStepGate;
  int64_t BytesInUse() const;                                   // under mutex_
  bool MayStart(int index, int64_t cost, int64_t step) const;   // under mutex_
  // A running picture's step, on its thread.
  void AcquireStep(int64_t bytes);
  void ReleaseStep(int64_t bytes);
  // Under mutex_: the result kept for the worker, or dropped when the worker
  // passed it by.
  void Finish(int index, std::unique_ptr<TPreparedPicture> job);
  // Under mutex_: a job kept for the next picture, without its buffers.
  void Drop(std::unique_ptr<TPreparedPicture> job);

  const int count_;
  const int maxInFlight_;
  TMemoryRules memory_;  // used under mutex_
  TEstimate estimate_;
  TPrepare prepare_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool held_ = false;
  bool alone_ = false;
  bool workerWaits_ = false;
  THoldGate* gate_ = nullptr;  // followed
  int next_ = 0;       // the next entry to claim
  int taken_ = 0;      // entries below this are the worker's already
  int running_ = 0;
  int alive_ = 0;      // threads that may still claim entries
  int mostInFlight_ = 0;
  int64_t heldBytes_ = 0;      // of the finished pictures not yet taken
  int64_t runningBytes_ = 0;   // the estimates of the running ones
  int64_t workerBytes_ = 0;    // the picture the worker took last
  int64_t stepBytes_ = 0;      // the steps held
  int64_t mostBytes_ = 0;
  // The steps of the running pictures, one entry each (reserved for every
  // thread: never grows after a claim).
  std::vector<int64_t> runningSteps_;
  // Per entry, made whole before any thread starts, so that no step after a
  // claim allocates: claimed and not started yet; the finished result.
  std::vector<char> waiting_;
  std::vector<std::unique_ptr<TPreparedPicture>> done_;
  std::vector<std::unique_ptr<TPreparedPicture>> free_;
  std::vector<std::thread> threads_;
};
