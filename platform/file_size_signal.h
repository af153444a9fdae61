#pragma once
// Under a file size limit (ulimit -f) the kernel ends the process with
// SIGXFSZ when a write passes the limit, leaving a temporary file behind and
// the work unfinished. Held off for this thread while writing, the signal
// turns into EFBIG instead, a write error like a full disk; the one it leaves
// pending is taken back before the thread's mask returns, so it cannot end
// the program later. A caller that blocks the signal itself keeps it.
#include <signal.h>

namespace plat {

class FileSizeSignalHold {
 public:
  FileSizeSignalHold();
  ~FileSizeSignalHold();
  FileSizeSignalHold(const FileSizeSignalHold&) = delete;
  FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool held_ = false;
};

}  // namespace plat
