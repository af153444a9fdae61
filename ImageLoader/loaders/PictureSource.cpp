/*
 * Implements the picture source on POSIX calls. Open stats the name before opening anything, so
 * folders and special files are classified without being opened; it then opens a regular file and
 * checks it again through the descriptor. ReadAt serves reads from the descriptor, or from memory
 * once ReadAll has run. ReadAll fills a vector, or an anonymous mapping for large files, through
 * ReadPicture, which skips sparse-file holes and stops at a JPEG's end marker. Close, Open and the
 * move operations hand fd_ and the mapping over so that only one source holds them.
 */
#include "ImageLoader/loaders/PictureSource.h"

#include "ImageLoader/loaders/JpegExtent.h"
#include "platform/names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::int64_t ModifiedOf(const struct stat& st) {
  // Seconds and nanoseconds combined into one count: 2 s and 500 ns give 2000000500.
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString SystemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// From this size on a picture's memory is reserved rather than filled, so
// the holes of a sparse file never become memory.
constexpr std::size_t kReserveFrom = std::size_t{8} << 20;
// The most read at once: a JPEG's end is looked for after each chunk.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

std::int64_t DiskBytesOf(const struct stat& st) {
  // st_blocks counts 512-byte units: a 100 MB file with 2048 blocks answers 1 MiB, while a file
  // with more blocks than bytes answers its size.
  return std::min<std::int64_t>(std::int64_t(st.st_size), std::int64_t(st.st_blocks) * 512);
}

}  // namespace

TPictureSource::TPictureSource(const QString& FileName) { Open(FileName); }

// fd_ stays -1 here; loaded_ being true makes Size, ReadAt and ReadAll use the given bytes.
TPictureSource::TPictureSource(const QString& FileName, std::vector<std::uint8_t> Bytes)
    : fileName_(FileName), kind_(TKind::File), fileSize_(std::int64_t(Bytes.size())), bytes_(std::move(Bytes)),
      loaded_(true) {}

TPictureSource::~TPictureSource() {
  if (fd_ >= 0) ::close(fd_);
  Unmap();
}

void TPictureSource::Unmap() {
  if (mapped_) ::munmap(mapped_, mappedCapacity_);
  mapped_ = nullptr;
  mappedCapacity_ = mappedSize_ = 0;
}

// Starts from the default members, so the assignment below has no descriptor or mapping of its own
// to release.
TPictureSource::TPictureSource(TPictureSource&& other) noexcept { *this = std::move(other); }

TPictureSource& TPictureSource::operator=(TPictureSource&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  Unmap();
  mapped_ = std::exchange(other.mapped_, nullptr);
  mappedCapacity_ = std::exchange(other.mappedCapacity_, 0);
  mappedSize_ = std::exchange(other.mappedSize_, 0);
  diskBytes_ = other.diskBytes_;
  fileName_ = std::move(other.fileName_);
  claimName_ = std::move(other.claimName_);
  kind_ = other.kind_;
  openError_ = std::move(other.openError_);
  fd_ = std::exchange(other.fd_, -1);
  fileSize_ = other.fileSize_;
  modifiedNs_ = other.modifiedNs_;
  bytes_ = std::move(other.bytes_);
  loaded_ = std::exchange(other.loaded_, false);
  // The moved-from source holds no descriptor or mapping and reads as Missing.
  other.kind_ = TKind::Missing;
  return *this;
}

void TPictureSource::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // clear keeps the vector's capacity, which is how a reused source keeps one allocation.
  bytes_.clear();
  Unmap();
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
  diskBytes_ = 0;
  const QByteArray path = plat::SystemName(FileName);
  struct stat st {};
  // stat follows links, so a link to nothing lands here with ENOENT; an empty system name is
  // reported the same way.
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
  // Retried while a signal interrupts the call.
  do {
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    openError_ = QStringLiteral("cannot open %1: %2").arg(FileName, SystemText(errno));
    return;
  }
  // Checked again through the descriptor, because the name may now lead somewhere other than what
  // stat saw.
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
  // The non-blocking flag was needed only for opening; reads then wait for data as usual.
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  fileSize_ = std::int64_t(st.st_size);
  modifiedNs_ = ModifiedOf(st);
  diskBytes_ = DiskBytesOf(st);
}

std::uint64_t TPictureSource::Size() const {
  if (loaded_) return DataSize();
  return fd_ >= 0 ? std::uint64_t(fileSize_) : 0;
}

std::size_t TPictureSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (loaded_) {
    if (offset >= DataSize()) return 0;
    // Clamped to the bytes held: 10 bytes asked at offset 95 of 100 give 5.
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, DataSize() - offset));
    if (n) std::memcpy(buffer, Data() + offset, n);
    return n;
  }
  std::size_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::pread(fd_, static_cast<std::uint8_t*>(buffer) + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error stops the loop; the count read so far is answered, which may be
    // short.
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}

bool TPictureSource::ReadPicture(std::uint8_t* into, std::size_t size, std::size_t* got, int* error) {
  TJpegExtent jpeg;
  std::size_t end = size, pos = 0;
  while (pos < end) {
    // Holes are skipped: the memory there is zero already, and untouched.
    off_t data = ::lseek(fd_, off_t(pos), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
    if (data < 0) data = off_t(pos);        // a file system that cannot tell
    if (std::size_t(data) > pos) {
      pos = std::min(std::size_t(data), end);
      continue;
    }
    off_t hole = ::lseek(fd_, off_t(pos), SEEK_HOLE);
    if (hole < 0 || std::size_t(hole) <= pos) hole = off_t(end);
    // One piece at most, and never past the next hole: from pos 0, with a hole at 300000 and end
    // 5000000, this reads 300000 bytes.
    const std::size_t want = std::min({std::size_t(hole), end, pos + kReadPiece}) - pos;
    const ssize_t n = ::pread(fd_, into + pos, want, off_t(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      return false;
    }
    if (n == 0) {  // the file shrank meanwhile: keep what is there
      end = pos;
      break;
    }
    pos += std::size_t(n);
    // The whole prefix read so far is handed over each time, as TJpegExtent expects. For bytes
    // that are not a JPEG it answers 0, so the read runs to the end.
    if (const std::size_t jpegEnd = jpeg.Advance(into, pos)) {
      end = std::min(jpegEnd, end);
      break;
    }
  }
  *got = end;
  return true;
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
    const std::size_t size = std::size_t(fileSize_);
    std::uint8_t* into = nullptr;
    Unmap();
    if (size >= kReserveFrom) {
      // Anonymous pages with MAP_NORESERVE: pages never written, such as the holes of the file,
      // take no memory.
      void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) return fail(QStringLiteral("out of memory reading %1").arg(fileName_));
      // Huge pages where the system offers them: a camera file of tens of
      // megabytes otherwise costs a page fault every 4 KB as it is read.
      ::madvise(p, size, MADV_HUGEPAGE);
      mapped_ = static_cast<std::uint8_t*>(p);
      mappedCapacity_ = size;
      into = mapped_;
    } else {
      try {
        bytes_.resize(size);
      } catch (const std::bad_alloc&) {
        bytes_.clear();
        return fail(QStringLiteral("out of memory reading %1").arg(fileName_));
      }
      into = bytes_.data();
    }
    std::size_t got = 0;
    int error = 0;
    if (!ReadPicture(into, size, &got, &error)) {
      bytes_.clear();
      Unmap();
      return fail(QStringLiteral("cannot read %1: %2").arg(fileName_, SystemText(error)));
    }
    // mappedCapacity_ stays the full size, because Unmap passes it to munmap; only the readable
    // length shrinks to what was read.
    if (mapped_) mappedSize_ = got;
    else bytes_.resize(got);
    loaded_ = true;
  }
  // Checked on every call, so a source already loaded with no bytes fails here too.
  if (DataSize() == 0) return fail(QStringLiteral("empty file"));
  return true;
}
