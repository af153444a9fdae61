#pragma once
// Proof that a thread waits for a lock, without a pause: the kernel says
// which system call each thread of this process sits in.
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace testthread {

// The calling thread's kernel id, for SeenWaiting.
inline pid_t ThisThreadId() { return pid_t(::syscall(SYS_gettid)); }

// Waits until thread `tid` of this process sits in a wait for a lock (a
// futex, as mutexes and condition variables wait, or flock) and answers
// true; answers false as soon as `finished` is true first, or when the
// kernel cannot be asked. Seen waiting while `finished` is still false, the
// thread is held by something, not merely slow.
inline bool SeenWaiting(pid_t tid, const std::atomic<bool>& finished) {
  const std::string file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  for (;;) {
    if (finished) return false;
    std::ifstream in(file);
    if (!in) return false;
    long call = -1;  // the line reads "running" outside a system call
    if (in >> call && (call == SYS_futex || call == SYS_flock)) return !finished;
    std::this_thread::yield();
  }
}

}  // namespace testthread
