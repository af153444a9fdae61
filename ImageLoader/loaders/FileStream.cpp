/*
 * Implements TWFileStream, a QIODevice over a raw file descriptor. The constructor opens or
 * creates the file, then opens the QIODevice in a matching mode. Reads and writes go through pread
 * and pwrite at the device's position, so the descriptor's own offset is never used and Seek only
 * moves QIODevice's position. close releases the descriptor once and may delete the file.
 */
#include "ImageLoader/loaders/FileStream.h"

#include "platform/files.h"
#include "platform/names.h"
#include "support/fileutils/wide_files.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used in exception messages, which take std::string.
std::string Utf8(const QString& s) { return plat::SystemName(s).toStdString(); }

}  // namespace

TWFileStream::TWFileStream(const QString& FileName_, std::uint16_t Mode, std::uint32_t Rights)
    : FileName(FileName_) {
  // Checked before anything is opened, so nothing is held when it throws.
  if (Rights != 0) throw EAssertionFailed("Wrong rights");
  QIODevice::OpenMode openMode = QIODevice::Unbuffered;
  if (Mode == fmCreate) {
    fd_ = WideCreateFile(FileName, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways);
    if (fd_ < 0) throw EFCreateError("Cannot create file " + Utf8(FileName));
    openMode |= QIODevice::ReadWrite;
  } else {
    fd_ = WideFileOpen(FileName, Mode);
    if (fd_ < 0) throw EFOpenError("Cannot open file " + Utf8(FileName));
    // Access is in the low two bits; the value 3 also maps to ReadWrite.
    switch (Mode & 3) {
      case 0: openMode |= QIODevice::ReadOnly; break;
      case 1: openMode |= QIODevice::WriteOnly; break;
      default: openMode |= QIODevice::ReadWrite; break;
    }
  }
  // Without this the device stays closed and reads and writes fail even though fd_ is valid.
  QIODevice::open(openMode);
}

TWFileStream::~TWFileStream() { close(); }

void TWFileStream::close() {
  // A second close, such as the destructor's after an explicit one, returns here, so the file is
  // deleted at most once.
  if (fd_ < 0) return;
  QIODevice::close();
  plat::CloseFile(fd_);
  fd_ = -1;
  if (DeleteOnClose && !FileName.isEmpty()) WideDeleteFile(FileName);
}

std::int64_t TWFileStream::Seek(std::int64_t Offset, std::uint16_t Origin) {
  if (fd_ < 0 || Origin > soFromEnd) return -1;
  // Reads and writes go to the device's own position (pread/pwrite), so a
  // seek only moves that.
  const std::int64_t base = Origin == soFromBeginning ? 0 : Origin == soFromCurrent ? pos() : size();
  std::int64_t p = 0;
  // Overflow of base + Offset, a negative result or a refused seek answer -1: soFromEnd with
  // Offset -10 on a 4-byte file gives -6 and fails.
  if (__builtin_add_overflow(base, Offset, &p) || p < 0 || !QIODevice::seek(p)) return -1;
  return p;
}

std::int32_t TWFileStream::Seek32(std::int32_t Offset, std::uint16_t Origin) {
  return std::int32_t(Seek(Offset, Origin));
}

void TWFileStream::SetSize(std::int64_t NewSize) {
  // The seek also leaves the position at the new end.
  if (Seek(NewSize, soFromBeginning) != NewSize || ::ftruncate(fd_, off_t(NewSize)) != 0)
    throw EOSError(plat::LastErrorText().toStdString());
}

qint64 TWFileStream::size() const {
  struct stat st {};
  // Taken from the descriptor on each call, so it follows writes made through pwrite.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

bool TWFileStream::seek(qint64 pos) {
  if (fd_ < 0 || pos < 0) return false;
  return QIODevice::seek(pos);
}

qint64 TWFileStream::readData(char* data, qint64 maxSize) {
  if (fd_ < 0) return -1;
  qint64 done = 0;
  while (done < maxSize) {
    const ssize_t n = ::pread(fd_, data + done, size_t(maxSize - done), off_t(pos() + done));
    if (n < 0) {
      // An interrupted call is retried; an error after some bytes still answers those bytes.
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    // End of file ends the loop with a short count.
    if (n == 0) break;
    done += n;
  }
  return done;
}

qint64 TWFileStream::writeData(const char* data, qint64 maxSize) {
  if (fd_ < 0) return -1;
  qint64 done = 0;
  while (done < maxSize) {
    const ssize_t n = ::pwrite(fd_, data + done, size_t(maxSize - done), off_t(pos() + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    done += n;
  }
  return done;
}
