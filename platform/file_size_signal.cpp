/*
 * Blocks SIGXFSZ for the calling thread for the object's lifetime, so that a write past the size
 * limit fails with EFBIG. The destructor takes back any signal left pending and restores the
 * previous mask.
 */
#include "platform/file_size_signal.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace plat {

FileSizeSignalHold::FileSizeSignalHold() {
  ::sigemptyset(&set_);
  ::sigaddset(&set_, SIGXFSZ);
  held_ = ::pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
}

FileSizeSignalHold::~FileSizeSignalHold() {
  if (!held_) return;
  const int savedErrno = errno;
  // Only when the signal was not blocked before is a pending one known to come from this hold; it
  // is then consumed with a zero wait.
  if (!::sigismember(&old_, SIGXFSZ)) {
    sigset_t pending;
    if (::sigpending(&pending) == 0 && ::sigismember(&pending, SIGXFSZ) == 1) {
      const timespec now{0, 0};
      while (::sigtimedwait(&set_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  errno = savedErrno;
}

}  // namespace plat
