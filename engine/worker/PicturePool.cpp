#include "engine/worker/PicturePool.h"

#include "platform/names.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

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

TPicturePool::TPicturePool(int threads, int count, int64_t budgetBytes, TPrepare prepare, THeld held)
    : count_(count),
      maxInFlight_(std::max(threads, 1) + 1),
      budget_(budgetBytes),
      prepare_(std::move(prepare)),
      held_(std::move(held)) {
  threads = std::max(threads, 1);
  threads_.reserve(size_t(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // Fewer threads than asked still work; none at all leaves every picture
    // to the worker.
  }
}

TPicturePool::~TPicturePool() { Stop(); }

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
  done_.clear();
}

int TPicturePool::MostInFlight() const {
  std::lock_guard lock(mutex_);
  return mostInFlight_;
}

bool TPicturePool::MayStart() const {
  if (next_ >= count_) return false;
  const int inFlight = next_ - taken_;
  if (inFlight >= maxInFlight_) return false;
  // The first picture in flight always may go, whatever its size.
  if (inFlight == 0) return true;
  return heldBytes_ + int64_t(running_ + 1) * largestBytes_ <= budget_;
}

std::unique_ptr<TPreparedPicture> TPicturePool::FreeJob() {
  if (free_.empty()) return std::make_unique<TPreparedPicture>();
  std::unique_ptr<TPreparedPicture> job = std::move(free_.back());
  free_.pop_back();
  return job;
}

void TPicturePool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A held batch starts nothing new; the hold is polled, as the gate
    // tells nobody but the worker when it is released.
    while (!stop_ && (!MayStart() || (held_ && held_())))
      changed_.wait_for(lock, std::chrono::milliseconds(20));
    if (stop_) return;
    const int index = next_++;
    ++running_;
    mostInFlight_ = std::max(mostInFlight_, next_ - taken_);
    std::unique_ptr<TPreparedPicture> job;
    try {
      job = FreeJob();
    } catch (...) {
      --running_;
      continue;  // left to the worker
    }
    lock.unlock();
    job->Valid = false;
    job->State.Reset();
    prepare_(index, *job);
    const int64_t bytes = job->State.BytesHeld();
    lock.lock();
    --running_;
    largestBytes_ = std::max(largestBytes_, bytes);
    if (index < taken_ || stop_) {
      job->Source.Close();
      free_.push_back(std::move(job));
    } else {
      heldBytes_ += bytes;
      done_[index] = std::move(job);
    }
    changed_.notify_all();
  }
}

std::unique_ptr<TPreparedPicture> TPicturePool::Take(int index) {
  std::unique_lock lock(mutex_);
  // Earlier entries the worker passed by (skipped before any picture was
  // needed) are dropped.
  for (auto it = done_.begin(); it != done_.end() && it->first < index;) {
    heldBytes_ -= it->second->State.BytesHeld();
    it->second->Source.Close();
    free_.push_back(std::move(it->second));
    it = done_.erase(it);
  }
  taken_ = std::max(taken_, index);
  if (index >= next_) {
    // Never started: the worker does it, and the pool goes on after it.
    next_ = std::max(next_, index + 1);
    taken_ = next_;
    changed_.notify_all();
    return nullptr;
  }
  changed_.wait(lock, [&] { return done_.count(index) > 0 || stop_; });
  auto it = done_.find(index);
  if (it == done_.end()) return nullptr;
  std::unique_ptr<TPreparedPicture> job = std::move(it->second);
  done_.erase(it);
  taken_ = std::max(taken_, index + 1);
  heldBytes_ -= job->State.BytesHeld();
  changed_.notify_all();
  return job;
}

void TPicturePool::Recycle(std::unique_ptr<TPreparedPicture> job) {
  if (!job) return;
  job->Source.Close();
  std::lock_guard lock(mutex_);
  free_.push_back(std::move(job));
}
