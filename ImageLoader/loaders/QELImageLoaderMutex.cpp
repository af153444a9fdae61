#include "ImageLoader/loaders/QELImageLoaderMutex.h"

#include "platform/named_lock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// An unnamed mutex belongs to its object alone (the platform lock would share
// one state among all unnamed locks of the process). Like the named form, a
// Release by a thread that holds nothing does nothing.
struct TQELMutex::Private {
  std::mutex m;
  std::condition_variable freed;
  std::thread::id owner;
  int depth = 0;
};

TQELMutex::TQELMutex(const QString& Name) : name_(Name) {
  if (Name.isEmpty()) private_ = std::make_unique<Private>();
  else named_ = std::make_unique<plat::NamedLock>(Name);
}

TQELMutex::~TQELMutex() = default;

void TQELMutex::Acquire() {
  if (named_) {
    named_->Acquire();
    return;
  }
  Private& p = *private_;
  const auto me = std::this_thread::get_id();
  std::unique_lock l(p.m);
  if (p.depth > 0 && p.owner == me) {
    ++p.depth;
    return;
  }
  p.freed.wait(l, [&] { return p.depth == 0; });
  p.owner = me;
  p.depth = 1;
}

void TQELMutex::Release() {
  if (named_) {
    named_->Release();
    return;
  }
  Private& p = *private_;
  std::unique_lock l(p.m);
  if (p.depth == 0 || p.owner != std::this_thread::get_id()) return;
  if (--p.depth > 0) return;
  p.owner = {};
  l.unlock();
  p.freed.notify_one();
}

bool TQELMutex::IsSystemWide() const { return named_ && named_->IsSystemWide(); }
