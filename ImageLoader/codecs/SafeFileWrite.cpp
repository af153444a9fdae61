#include "ImageLoader/codecs/SafeFileWrite.h"

#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace codecs {

namespace {

// A name unlikely to be taken; O_EXCL settles the rest.
std::string TempName(const std::string& target) {
  return plat::TempNameFor(QByteArray::fromStdString(target)).toStdString();
}

CodecResult WriteFailure(const std::string& what, const std::string& path, int err) {
  return CodecResult::Failure(CodecStatus::WriteError,
                              what + " " + path + ": " + std::strerror(err));
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath, CommitMode mode)
    : target_(std::move(targetPath)), mode_(mode) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

CodecResult SafeFileWriter::Open() {
  Discard();
  failed_ = false;
  if (target_.empty() || target_.back() == '/')
    return CodecResult::Failure(CodecStatus::InvalidArgument, "no file name given");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(target_);
    // Recorded before it exists: a signal between the two still finds it.
    record_ = plat::RecordTempFile(QByteArray::fromStdString(name));
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) {
      temp_ = std::move(name);
      return {};
    }
    const int err = errno;
    ForgetTemp();
    if (err != EEXIST) return WriteFailure("cannot create a file beside", target_, err);
  }
  return WriteFailure("cannot create a file beside", target_, EEXIST);
}

CodecResult SafeFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0) return CodecResult::Failure(CodecStatus::WriteError, "file not open: " + target_);
  if (!plat::WriteAllTo(fd_, data, size)) {
    failed_ = true;
    return WriteFailure("cannot write", target_, errno);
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
    ForgetTemp();
    return WriteFailure("cannot write", target_, err);
  }
  const bool renamed = mode_ == CommitMode::NewFileOnly
                           ? plat::RenameWithoutReplacing(temp_.c_str(), target_.c_str())
                           : ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!renamed) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    ForgetTemp();
    if (err == EEXIST && mode_ == CommitMode::NewFileOnly)
      return CodecResult::Failure(CodecStatus::TargetExists, target_ + " was created by someone else meanwhile");
    return WriteFailure("cannot replace", target_, err);
  }
  temp_.clear();
  ForgetTemp();
  return {};
}

void SafeFileWriter::ForgetTemp() {
  plat::ForgetTempFile(record_);
  record_ = -1;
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
  ForgetTemp();
}

CodecResult WriteFileSafely(const std::string& target, const void* data, size_t size, CommitMode mode) {
  SafeFileWriter writer(target, mode);
  if (CodecResult r = writer.Open(); !r) return r;
  if (CodecResult r = writer.Write(data, size); !r) return r;
  return writer.Commit();
}

}  // namespace codecs
