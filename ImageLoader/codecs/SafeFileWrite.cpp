#include "ImageLoader/codecs/SafeFileWrite.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace codecs {

namespace {

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name unlikely to be taken; O_EXCL settles the rest.
std::string TempName(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%x%x%x.tmp", unsigned(::getpid()),
                unsigned(now) ^ (counter.fetch_add(1) * 2654435761u), attempt);
  std::string base = BaseName(target);
  // Keep the temporary name within NAME_MAX (255) even for long targets.
  if (base.size() > 200) base.resize(200);
  return Folder(target) + "/." + base + suffix;
}

// Under a file size limit (ulimit -f) the kernel ends the process with
// SIGXFSZ when a write passes the limit, leaving the temporary file behind
// and the batch unfinished. Held off for this thread while writing, the
// signal turns into EFBIG instead, a write error like a full disk; the one it
// leaves pending is taken back before the thread's mask returns, so it cannot
// end the program later. A caller that blocks the signal itself keeps it.
class FileSizeSignalHold {
 public:
  FileSizeSignalHold() {
    ::sigemptyset(&set_);
    ::sigaddset(&set_, SIGXFSZ);
    held_ = ::pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
  }
  ~FileSizeSignalHold() {
    if (!held_) return;
    const int savedErrno = errno;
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
  FileSizeSignalHold(const FileSizeSignalHold&) = delete;
  FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool held_ = false;
};

CodecResult WriteFailure(const std::string& what, const std::string& path, int err) {
  return CodecResult::Failure(CodecStatus::WriteError,
                              what + " " + path + ": " + std::strerror(err));
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath) : target_(std::move(targetPath)) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

CodecResult SafeFileWriter::Open() {
  Discard();
  failed_ = false;
  if (target_.empty() || target_.back() == '/')
    return CodecResult::Failure(CodecStatus::InvalidArgument, "no file name given");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(target_, attempt);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) {
      temp_ = std::move(name);
      return {};
    }
    if (errno != EEXIST) return WriteFailure("cannot create a file beside", target_, errno);
  }
  return WriteFailure("cannot create a file beside", target_, EEXIST);
}

CodecResult SafeFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0) return CodecResult::Failure(CodecStatus::WriteError, "file not open: " + target_);
  const auto* p = static_cast<const uint8_t*>(data);
  const FileSizeSignalHold hold;
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return WriteFailure("cannot write", target_, n < 0 ? errno : ENOSPC);
    }
    p += n;
    size -= size_t(n);
  }
  return {};
}

CodecResult SafeFileWriter::Commit() {
  if (fd_ < 0 || failed_) {
    Discard();
    return CodecResult::Failure(CodecStatus::WriteError, "nothing to commit for " + target_);
  }
  // A replaced file keeps its permissions.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  // The data must be on disk before the rename makes it the only copy.
  if (::fsync(fd_) != 0) {
    const int err = errno;
    Discard();
    return WriteFailure("cannot write", target_, err);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    return WriteFailure("cannot write", target_, err);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    return WriteFailure("cannot replace", target_, err);
  }
  temp_.clear();
  return {};
}

void SafeFileWriter::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

CodecResult WriteFileSafely(const std::string& target, const void* data, size_t size) {
  SafeFileWriter writer(target);
  if (CodecResult r = writer.Open(); !r) return r;
  if (CodecResult r = writer.Write(data, size); !r) return r;
  return writer.Commit();
}

}  // namespace codecs
