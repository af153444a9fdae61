/*
 * Gives decoders bytes either from memory the caller holds or from a file on disk. OpenRegularFile
 * checks the path with stat, opens it without blocking, then checks the open descriptor again with
 * fstat before it returns the descriptor and the size. ReadFileBytes builds on it to load a whole
 * file under a size cap, so every file read refuses folders, pipes, devices and sockets in the
 * same way.
 */
#include "ImageLoader/codecs/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace codecs {

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  // An offset at or past the end copies nothing; this check also keeps size_ - offset below from
  // wrapping around.
  if (offset >= size_) return 0;
  // Clamped to what remains: size 100, offset 90 and count 64 give 10.
  const size_t n = size_t(std::min<uint64_t>(count, size_ - offset));
  if (n) std::memcpy(buffer, data_ + offset, n);
  return n;
}

namespace {

CodecResult OpenError(const std::string& path, int err) {
  // ENOTDIR comes when a component of the path is a file, so it counts as missing too.
  if (err == ENOENT || err == ENOTDIR)
    return CodecResult::Failure(CodecStatus::FileMissing, "no such file: " + path);
  return CodecResult::Failure(CodecStatus::ReadError,
                              "cannot open " + path + ": " + std::strerror(err));
}

CodecResult NotRegular(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return CodecResult::Failure(CodecStatus::ReadError, "not a file: " + path);
  return CodecResult::Failure(CodecStatus::ReadError, "not a regular file (a pipe, device or socket): " + path);
}

}  // namespace

int OpenRegularFile(const std::string& path, uint64_t& size, CodecResult& result) {
  result = {};
  size = 0;
  // Anything but a regular file is refused before it is opened: opening a
  // named pipe waits for a writer, opening a device may act on it.
  struct stat st {};
  // A failed stat is not an error here: open reports it instead, so a missing file still becomes
  // FileMissing.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    result = NotRegular(path, st.st_mode);
    return -1;
  }
  // Non-blocking all the same, should the name change in between; the
  // descriptor then proves what it is.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result = OpenError(path, errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    result = CodecResult::Failure(CodecStatus::ReadError, "cannot read " + path + ": " + std::strerror(err));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    result = NotRegular(path, st.st_mode);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Reads on the descriptor block as usual from here on; if the flags cannot be fetched, the
  // descriptor stays non-blocking.
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = uint64_t(st.st_size);
  return fd;
}

CodecResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  out.clear();
  CodecResult result;
  uint64_t size = 0;
  const int fd = OpenRegularFile(path, size, result);
  if (fd < 0) return result;
  // Refused before anything is allocated, so a huge file never reserves memory.
  if (size > maxBytes) {
    ::close(fd);
    return CodecResult::Failure(CodecStatus::TooLarge, "file too large to be a picture: " + path);
  }
  try {
    out.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory reading " + path);
  }
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      out.clear();
      return CodecResult::Failure(CodecStatus::ReadError,
                                  "cannot read " + path + ": " + std::strerror(err));
    }
    if (n == 0) break;  // the file shrank meanwhile: keep what is there
    done += size_t(n);
  }
  // Fewer bytes than the stat size when the file shrank; a file that grew meanwhile is read only
  // up to that size.
  out.resize(done);
  ::close(fd);
  return {};
}

}  // namespace codecs
