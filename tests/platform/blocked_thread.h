#pragma once
// Proof that a thread waits for a given lock, without a pause: the kernel
// says which system call each thread of this process sits in and on what,
// and a thread in a futex says, when asked by a signal, which functions it
// waits in. Any futex would not do: a heap lock or a guard of a static's
// first use waits in one too.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

namespace testthread {

// The calling thread's kernel id, for SeenWaiting.
inline pid_t ThisThreadId() { return pid_t(::syscall(SYS_gettid)); }

// The entry of a function or a non-virtual member function, as the
// unwinder names the function a return address lies in.
template <class F>
const void* EntryOf(F function) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    // The ABI's member pointer: the entry first (a virtual one would be odd).
    const void* entry;
    std::memcpy(&entry, &function, sizeof entry);
    return entry;
  } else {
    return reinterpret_cast<const void*>(function);
  }
}

// What a thread is to be seen waiting for: an flock on a descriptor of
// `LockFile`, or (LockFile empty) a futex wait inside one of `Functions`.
struct LockWait {
  std::string LockFile;
  std::vector<const void*> Functions;
};

inline LockWait OnLockFile(const std::string& path) { return {path, {}}; }

template <class... F>
LockWait InsideOf(F... functions) {
  return {{}, {EntryOf(functions)...}};
}

namespace detail {

inline std::atomic<int> gFrameCount{-1};
inline void* gFrames[128];

inline void TellStack(int) { gFrameCount.store(::backtrace(gFrames, 128), std::memory_order_release); }

// The entries of the functions thread `tid` is in (empty when it is gone).
inline std::vector<const void*> FunctionsOf(pid_t tid) {
  static const int asking = [] {
    // The unwinder is loaded now, not first inside the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = TellStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGRTMIN + 4, &action, nullptr);
    return SIGRTMIN + 4;
  }();
  gFrameCount = -1;
  if (::syscall(SYS_tgkill, ::getpid(), tid, asking) != 0) return {};
  // The handler runs as soon as the thread leaves the kernel, unless it
  // ends first.
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  while (gFrameCount.load(std::memory_order_acquire) < 0) {
    if (::access(task.c_str(), F_OK) != 0) return {};
    std::this_thread::yield();
  }
  std::vector<const void*> entries;
  for (int i = 0; i < gFrameCount; ++i)
    entries.push_back(_Unwind_FindEnclosingFunction(static_cast<char*>(gFrames[i]) - 1));
  return entries;
}

inline std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

}  // namespace detail

// Waits until thread `tid` of this process sits in the wait `wait` names
// and answers true; answers false as soon as `finished` is true first, or
// when the kernel cannot be asked. Seen waiting there while `finished` is
// still false, the thread is held by that lock, not merely slow.
inline bool SeenWaiting(pid_t tid, const std::atomic<bool>& finished, const LockWait& wait) {
  const std::string file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const std::string lockFile = wait.LockFile.empty() ? std::string() : detail::RealPath(wait.LockFile);
  for (;;) {
    if (finished) return false;
    std::ifstream in(file);
    if (!in) return false;
    // "<call> <argument> ...", each argument in hex; "running" outside a
    // system call.
    long call = -1;
    std::string first;
    if (in >> call >> first) {
      if (!lockFile.empty() && call == SYS_flock) {
        const std::string fd = "/proc/self/fd/" + std::to_string(std::strtol(first.c_str(), nullptr, 16));
        if (detail::RealPath(fd) == lockFile) return !finished;
      } else if (lockFile.empty() && call == SYS_futex) {
        const std::vector<const void*> stack = detail::FunctionsOf(tid);
        for (const void* f : wait.Functions)
          if (std::find(stack.begin(), stack.end(), f) != stack.end()) return !finished;
      }
    }
    std::this_thread::yield();
  }
}

}  // namespace testthread
