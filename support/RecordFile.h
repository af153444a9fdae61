#pragma once
// TStorefile: a file of length-framed records.
//
// Layout (integers 32-bit little-endian):
//   signature     S bytes, the Signature text with no length and no end mark
//   record count  4 bytes
//   records       back to back up to the end of the file; a record with n
//                 data bytes is: length word n + 8, identifier, n data
//                 bytes, trailer n + 12 (the whole size of the record)
// A reader can walk the records both ways without an index and skip the
// ones it does not understand. Records are only ever appended. Language
// packs are such files.
//
// Damage. Opening walks the records once and checks each frame: a length
// word below the record header (8), a record reaching past the end of the
// file, a length word cut short by the end of the file and a trailer that
// does not repeat the record's size are damage. The records end at the
// first damaged one: everything before it reads normally, RecordCount()
// counts only those, Problem() describes the damage, and no walk can leave
// the file or go round for ever. The count word in the file is not trusted
// for reading (a writer that never closed leaves it stale); it is written
// back when records were appended.
//
// Read-only opening never creates, changes or rewrites a file: a missing
// file stays closed. A writable opening creates a missing file (with its
// folders) holding the signature and a count of 0, and appends at the end
// only. Writes report failure instead of raising: a write in read-only mode
// fails with "Attempt to write a data while in ReadOnly mode".
//
// Not thread-safe; one user at a time (the UI thread).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

class TStorefile {
 public:
  // The longest text record ReadString accepts.
  static constexpr std::int64_t kMaxTextRecord = 65536;
  // The refusal of a write in read-only mode.
  static const QString& ReadOnlyWriteError();

  explicit TStorefile(const QByteArray& signature = {}, const QString& fileName = {});
  ~TStorefile();
  TStorefile(const TStorefile&) = delete;
  TStorefile& operator=(const TStorefile&) = delete;

  const QByteArray& Signature() const { return signature_; }
  void SetSignature(const QByteArray& signature) { signature_ = signature; }
  // A name without a folder is made absolute against the current folder at
  // opening.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { fileName_ = fileName; }
  // True when read-only was asked for or the file could only be opened for
  // reading. Setting it asks for read-only access at the next opening.
  bool ReadOnly() const { return readOnlyRequested_ || openedReadOnly_; }
  void SetReadOnly(bool on) { readOnlyRequested_ = on; }

  // Opens (true) or closes (false). Opening does nothing when already open
  // or when FileName is empty; a file that cannot be opened or whose
  // signature differs leaves the component closed and untouched. Closing
  // writes the count back when records were appended; false when that write
  // or the close failed (the file may then be incomplete).
  bool SetOpen(bool open);
  bool IsOpen() const { return device_ != nullptr; }
  // Opens over a device the caller keeps (an open QBuffer, for packs built
  // in memory and for the fuzz harness). Writable when the device is: an
  // empty writable device gets the signature and a count of 0.
  bool OpenDevice(QIODevice* device);

  // Bounds for a read-only opening of a file (0: none): a larger file, or
  // one with more records, is refused (LastError() tells). Within them the
  // file is read whole in one read and walked in memory, so a file of many
  // small records costs no read per record.
  void SetReadLimits(std::int64_t maxBytes, int maxRecords) {
    maxBytes_ = maxBytes;
    maxRecords_ = maxRecords;
  }

  // ---- navigation -------------------------------------------------------
  int RecordCount() const { return IsOpen() ? int(offsets_.size()) : 0; }
  // Closed, or past the last (undamaged) record.
  bool Eof() const { return !IsOpen() || index_ >= int(offsets_.size()); }
  int RecordIndex() const { return index_; }
  bool First();
  bool Last();
  bool Next();
  bool Prior();
  // Nothing when n is outside 0..RecordCount()-1.
  void GotoRecord(int n);
  // The data length of the current record; 0 at the end.
  std::int64_t DataSize() const;
  // The identifier of the current record; 0 at the end.
  std::int32_t Identifier() const;

  // ---- reading ------------------------------------------------------------
  // Reads the current record's data, at most *max bytes (all of them when
  // *max is negative or above the record's length, which *max then becomes)
  // into `dest`, and returns the identifier; then moves to the next record
  // when `advance`, else stays. At the end: *max = 0, result 0.
  std::int32_t ReadBuffer(void* dest, std::int64_t* max, bool advance);
  // The whole data as bytes. A record above kMaxTextRecord gives the empty
  // text, *ok false and a Problem(), and the position stays.
  std::int32_t ReadString(QByteArray* text, bool advance, bool* ok = nullptr);
  // Up to 4 bytes into the low bytes of *value; the others keep what the
  // caller put there.
  std::int32_t ReadInteger(std::int32_t* value, bool advance);

  // ---- writing --------------------------------------------------------------
  // Appends a record at the end and returns the new count; 0 when the file
  // is closed, the position is not at the end, the records are damaged, it
  // is read-only (LastError() tells) or the write failed.
  int WriteBuffer(std::int32_t identifier, const void* data, std::int64_t n);
  int WriteString(std::int32_t identifier, const QByteArray& text);
  int WriteInteger(std::int32_t identifier, std::int32_t value);
  // Deletes the file (reopening an open one, which creates it empty).
  // Refused in read-only mode.
  bool Clear();

  // ---- problems ---------------------------------------------------------------
  // The damage found at opening (or an oversized text record), empty when
  // none.
  const QString& Problem() const { return problem_; }
  bool Damaged() const { return !problem_.isEmpty(); }
  // The reason of the last failed write or open.
  const QString& LastError() const { return lastError_; }

 private:
  bool OpenFile();
  bool Attach(QIODevice* device, bool writable);
  void Walk(std::int64_t size);
  bool ReadAt(std::int64_t pos, void* dest, std::int64_t n);
  bool WriteAt(std::int64_t pos, const void* data, std::int64_t n);
  std::int64_t Position() const;
  void Damage(const QString& what);

  QByteArray signature_;
  QString fileName_;
  bool readOnlyRequested_ = false;
  bool openedReadOnly_ = false;

  std::unique_ptr<QIODevice> ownDevice_;
  QIODevice* device_ = nullptr;
  bool writable_ = false;
  bool appended_ = false;
  bool writeFailed_ = false;
  std::int64_t dataStart_ = 0;
  std::int64_t end_ = 0;                // end of the last undamaged record
  std::vector<std::int64_t> offsets_;   // start of each undamaged record
  int index_ = 0;
  QString problem_;
  QString lastError_;
  std::int64_t maxBytes_ = 0;
  int maxRecords_ = 0;
  bool overRecordLimit_ = false;
};
