#include "ImageLoader/loaders/PictureSource.h"

#include "platform/names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::int64_t ModifiedOf(const struct stat& st) {
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString SystemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

TPictureSource::TPictureSource(const QString& FileName) { Open(FileName); }

TPictureSource::TPictureSource(const QString& FileName, std::vector<std::uint8_t> Bytes)
    : fileName_(FileName), kind_(TKind::File), fileSize_(std::int64_t(Bytes.size())), bytes_(std::move(Bytes)),
      loaded_(true) {}

TPictureSource::~TPictureSource() {
  if (fd_ >= 0) ::close(fd_);
}

TPictureSource::TPictureSource(TPictureSource&& other) noexcept { *this = std::move(other); }

TPictureSource& TPictureSource::operator=(TPictureSource&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  fileName_ = std::move(other.fileName_);
  claimName_ = std::move(other.claimName_);
  kind_ = other.kind_;
  openError_ = std::move(other.openError_);
  fd_ = std::exchange(other.fd_, -1);
  fileSize_ = other.fileSize_;
  modifiedNs_ = other.modifiedNs_;
  bytes_ = std::move(other.bytes_);
  loaded_ = std::exchange(other.loaded_, false);
  other.kind_ = TKind::Missing;
  return *this;
}

void TPictureSource::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bytes_.clear();
  loaded_ = false;
}

void TPictureSource::Open(const QString& FileName) {
  Close();
  fileName_ = FileName;
  claimName_.clear();
  kind_ = TKind::Missing;
  openError_.clear();
  fileSize_ = 0;
  modifiedNs_ = 0;
  const QByteArray path = plat::SystemName(FileName);
  struct stat st {};
  if (path.isEmpty() || ::stat(path.constData(), &st) != 0) {
    const int err = path.isEmpty() ? ENOENT : errno;
    openError_ = err == ENOENT || err == ENOTDIR ? QStringLiteral("no such file: %1").arg(FileName)
                                                 : QStringLiteral("cannot open %1: %2").arg(FileName, SystemText(err));
    return;
  }
  fileSize_ = S_ISDIR(st.st_mode) ? 0 : std::int64_t(st.st_size);
  modifiedNs_ = S_ISDIR(st.st_mode) ? 0 : ModifiedOf(st);
  if (S_ISDIR(st.st_mode)) {
    kind_ = TKind::Folder;
    openError_ = QStringLiteral("not a file: %1").arg(FileName);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    kind_ = TKind::Special;
    openError_ = QStringLiteral("not a regular file (a pipe, device or socket): %1").arg(FileName);
    return;
  }
  kind_ = TKind::File;
  // Non-blocking all the same, should the name change in between; the
  // descriptor then proves what it is.
  int fd;
  do {
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    openError_ = QStringLiteral("cannot open %1: %2").arg(FileName, SystemText(errno));
    return;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    const bool regular = S_ISREG(st.st_mode);
    ::close(fd);
    openError_ = regular ? QStringLiteral("cannot read %1: %2").arg(FileName, SystemText(err))
                         : QStringLiteral("not a regular file (a pipe, device or socket): %1").arg(FileName);
    if (!regular) kind_ = S_ISDIR(st.st_mode) ? TKind::Folder : TKind::Special;
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  fileSize_ = std::int64_t(st.st_size);
  modifiedNs_ = ModifiedOf(st);
}

std::uint64_t TPictureSource::Size() const {
  if (loaded_) return bytes_.size();
  return fd_ >= 0 ? std::uint64_t(fileSize_) : 0;
}

std::size_t TPictureSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (loaded_) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, bytes_.size() - offset));
    if (n) std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }
  std::size_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::pread(fd_, static_cast<std::uint8_t*>(buffer) + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}

bool TPictureSource::ReadAll(QString* Reason) {
  const auto fail = [Reason](const QString& text) {
    if (Reason) *Reason = text;
    return false;
  };
  if (!loaded_) {
    if (fd_ < 0) return fail(openError_.isEmpty() ? QStringLiteral("no file to read") : openError_);
    if (std::uint64_t(fileSize_) > codecs::kMaxImageFileBytes)
      return fail(QStringLiteral("file too large to be a picture: %1").arg(fileName_));
    try {
      bytes_.resize(std::size_t(fileSize_));
    } catch (const std::bad_alloc&) {
      bytes_.clear();
      return fail(QStringLiteral("out of memory reading %1").arg(fileName_));
    }
    std::size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = ::pread(fd_, bytes_.data() + done, bytes_.size() - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        bytes_.clear();
        return fail(QStringLiteral("cannot read %1: %2").arg(fileName_, SystemText(err)));
      }
      if (n == 0) break;  // the file shrank meanwhile: keep what is there
      done += std::size_t(n);
    }
    bytes_.resize(done);
    loaded_ = true;
  }
  if (bytes_.empty()) return fail(QStringLiteral("empty file"));
  return true;
}

std::vector<std::uint8_t> TPictureSource::TakeBuffer() {
  loaded_ = false;
  return std::exchange(bytes_, {});
}

void TPictureSource::SetBuffer(std::vector<std::uint8_t>&& Buffer) {
  bytes_ = std::move(Buffer);
  bytes_.clear();
  loaded_ = false;
}
