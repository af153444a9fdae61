/*
 * Keeps all gate state under one mutex: Hold, Release and Terminate set flags and call the watcher
 * inside the lock, then notify CheckPoint after unlocking. stop_ latches when held meets
 * terminated, so a later Release still leaves CheckPoint returning false.
 */
#include "engine/worker/HoldGate.h"

void THoldGate::Hold() {
  {
    std::lock_guard lock(mutex_);
    held_ = true;
    // Terminate came first: the pair now stops the worker.
    if (terminated_) stop_ = true;
    if (watcher_) watcher_(true, terminated_);
  }
  changed_.notify_all();
}

void THoldGate::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    if (watcher_) watcher_(false, terminated_);
  }
  changed_.notify_all();
}

void THoldGate::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
    if (held_) stop_ = true;
    if (watcher_) watcher_(held_, true);
  }
  changed_.notify_all();
}

bool THoldGate::Terminated() const {
  std::lock_guard lock(mutex_);
  return terminated_;
}

bool THoldGate::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool THoldGate::CheckPoint() {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  // The predicate is rechecked on each wake, so spurious wakeups keep waiting.
  changed_.wait(lock, [this] { return !held_ || stop_; });
  waiting_ = false;
  return !stop_;
}

bool THoldGate::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void THoldGate::Watch(std::function<void(bool held, bool terminated)> watcher) {
  std::lock_guard lock(mutex_);
  watcher_ = std::move(watcher);
  if (watcher_) watcher_(held_, terminated_);
}
