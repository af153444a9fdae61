#include "engine/worker/PicturePool.h"

#include "ImageLoader/decoders/DecodeMemory.h"
#include "platform/names.h"

#include <sys/stat.h>

#include <algorithm>

TFileIdentity FileIdentityOf(const QString& path) {
  TFileIdentity id;
  struct stat st {};
  if (::stat(plat::SystemName(path).constData(), &st) != 0) return id;
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Size = int64_t(st.st_size);
  id.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

namespace {

// Pictures in flight per thread: enough that a slow picture at the head of
// the list leaves the other threads work to do; the budget bounds the memory.
constexpr int kInFlightPerThread = 2;

}  // namespace

TPicturePool::TPicturePool(int threads, int count, const TMemoryRules& memory, TEstimate estimate, TPrepare prepare)
    : count_(std::max(count, 0)),
      maxInFlight_(std::max(threads, 1) * kInFlightPerThread),
      memory_(memory),
      estimate_(std::move(estimate)),
      prepare_(std::move(prepare)),
      waiting_(size_t(count_), 0),
      done_(size_t(count_)) {
  threads = std::max(threads, 1);
  runningSteps_.reserve(size_t(threads));
  // Every job there can be at once: those in flight, one per thread and the
  // worker's; Drop then never allocates.
  free_.reserve(size_t(maxInFlight_ + threads + 2));
  threads_.reserve(size_t(threads));
  try {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { Run(); });
      std::lock_guard lock(mutex_);
      ++alive_;
    }
  } catch (...) {
    // Fewer threads than asked still work; none at all leaves every picture
    // to the worker.
  }
}

TPicturePool::~TPicturePool() {
  if (gate_) gate_->Watch({});
  Stop();
}

void TPicturePool::Follow(THoldGate& gate) {
  if (gate_) gate_->Watch({});
  gate_ = &gate;
  gate.Watch([this](bool held, bool terminated) {
    SetHeld(held);
    if (terminated) Cancel();
  });
}

void TPicturePool::Cancel() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
}

void TPicturePool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  for (auto& job : done_) job.reset();
  free_.clear();
  heldBytes_ = 0;
}

int TPicturePool::MostInFlight() const {
  std::lock_guard lock(mutex_);
  return mostInFlight_;
}

int64_t TPicturePool::MostBytesInUse() const {
  std::lock_guard lock(mutex_);
  return mostBytes_;
}

bool TPicturePool::WorkerWaits() const {
  std::lock_guard lock(mutex_);
  return workerWaits_;
}

void TPicturePool::SetHeld(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  changed_.notify_all();
}

void TPicturePool::BeginAlone(bool freeAll) {
  std::unique_lock lock(mutex_);
  alone_ = true;
  // The worker's own picture counts in full: nothing else may run with it.
  changed_.wait(lock, [this] { return running_ == 0 || stop_; });
  if (!freeAll || stop_) return;
  // Nor may what the pictures ahead of it hold: a limit on the process's
  // memory that the estimates do not know stopped this one already. Their
  // results stay as failures (the worker does them itself, alone), so that
  // no entry is claimed twice.
  for (int i = taken_; i < count_; ++i) {
    TPreparedPicture* job = done_[size_t(i)].get();
    if (!job) continue;
    heldBytes_ -= job->State.BytesHeld();
    job->State.ReleaseBuffers();
    job->Valid = false;
  }
}

void TPicturePool::EndAlone() {
  {
    std::lock_guard lock(mutex_);
    alone_ = false;
  }
  changed_.notify_all();
}

int64_t TPicturePool::BytesInUse() const { return heldBytes_ + runningBytes_ + workerBytes_ + stepBytes_; }

bool TPicturePool::MayStart(int index, int64_t cost, int64_t step) const {
  if (held_ || alone_) return false;
  // In list order: an earlier picture that waits for memory goes first.
  for (int i = taken_; i < index; ++i)
    if (waiting_[size_t(i)]) return false;
  const int64_t inUse = BytesInUse();
  // Room for two of the largest step besides the steps already held (they
  // come back): a step is short beside the rest of a picture's decode (a
  // camera RAW file's development beside its reading), and with room for
  // one only, every picture's step would wait for the one before.
  int64_t largestStep = step;
  for (const int64_t s : runningSteps_) largestStep = std::max(largestStep, s);
  const int64_t stepRoom = std::max<int64_t>(2 * largestStep - stepBytes_, 0);
  // Too large to fit beside anything: it goes alone.
  return memory_.MayStart(inUse, cost, stepRoom, inUse == 0 && running_ == 0);
}

// The gate a running picture's decoder asks on the picture's thread.
class TPicturePool::TStepGate final : public TDecodeMemory {
 public:
  TStepGate(TPicturePool& pool, int64_t bytes) : pool_(pool), bytes_(bytes) {}
  ~TStepGate() override {
    // A step not given back (a decoder that threw past its own scope) is.
    if (held_) pool_.ReleaseStep(bytes_);
  }
  void Acquire() override {
    if (held_ || bytes_ <= 0) return;
    pool_.AcquireStep(bytes_);
    held_ = true;
  }
  void Release() override {
    if (!held_) return;
    held_ = false;
    pool_.ReleaseStep(bytes_);
  }

 private:
  TPicturePool& pool_;
  const int64_t bytes_;
  bool held_ = false;
};

void TPicturePool::AcquireStep(int64_t bytes) {
  std::unique_lock lock(mutex_);
  // Never all waiting: with no step held, the budget kept room for this one.
  changed_.wait(lock, [&] { return memory_.MayTakeStep(BytesInUse(), bytes, stepBytes_ == 0); });
  memory_.KeepKeptPagesWithin(BytesInUse() + bytes);
  stepBytes_ += bytes;
  mostBytes_ = std::max(mostBytes_, BytesInUse());
}

void TPicturePool::ReleaseStep(int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    stepBytes_ -= bytes;
    // The decoder has just freed its largest blocks: kept, they would sit
    // beside the blocks the other pictures make next.
    memory_.KeepKeptPagesWithin(BytesInUse());
  }
  changed_.notify_all();
}

void TPicturePool::Drop(std::unique_ptr<TPreparedPicture> job) {
  if (!job) return;
  // The file's bytes go with the picture: a job kept for the next one would
  // hold the largest file it read, counted nowhere.
  job->Source = TPictureSource();
  // Its buffers go: the heap keeps their pages for the next picture, and a
  // job keeping them would count them twice, as its own and in the estimate
  // of the picture that reuses them.
  job->State.ReleaseBuffers();
  if (free_.size() < free_.capacity()) free_.push_back(std::move(job));
}

void TPicturePool::Finish(int index, std::unique_ptr<TPreparedPicture> job) {
  if (index < taken_ || stop_) {
    Drop(std::move(job));
  } else {
    heldBytes_ += job->State.BytesHeld();
    done_[size_t(index)] = std::move(job);
  }
  changed_.notify_all();
}

void TPicturePool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return stop_ || (!held_ && !alone_ && next_ < count_ && next_ - taken_ < maxInFlight_);
    });
    if (stop_) return;
    // The job exists before the entry is claimed: a claimed entry always
    // ends as a result, or the worker would wait for it for ever.
    std::unique_ptr<TPreparedPicture> job;
    try {
      if (free_.empty()) {
        job = std::make_unique<TPreparedPicture>();
      } else {
        job = std::move(free_.back());
        free_.pop_back();
      }
    } catch (...) {
      // This thread ends; the others and the worker do the rest.
      --alive_;
      changed_.notify_all();
      return;
    }
    const int index = next_++;
    waiting_[size_t(index)] = 1;
    mostInFlight_ = std::max(mostInFlight_, next_ - taken_);
    lock.unlock();

    job->Valid = false;
    job->OutOfMemory = false;
    job->State.Reset();
    job->StepBytes = 0;
    int64_t cost = 0;
    bool failed = false;
    int64_t step = 0;
    try {
      cost = std::max<int64_t>(estimate_(index, *job), 0);
      step = std::max<int64_t>(job->StepBytes, 0);
    } catch (...) {
      failed = true;
    }

    lock.lock();
    changed_.wait(lock, [&] {
      if (stop_ || failed || index < taken_) return true;
      return MayStart(index, cost, step);
    });
    waiting_[size_t(index)] = 0;
    if (stop_ || failed || index < taken_) {
      // Failed: left to the worker, which meets the failure in its own order.
      Finish(index, std::move(job));
      continue;
    }
    // Kept pages would not serve a decoder with a step (its blocks are
    // sized by its file); other pictures reuse the pages of the ones before.
    if (step > 0)
      memory_.KeepKeptPagesWithin(BytesInUse() + cost);
    else
      memory_.KeepResidentWithin(cost);
    ++running_;
    runningBytes_ += cost;
    runningSteps_.push_back(step);
    mostBytes_ = std::max(mostBytes_, BytesInUse());
    // The next entry in the list may now start too.
    changed_.notify_all();
    lock.unlock();

    {
      TStepGate gate(*this, step);
      const TDecodeMemoryScope scope(&gate);
      try {
        prepare_(index, *job);
      } catch (...) {
        job->Valid = false;
      }
    }
    // The worker takes only the result: the file's bytes, which count
    // against no budget once the picture is done, go now rather than when
    // the worker comes to it (their memory too, not only the bytes).
    job->Source = TPictureSource();

    lock.lock();
    --running_;
    runningBytes_ -= cost;
    runningSteps_.erase(std::find(runningSteps_.begin(), runningSteps_.end(), step));
    Finish(index, std::move(job));
  }
}

std::unique_ptr<TPreparedPicture> TPicturePool::Take(int index) {
  std::unique_lock lock(mutex_);
  // The worker is done with the picture it took before.
  workerBytes_ = 0;
  // Earlier entries the worker passed by (skipped before any picture was
  // needed) are dropped.
  for (int i = taken_; i < std::min(index, count_); ++i) {
    if (!done_[size_t(i)]) continue;
    heldBytes_ -= done_[size_t(i)]->State.BytesHeld();
    Drop(std::move(done_[size_t(i)]));
  }
  taken_ = std::max(taken_, index);
  if (index >= count_) return nullptr;
  // Not claimed yet: the pool skips what the worker passed by and claims
  // this one next.
  if (index >= next_) next_ = index;
  // Memory was given back: a picture waiting for it may start.
  changed_.notify_all();
  // Left to the worker when no thread is left to claim it.
  workerWaits_ = true;
  changed_.wait(lock, [&] { return done_[size_t(index)] != nullptr || stop_ || (alive_ == 0 && index >= next_); });
  workerWaits_ = false;
  if (index >= next_) {
    next_ = index + 1;
    taken_ = next_;
    changed_.notify_all();
    return nullptr;
  }
  std::unique_ptr<TPreparedPicture> job = std::move(done_[size_t(index)]);
  taken_ = std::max(taken_, index + 1);
  if (job) {
    const int64_t bytes = job->State.BytesHeld();
    heldBytes_ -= bytes;
    workerBytes_ = bytes;
  }
  changed_.notify_all();
  return job;
}

void TPicturePool::Recycle(std::unique_ptr<TPreparedPicture> job) {
  if (!job) return;
  std::lock_guard lock(mutex_);
  Drop(std::move(job));
}
