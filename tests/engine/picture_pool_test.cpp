// The pool of threads alone, with stand-in work: every entry it claims ends
// as a result the worker can take (also when a job's allocation, the
// estimate or the work throws), the memory it counts stays within the
// budget (a picture too large for it runs alone), and hold and stop.
#include "engine/worker/PicturePool.h"

#include "ImageLoader/decoders/DecodeMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

// Allocations of a prepared picture's size fail from the armed count on:
// the pool's one allocation that may meet no memory.
namespace {
std::atomic<int> gJobAllocationsLeft{-1};  // -1: never fail
}  // namespace

void* operator new(std::size_t size) {
  if (size == sizeof(TPreparedPicture) && gJobAllocationsLeft.load() >= 0 && gJobAllocationsLeft.fetch_sub(1) <= 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A one-shot door a stand-in picture waits at.
class Door {
 public:
  void Open() {
    {
      std::lock_guard l(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The pool's memory rules with the counted limit alone: the stand-in work
// allocates nothing worth giving back.
TMemoryRules Counting(int64_t bytes) { return TMemoryRules(TMemoryLimits{bytes}); }

// What a stand-in picture leaves behind: its entry's number, and `held`
// bytes of output.
void MarkDone(int index, TPreparedPicture& job, int64_t held) {
  job.State.RealWidth = index + 1;
  job.State.Bytes = QByteArray(qsizetype(held), 'x');
  job.Valid = true;
}

enum class Fault { JobAllocation, Estimate, Work };

TEST(PicturePool, EveryClaimedEntryEndsWhateverFails) {
  struct Case {
    Fault fault;
    int threads;
  } cases[] = {
      {Fault::JobAllocation, 1}, {Fault::JobAllocation, 2}, {Fault::JobAllocation, 4},
      {Fault::Estimate, 1},      {Fault::Estimate, 3},      {Fault::Work, 1},
      {Fault::Work, 3},
  };
  constexpr int kCount = 12;
  constexpr int kBad = 2;  // the entry whose estimate or work throws
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fault " << int(c.fault) << ", " << c.threads << " threads");
    // The third job the pool allocates fails, and every one after it.
    if (c.fault == Fault::JobAllocation) gJobAllocationsLeft = 2;
    std::vector<std::unique_ptr<TPreparedPicture>> results;
    {
      TPicturePool pool(
          c.threads, kCount, Counting(int64_t{1} << 30),
          [&](int index, TPreparedPicture&) -> int64_t {
            if (c.fault == Fault::Estimate && index == kBad) throw std::runtime_error("estimate");
            return 1000;
          },
          [&](int index, TPreparedPicture& job) {
            if (c.fault == Fault::Work && index == kBad) throw std::runtime_error("work");
            MarkDone(index, job, 10);
          });
      // The worker takes every entry in order without using any result, so
      // the pool keeps no job free and must allocate a new one each time.
      for (int i = 0; i < kCount; ++i) results.push_back(pool.Take(i));
    }
    gJobAllocationsLeft = -1;
    bool anyDone = false;
    for (int i = 0; i < kCount; ++i) {
      const auto& r = results[size_t(i)];
      // Null: never started, the worker does it. Not valid: the worker does
      // it again. Valid: it is this entry's.
      if (r && r->Valid) {
        EXPECT_EQ(r->State.RealWidth, i + 1) << i;
        anyDone = true;
      }
      if (c.fault != Fault::JobAllocation && i == kBad) {
        EXPECT_TRUE(r && !r->Valid);
      }
    }
    EXPECT_TRUE(anyDone);
  }
}

TEST(PicturePool, KeepsWithinTheBudgetAndRunsAnOversizedPictureAlone) {
  constexpr int64_t kBudget = 1000;
  // Estimated costs and what each result then holds.
  struct Picture {
    int64_t cost;
    int64_t held;
  };
  const std::vector<Picture> pictures = {
      {300, 50}, {300, 50}, {300, 50}, {200, 20}, {1500, 100}, {100, 10}, {100, 10}, {900, 80},
      {100, 10}, {400, 40}, {400, 40}, {400, 40}, {2500, 10},  {50, 5},   {50, 5},   {50, 5},
  };
  for (int threads : {1, 2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::mutex m;
    int64_t runningCost = 0;
    int running = 0;
    int64_t mostRunningCost = 0;
    bool oversizedShared = false;
    {
      TPicturePool pool(
          threads, int(pictures.size()), Counting(kBudget),
          [&](int index, TPreparedPicture&) { return pictures[size_t(index)].cost; },
          [&](int index, TPreparedPicture& job) {
            const Picture& p = pictures[size_t(index)];
            {
              std::lock_guard l(m);
              runningCost += p.cost;
              ++running;
              mostRunningCost = std::max(mostRunningCost, runningCost);
              if (p.cost > kBudget && running > 1) oversizedShared = true;
            }
            // Some work, so that pictures overlap where the pool lets them.
            for (int i = 0; i < 2000; ++i) std::this_thread::yield();
            {
              std::lock_guard l(m);
              if (p.cost > kBudget && running > 1) oversizedShared = true;
              runningCost -= p.cost;
              --running;
            }
            MarkDone(index, job, p.held);
          });
      for (int i = 0; i < int(pictures.size()); ++i) {
        std::unique_ptr<TPreparedPicture> job = pool.Take(i);
        ASSERT_TRUE(job && job->Valid) << i;
        EXPECT_EQ(job->State.RealWidth, i + 1);
        pool.Recycle(std::move(job));
      }
      // Pictures that fit run within the budget; a larger one only alone,
      // with nothing else counted.
      EXPECT_LE(pool.MostBytesInUse(), 2500);
      EXPECT_LE(pool.MostInFlight(), threads * 2);
    }
    EXPECT_FALSE(oversizedShared);
    // The oversized ones ran alone, so what ran beside another fits.
    EXPECT_TRUE(mostRunningCost <= kBudget || mostRunningCost == 1500 || mostRunningCost == 2500)
        << mostRunningCost;
  }
}

// A decoder's step counts only while it is held: more pictures run than
// could hold their steps all at once, the steps held together stay within
// what the budget leaves beside the pictures, and none waits for ever (the
// budget keeps room for a step beside every picture it starts).
TEST(PicturePool, StepsCountWhileHeldAndNeverAllWait) {
  struct Case {
    int64_t budget, base, step;
    int threads;
    int mostRunning;  // at least this many pictures ran at once
  };
  const Case cases[] = {
      // Room for four pictures with two steps; without steps only two of
      // base and step would fit.
      {1000, 100, 300, 8, 3},
      // Room for one picture with its step: one at a time, never stuck.
      {400, 100, 300, 4, 1},
      // A step larger than the budget: the picture runs alone, its step too.
      {300, 100, 500, 4, 1},
  };
  constexpr int kCount = 24;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", base " << c.base << ", step " << c.step);
    std::mutex m;
    int running = 0, mostRunning = 0, stepsHeld = 0, mostSteps = 0;
    int64_t mostHeld = 0;
    {
      TPicturePool pool(
          c.threads, kCount, Counting(c.budget),
          [&](int, TPreparedPicture& job) {
            job.StepBytes = c.step;
            return c.base;
          },
          [&](int index, TPreparedPicture& job) {
            {
              std::lock_guard l(m);
              mostRunning = std::max(mostRunning, ++running);
            }
            for (int i = 0; i < 500; ++i) std::this_thread::yield();
            {
              TDecodeMemoryStep step;
              step.Acquire();
              {
                std::lock_guard l(m);
                mostSteps = std::max(mostSteps, ++stepsHeld);
                mostHeld = std::max(mostHeld, running * c.base + stepsHeld * c.step);
              }
              for (int i = 0; i < 200; ++i) std::this_thread::yield();
              std::lock_guard l(m);
              --stepsHeld;
            }
            {
              std::lock_guard l(m);
              --running;
            }
            MarkDone(index, job, 0);
          });
      for (int i = 0; i < kCount; ++i) {
        std::unique_ptr<TPreparedPicture> job = pool.Take(i);
        ASSERT_TRUE(job && job->Valid) << i;
        pool.Recycle(std::move(job));
      }
      EXPECT_LE(pool.MostBytesInUse(), std::max(c.budget, c.base + c.step));
    }
    EXPECT_GE(mostRunning, c.mostRunning);
    if (c.base + c.step <= c.budget) EXPECT_LE(mostHeld, c.budget);
    else EXPECT_EQ(mostRunning, 1);
    EXPECT_GE(mostSteps, 1);
  }
}

TEST(PicturePool, HoldStartsNothingNewAndReleaseGoesOn) {
  Door first;
  Door started;
  std::atomic<int> claimed{0};
  TPicturePool pool(
      1, 3, Counting(int64_t{1} << 30),
      [&](int, TPreparedPicture&) -> int64_t {
        ++claimed;
        return 1;
      },
      [&](int index, TPreparedPicture& job) {
        if (index == 0) {
          started.Open();
          first.Wait();
        }
        MarkDone(index, job, 1);
      });
  started.Wait();
  // Held while the first picture runs: it finishes, and the one thread
  // claims no other. The thread hands its result over and goes back to
  // waiting in one hold of the pool's lock, so once the result is taken
  // the thread has already decided.
  pool.SetHeld(true);
  first.Open();
  std::unique_ptr<TPreparedPicture> job = pool.Take(0);
  ASSERT_TRUE(job && job->Valid);
  pool.Recycle(std::move(job));
  EXPECT_EQ(claimed, 1);
  pool.SetHeld(false);
  for (int i = 1; i < 3; ++i) {
    job = pool.Take(i);
    ASSERT_TRUE(job && job->Valid);
    EXPECT_EQ(job->State.RealWidth, i + 1);
    pool.Recycle(std::move(job));
  }
}

TEST(PicturePool, StopWaitsForTheRunningPictureAndReleasesTheWorker) {
  Door first;
  Door started;
  std::atomic<bool> finished{false};
  TPicturePool pool(
      2, 6, Counting(int64_t{1} << 30), [](int, TPreparedPicture&) -> int64_t { return 1; },
      [&](int index, TPreparedPicture& job) {
        if (index == 0) {
          started.Open();
          first.Wait();
          finished = true;
        }
        MarkDone(index, job, 1);
      });
  started.Wait();
  std::unique_ptr<TPreparedPicture> taken;
  std::thread worker([&] { taken = pool.Take(0); });
  std::thread stopper([&] { pool.Stop(); });
  first.Open();
  stopper.join();
  worker.join();
  // Stop returned only once the running picture was done.
  EXPECT_TRUE(finished);
  // After the stop nothing is left to wait for.
  EXPECT_EQ(pool.Take(1), nullptr);
  EXPECT_EQ(pool.Take(5), nullptr);
}

// The cancel question holds the batch, then Yes terminates it: a worker
// already waiting for a picture that the hold keeps from starting must wake,
// and nothing may start after.
TEST(PicturePool, TerminateWakesAWorkerWaitingForAPictureNotStarted) {
  for (const bool holdFirst : {true, false}) {
    SCOPED_TRACE(holdFirst);
    THoldGate gate;
    Door estimating;
    Door estimated;
    std::atomic<int> started{0};
    TPicturePool pool(
        2, 4, Counting(int64_t{1} << 30),
        [&](int index, TPreparedPicture&) -> int64_t {
          if (index == 0) {
            estimating.Open();
            estimated.Wait();
          }
          return 1;
        },
        [&](int index, TPreparedPicture& job) {
          ++started;
          MarkDone(index, job, 1);
        });
    pool.Follow(gate);
    // Entry 0 is claimed and still being estimated when the hold comes, so
    // it cannot start before the worker asks for it.
    estimating.Wait();
    if (holdFirst) gate.Hold();
    std::unique_ptr<TPreparedPicture> taken = std::make_unique<TPreparedPicture>();
    std::thread worker([&] { taken = pool.Take(0); });
    while (!pool.WorkerWaits()) std::this_thread::yield();
    if (!holdFirst) gate.Hold();
    estimated.Open();
    gate.Terminate();
    worker.join();
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(pool.Take(1), nullptr);
  }
}

TEST(PicturePool, AloneWaitsUntilNoPictureRuns) {
  Door first;
  Door started;
  std::atomic<int> running{0};
  std::atomic<bool> firstDone{false};
  TPicturePool pool(
      2, 4, Counting(int64_t{1} << 30), [](int, TPreparedPicture&) -> int64_t { return 1; },
      [&](int index, TPreparedPicture& job) {
        ++running;
        if (index == 1) {
          started.Open();
          first.Wait();
          firstDone = true;
        }
        MarkDone(index, job, 1);
        --running;
      });
  std::unique_ptr<TPreparedPicture> job = pool.Take(0);
  ASSERT_TRUE(job);
  pool.Recycle(std::move(job));
  started.Wait();
  // The worker goes to work on a picture itself while entry 1 still runs.
  std::thread opener([&] { first.Open(); });
  pool.BeginAlone();
  EXPECT_TRUE(firstDone);
  EXPECT_EQ(running, 0);
  opener.join();
  pool.EndAlone();
  for (int i = 1; i < 4; ++i) {
    job = pool.Take(i);
    ASSERT_TRUE(job && job->Valid);
    EXPECT_EQ(job->State.RealWidth, i + 1);
    pool.Recycle(std::move(job));
  }
}

// A picture that failed in the pool for want of memory is worked on alone
// with all the memory: the results finished ahead of it let theirs go and
// come back as failures, for the worker to do itself; every entry still ends
// as a result, none is made twice.
TEST(PicturePool, AloneForMemoryLetsFinishedResultsGo) {
  constexpr int kCount = 6;
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> made(kCount, 0);
  int finished = 0;
  TPicturePool pool(
      2, kCount, Counting(int64_t{1} << 30), [](int, TPreparedPicture&) -> int64_t { return 1; },
      [&](int index, TPreparedPicture& job) {
        if (index == 0) {
          job.OutOfMemory = true;  // left to the worker
        } else {
          MarkDone(index, job, 1000);
        }
        std::lock_guard l(m);
        ++made[size_t(index)];
        ++finished;
        cv.notify_all();
      });
  std::unique_ptr<TPreparedPicture> job = pool.Take(0);
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->Valid);
  ASSERT_TRUE(job->OutOfMemory);
  pool.Recycle(std::move(job));
  {
    // Up to two per thread in flight: entries 1 to 3 finish and wait.
    std::unique_lock l(m);
    cv.wait(l, [&] { return finished >= 4; });
  }
  pool.BeginAlone(true);
  std::vector<int> madeBefore;
  {
    std::lock_guard l(m);
    madeBefore = made;
  }
  pool.EndAlone();
  int letGo = 0;
  for (int i = 1; i < kCount; ++i) {
    job = pool.Take(i);
    ASSERT_TRUE(job) << i;
    if (madeBefore[size_t(i)] == 1) {
      // Finished before: its memory went, the worker does it.
      EXPECT_FALSE(job->Valid) << i;
      EXPECT_EQ(job->State.BytesHeld(), 0) << i;
      ++letGo;
    } else {
      EXPECT_TRUE(job->Valid) << i;
      EXPECT_EQ(job->State.RealWidth, i + 1);
    }
    pool.Recycle(std::move(job));
  }
  EXPECT_GE(letGo, 3);
  std::lock_guard l(m);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(made[size_t(i)], 1) << i;
}

}  // namespace
