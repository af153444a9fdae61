#pragma once
// TWFileStream: a file stream over a system file handle, opened or created by
// its UTF-16 name, with 64-bit positions. It is a QIODevice (unbuffered), so
// everything that reads or writes devices can use it.
//
// Errors follow the class-library streams it stands for: opening and creating
// throw EFOpenError ("Cannot open file <name>") or EFCreateError ("Cannot
// create file <name>"), a Rights value other than 0 throws EAssertionFailed
// ("Wrong rights"), a failing SetSize throws EOSError with the system's text.
// The loaders' guards turn those into status bytes.
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EOSError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EAssertionFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Seek origins.
enum : std::uint16_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TWFileStream : public QIODevice {
  Q_OBJECT
 public:
  // Mode fmCreate (0xFFFF, support/fileutils/wide_files.h) creates the file
  // (read and write, an existing file is emptied); any other value opens an
  // existing file with that open mode (access in the low two bits: 0 read,
  // 1 write, 2 both; sharing bits are checked, not enforced).
  TWFileStream(const QString& FileName, std::uint16_t Mode, std::uint32_t Rights = 0);
  // Closes the handle; deletes the file when DeleteOnClose is set.
  ~TWFileStream() override;

  // The new position, or -1 when the move failed.
  std::int64_t Seek(std::int64_t Offset, std::uint16_t Origin);
  std::int32_t Seek32(std::int32_t Offset, std::uint16_t Origin);
  // Moves to NewSize and cuts or extends the file there.
  void SetSize(std::int64_t NewSize);
  int Handle() const { return fd_; }

  const QString FileName;
  bool DeleteOnClose = false;

  // QIODevice
  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 pos) override;
  void close() override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  int fd_ = -1;
};
