/*
 * Stores and reads an append-only sequence of length-framed records over a QIODevice, which is
 * either a file it owns or a device the caller passes in. Both OpenFile and OpenDevice go through
 * Attach, which writes or checks the signature and then lets Walk scan the frames once. Walk fills
 * offsets_ with the start of each sound record and sets end_ to where they stop. Navigation only
 * moves index_ over offsets_; reads seek to offsets_[index_] through ReadAt, and appends go
 * through WriteBuffer at end_. SetOpen(false) writes the record count back after appends, flushes
 * an owned file and resets all per-opening state.
 */
#include "support/RecordFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr std::int64_t kHeader = 8;  // length word + identifier
// The trailer repeats the whole record size, so a record with no data takes 12 bytes, and Walk
// needs at least that many bytes left.
constexpr std::int64_t kTrailer = 4;

// Assembles the value byte by byte, so the result does not depend on host byte order: bytes 01 00
// 00 00 give 1, and FF FF FF FF gives -1.
std::int32_t Le32(const unsigned char* b) {
  return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24);
}

// Inverse of Le32: writes the two's complement bits of v, lowest byte first, so -1 becomes four
// 0xFF bytes.
void PutLe32(unsigned char* b, std::int32_t v) {
  const auto u = std::uint32_t(v);
  b[0] = u & 0xFF;
  b[1] = (u >> 8) & 0xFF;
  b[2] = (u >> 16) & 0xFF;
  b[3] = (u >> 24) & 0xFF;
}

}  // namespace

// A function-local static, so every caller gets the same text, built on first use.
const QString& TStorefile::ReadOnlyWriteError() {
  static const QString text = QStringLiteral("Attempt to write a data while in ReadOnly mode");
  return text;
}

TStorefile::TStorefile(const QByteArray& signature, const QString& fileName)
    : signature_(signature), fileName_(fileName) {}

// Closing here writes back the count and releases an owned device; the result is dropped.
TStorefile::~TStorefile() { SetOpen(false); }

bool TStorefile::SetOpen(bool open) {
  if (open) {
    if (IsOpen() || fileName_.isEmpty()) return IsOpen();
    return OpenFile();
  }
  // Cleared even when nothing was open, so ReadOnly() stops reporting a read-only opening once
  // closed.
  openedReadOnly_ = false;
  if (!IsOpen()) return true;
  // A failed earlier append makes the close report failure even if every step below succeeds.
  bool ok = !writeFailed_;
  // The count word sits just before dataStart_ (offset 4 for a 4-byte signature); it is rewritten
  // only after appends, so an unchanged file is not written.
  if (writable_ && appended_) {
    unsigned char count[4];
    PutLe32(count, std::int32_t(offsets_.size()));
    ok = WriteAt(dataStart_ - 4, count, 4) && ok;
  }
  // A caller's device from OpenDevice is only forgotten, never closed or deleted; an owned QBuffer
  // is simply released.
  if (ownDevice_) {
    if (auto* f = qobject_cast<QFile*>(ownDevice_.get())) {
      if (writable_ && !f->flush()) ok = false;
      f->close();
      // Errors from close count against the result only when the file was writable.
      if (writable_ && f->error() != QFileDevice::NoError) ok = false;
    }
    ownDevice_.reset();
  }
  device_ = nullptr;
  writable_ = appended_ = writeFailed_ = false;
  dataStart_ = end_ = 0;
  offsets_.clear();
  index_ = 0;
  return ok;
}

bool TStorefile::OpenFile() {
  lastError_.clear();
  // Made absolute here, so Clear and a later reopen use the same path as this opening.
  fileName_ = QFileInfo(fileName_).absoluteFilePath();
  auto file = std::make_unique<QFile>(fileName_);
  const QFileInfo info(fileName_);
  if (info.exists()) {
    if (!info.isFile()) {
      lastError_ = QStringLiteral("not a file");
      return false;
    }
    bool writable = false;
    // ReadWrite is tried first unless read-only was requested; falling back to ReadOnly keeps an
    // unwritable file readable, with openedReadOnly_ set so that writes are refused.
    if (!readOnlyRequested_ && file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
      writable = true;
    } else if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
      lastError_ = file->errorString();
      return false;
    }
    openedReadOnly_ = !writable;
    // Read limits apply only when the file ends up read-only; a writable file is always used
    // through the QFile directly.
    if (!writable && (maxBytes_ > 0 || maxRecords_ > 0)) {
      if (maxBytes_ > 0 && file->size() > maxBytes_) {
        lastError_ = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes_);
        openedReadOnly_ = false;
        return false;
      }
      // One read; from here on every record comes from memory.
      auto buffer = std::make_unique<QBuffer>();
      // Reading maxBytes_ + 1 bytes catches a file that grew after the size check: with a limit of
      // 1000, a read that returns 1001 bytes fails below.
      buffer->setData(file->read(maxBytes_ > 0 ? maxBytes_ + 1 : file->size()));
      if (file->error() != QFileDevice::NoError || (maxBytes_ > 0 && buffer->size() > maxBytes_) ||
          !buffer->open(QIODevice::ReadOnly)) {
        lastError_ = file->error() != QFileDevice::NoError ? file->errorString()
                                                           : QStringLiteral("the file grew while it was read");
        // Reset on every failure, so a component that stays closed does not report a read-only
        // opening.
        openedReadOnly_ = false;
        return false;
      }
      ownDevice_ = std::move(buffer);
    } else {
      ownDevice_ = std::move(file);
    }
    // Attach leaves device_ null on failure, so dropping the owned device here leaves the
    // component fully closed.
    if (!Attach(ownDevice_.get(), writable)) {
      ownDevice_.reset();
      openedReadOnly_ = false;
      return false;
    }
    return true;
  }
  // A reader never creates a file.
  if (readOnlyRequested_) {
    lastError_ = QStringLiteral("file not found");
    return false;
  }
  openedReadOnly_ = false;
  // NewOnly fails if the file appeared after the exists() check, rather than attaching to that
  // file.
  if (!QDir().mkpath(info.absolutePath()) || !file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    lastError_ = file->errorString();
    return false;
  }
  ownDevice_ = std::move(file);
  if (!Attach(ownDevice_.get(), true)) {
    ownDevice_.reset();
    return false;
  }
  return true;
}

bool TStorefile::OpenDevice(QIODevice* device) {
  // The caller's device must already be open; it is never owned, so ownDevice_ stays empty and
  // closing only detaches it.
  if (IsOpen() || !device || !device->isOpen()) return false;
  lastError_.clear();
  // openedReadOnly_ follows the device itself, while a requested read-only mode only turns off
  // writing.
  openedReadOnly_ = !device->isWritable();
  return Attach(device, device->isWritable() && !readOnlyRequested_);
}

bool TStorefile::Attach(QIODevice* device, bool writable) {
  device_ = device;
  writable_ = writable;
  problem_.clear();
  const std::int64_t size = device->size();
  const std::int64_t s = signature_.size();
  // Records start after the signature and the 4-byte count; a 3-byte signature gives a dataStart_
  // of 7.
  dataStart_ = s + 4;
  // Only an empty writable device is initialised; an empty read-only device fails the signature or
  // count check below.
  if (size == 0 && writable) {
    // A new file: signature and an empty count.
    unsigned char zero[4] = {0, 0, 0, 0};
    if (!WriteAt(0, signature_.constData(), s) || !WriteAt(s, zero, 4)) {
      lastError_ = device->errorString();
      // Every failure path clears device_, so IsOpen() stays false.
      device_ = nullptr;
      return false;
    }
    end_ = dataStart_;
    index_ = 0;
    return true;
  }
  // An empty signature skips this check, so any device holding at least a count word is accepted.
  if (s > 0) {
    QByteArray head(s, '\0');
    if (size < s || !ReadAt(0, head.data(), s) || head != signature_) {
      lastError_ = QStringLiteral("not a file of this kind");
      device_ = nullptr;
      return false;
    }
  }
  if (size < dataStart_) {
    lastError_ = QStringLiteral("the record count is missing");
    device_ = nullptr;
    return false;
  }
  // Damage does not fail the opening: it stays in problem_, and only the sound records before it
  // can be reached.
  Walk(size);
  index_ = 0;
  // Unlike damage, exceeding the record limit refuses the opening.
  if (overRecordLimit_) {
    lastError_ = QStringLiteral("the file holds more than %1 records").arg(maxRecords_);
    offsets_.clear();
    device_ = nullptr;
    return false;
  }
  return true;
}

void TStorefile::Walk(std::int64_t size) {
  offsets_.clear();
  overRecordLimit_ = false;
  std::int64_t pos = dataStart_;
  while (pos < size) {
    const int number = int(offsets_.size());
    // Only read-only attachments are bounded by maxRecords_.
    if (maxRecords_ > 0 && !writable_ && number >= maxRecords_) {
      overRecordLimit_ = true;
      break;
    }
    // Fewer than 12 remaining bytes cannot hold any frame, so this also catches a length word cut
    // short.
    if (size - pos < kHeader + kTrailer) {
      Damage(QStringLiteral("record %1 at offset %2 is cut short by the end of the file").arg(number).arg(pos));
      break;
    }
    unsigned char word[4];
    if (!ReadAt(pos, word, 4)) {
      Damage(QStringLiteral("record %1 at offset %2 cannot be read").arg(number).arg(pos));
      break;
    }
    const std::int64_t length = Le32(word);
    // A length below 8 would point back into its own header; a word of 0x80000000 or above reads
    // as negative and is caught here too.
    if (length < kHeader) {
      Damage(QStringLiteral("record %1 at offset %2 has the length %3, below the record header")
                 .arg(number)
                 .arg(pos)
                 .arg(length));
      break;
    }
    // Checked before the trailer is read, so that read never goes past the end: length 20 at pos
    // 100 needs a size of at least 124.
    if (length + kTrailer > size - pos) {
      Damage(QStringLiteral("record %1 at offset %2 reaches past the end of the file").arg(number).arg(pos));
      break;
    }
    if (!ReadAt(pos + length, word, 4)) {
      Damage(QStringLiteral("record %1 at offset %2 cannot be read").arg(number).arg(pos));
      break;
    }
    // With 5 data bytes the length word is 13 and the trailer must be 17.
    if (Le32(word) != length + kTrailer) {
      Damage(QStringLiteral("record %1 at offset %2 ends with a trailer that does not match its length")
                 .arg(number)
                 .arg(pos));
      break;
    }
    offsets_.push_back(pos);
    // Each step moves forward by at least 12 bytes, so the walk always ends.
    pos += length + kTrailer;
  }
  // Damage ends the records: the end is where the last sound one ends.
  end_ = pos;
}

// Only the first problem reported is kept.
void TStorefile::Damage(const QString& what) {
  if (problem_.isEmpty()) problem_ = what;
}

// A short read counts as failure, so partial data is never reported as a success.
bool TStorefile::ReadAt(std::int64_t pos, void* dest, std::int64_t n) {
  if (n == 0) return true;
  if (!device_->seek(pos)) return false;
  return device_->read(static_cast<char*>(dest), n) == n;
}

// Any failed write sets writeFailed_, which blocks later appends and makes closing report failure.
bool TStorefile::WriteAt(std::int64_t pos, const void* data, std::int64_t n) {
  if (n == 0) return true;
  if (!device_->seek(pos) || device_->write(static_cast<const char*>(data), n) != n) {
    writeFailed_ = true;
    lastError_ = device_->errorString();
    return false;
  }
  return true;
}

// At the end the position is end_, where the next append goes.
std::int64_t TStorefile::Position() const { return Eof() ? end_ : offsets_[std::size_t(index_)]; }

bool TStorefile::First() {
  if (!IsOpen()) return false;
  index_ = 0;
  return true;
}

bool TStorefile::Last() {
  if (!IsOpen()) return false;
  // With no records index_ is 0, which equals the size, so Eof() holds.
  index_ = offsets_.empty() ? 0 : int(offsets_.size()) - 1;
  return true;
}

bool TStorefile::Next() {
  // Next can step to index == size, the end position, but never beyond it.
  if (Eof()) return false;
  ++index_;
  return true;
}

bool TStorefile::Prior() {
  if (!IsOpen() || index_ == 0) return false;
  --index_;
  return true;
}

void TStorefile::GotoRecord(int n) {
  if (!IsOpen() || n < 0 || n >= int(offsets_.size())) return;
  index_ = n;
}

std::int64_t TStorefile::DataSize() const {
  if (Eof()) return 0;
  unsigned char word[4];
  // ReadAt is non-const because it seeks the device; the cast lets these const getters use it.
  if (!const_cast<TStorefile*>(this)->ReadAt(Position(), word, 4)) return 0;
  // The stored length includes the 8-byte header, so a word of 13 gives 5 data bytes.
  return std::int64_t(Le32(word)) - kHeader;
}

std::int32_t TStorefile::Identifier() const {
  if (Eof()) return 0;
  unsigned char word[4];
  if (!const_cast<TStorefile*>(this)->ReadAt(Position() + 4, word, 4)) return 0;
  return Le32(word);
}

std::int32_t TStorefile::ReadBuffer(void* dest, std::int64_t* max, bool advance) {
  if (Eof()) {
    *max = 0;
    return 0;
  }
  const std::int64_t n = DataSize();
  // A negative or too-large request reads the whole data and reports its size back through *max.
  if (*max < 0 || *max > n) *max = n;
  const std::int32_t id = Identifier();
  // A failed read reports 0 bytes, but the identifier is still returned and advance still applies.
  if (*max > 0 && !ReadAt(Position() + kHeader, dest, *max)) *max = 0;
  if (advance) Next();
  return id;
}

std::int32_t TStorefile::ReadString(QByteArray* text, bool advance, bool* ok) {
  text->clear();
  if (ok) *ok = true;
  if (Eof()) return 0;
  const std::int64_t n = DataSize();
  // Checked before resizing, so a large length word never sizes the buffer, and the position does
  // not move.
  if (n > kMaxTextRecord) {
    Damage(QStringLiteral("record %1 holds %2 bytes, more than a text may have").arg(index_).arg(n));
    if (ok) *ok = false;
    return 0;
  }
  text->resize(qsizetype(n));
  std::int64_t max = n;
  const std::int32_t id = ReadBuffer(text->data(), &max, advance);
  // Shrinks to the bytes actually read, so a failed read gives an empty text.
  text->resize(qsizetype(max));
  return id;
}

std::int32_t TStorefile::ReadInteger(std::int32_t* value, bool advance) {
  unsigned char bytes[4];
  std::int64_t max = 4;
  const std::int32_t id = ReadBuffer(bytes, &max, advance);
  auto u = std::uint32_t(*value);
  // Replaces only the bytes read, lowest first: a 2-byte record 34 12 read into a value of -1
  // gives 0xFFFF1234.
  for (int i = 0; i < max; ++i) u = (u & ~(0xFFu << (8 * i))) | (std::uint32_t(bytes[i]) << (8 * i));
  *value = std::int32_t(u);
  return id;
}

int TStorefile::WriteBuffer(std::int32_t identifier, const void* data, std::int64_t n) {
  if (ReadOnly()) {
    lastError_ = ReadOnlyWriteError();
    return 0;
  }
  // An append needs the position at the end, no damage, no earlier failed write, and a record size
  // that fits the int32 length word.
  if (!IsOpen() || !writable_ || !Eof() || Damaged() || writeFailed_ || n < 0 ||
      n > std::int64_t(INT32_MAX) - kHeader - kTrailer)
    return 0;
  // The whole frame is built in memory and written with one WriteAt, so a failed write adds
  // nothing to offsets_.
  QByteArray record(qsizetype(n + kHeader + kTrailer), '\0');
  auto* b = reinterpret_cast<unsigned char*>(record.data());
  PutLe32(b, std::int32_t(n + kHeader));
  PutLe32(b + 4, identifier);
  if (n > 0) std::memcpy(b + kHeader, data, std::size_t(n));
  PutLe32(b + kHeader + n, std::int32_t(n + kHeader + kTrailer));
  if (!WriteAt(end_, record.constData(), record.size())) return 0;
  offsets_.push_back(end_);
  end_ += record.size();
  // The position stays at the end, so another append can follow at once.
  index_ = int(offsets_.size());
  appended_ = true;
  return int(offsets_.size());
}

int TStorefile::WriteString(std::int32_t identifier, const QByteArray& text) {
  return WriteBuffer(identifier, text.constData(), text.size());
}

int TStorefile::WriteInteger(std::int32_t identifier, std::int32_t value) {
  unsigned char bytes[4];
  PutLe32(bytes, value);
  return WriteBuffer(identifier, bytes, 4);
}

bool TStorefile::Clear() {
  if (ReadOnly()) {
    lastError_ = ReadOnlyWriteError();
    return false;
  }
  const bool wasOpen = IsOpen();
  if (wasOpen && !ownDevice_) return false;  // a caller's device is not ours to delete
  // Closing first writes back the count and releases the file handle before the file is removed.
  SetOpen(false);
  if (QFileInfo::exists(fileName_) && !QFile::remove(fileName_)) {
    lastError_ = QStringLiteral("the file cannot be deleted");
    return false;
  }
  // Reopening a removed file creates it anew with the signature and a count of 0.
  return wasOpen ? SetOpen(true) : true;
}
