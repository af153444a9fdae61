#pragma once
// One picture file as the loaders read it: opened once, read once, parsed
// from memory by every loader asked for its header, its pixels or its
// metadata.
//
// Opening looks at what the name leads to (links followed) before it opens
// anything: a folder, a named pipe, a socket or a device is never opened (a
// pipe would block the reader until some other program writes to it, a
// device may act on being opened). A regular file is opened read-only and
// kept open until the source is closed or destroyed. Headers may be read
// where they lie (ReadAt reads the open file); ReadAll reads the picture
// into memory once, and from then on every read comes from there.
//
// ReadAll reads what can make the picture, not whatever the file holds: a
// JPEG ends at its end-of-image marker (what follows is no part of it), and
// the holes of a sparse file are never read: a large file's memory is
// reserved, not filled, and the holes stay pages nobody touched. A 2 GiB
// file that is a small JPEG and a hole costs the JPEG's bytes.
//
// A source is plain data owned by its user: no global state, one thread at
// a time. Opening another file keeps the memory buffer, so a caller that
// loads many pictures through one source keeps one allocation.
#include "ImageLoader/codecs/ByteSource.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

class TPictureSource final : public codecs::ByteSource {
 public:
  enum class TKind : std::uint8_t {
    Missing,  // nothing at the name (a link that leads nowhere too)
    Folder,
    Special,  // a named pipe, socket or device: never opened
    File,     // a regular file (IsOpen tells whether it could be opened)
  };

  TPictureSource() = default;
  // Opens FileName (see Open).
  explicit TPictureSource(const QString& FileName);
  // A picture already in memory; FileName only names it (the loaders'
  // extension tests). Kind File, open.
  TPictureSource(const QString& FileName, std::vector<std::uint8_t> Bytes);
  ~TPictureSource() override;
  TPictureSource(TPictureSource&& other) noexcept;
  TPictureSource& operator=(TPictureSource&& other) noexcept;
  TPictureSource(const TPictureSource&) = delete;
  TPictureSource& operator=(const TPictureSource&) = delete;

  // Closes what was open and opens FileName; the memory buffer keeps its
  // capacity for the new file.
  void Open(const QString& FileName);
  // Closes the file and forgets the bytes read (the buffer keeps its
  // capacity).
  void Close();

  const QString& FileName() const { return fileName_; }
  // The name the loaders are chosen by (their IsSupported): FileName,
  // unless another is set (the loader list gives content in another common
  // format than its name says the name of that format).
  const QString& ClaimName() const { return claimName_.isEmpty() ? fileName_ : claimName_; }
  void SetClaimName(const QString& Name) { claimName_ = Name; }
  TKind Kind() const { return kind_; }
  // Something other than a folder is at the name (the loaders' test of an
  // existing file).
  bool Exists() const { return kind_ == TKind::File || kind_ == TKind::Special; }
  // A regular file opened for reading, or bytes given in memory.
  bool IsOpen() const { return fd_ >= 0 || loaded_; }
  // Why the source is not open, in English; empty when it is.
  const QString& OpenError() const { return openError_; }
  // The file's size and last-write time (ns since 1970) as found when it was
  // opened; 0 when nothing is known.
  std::int64_t FileSize() const { return fileSize_; }
  std::int64_t ModifiedNs() const { return modifiedNs_; }

  // codecs::ByteSource: the bytes where asked; after ReadAll from memory.
  std::uint64_t Size() const override;
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override;

  // Reads the picture into memory (see above), the first time only. False,
  // with the reason, when the source is not open, cannot be read, is empty
  // or larger than any picture (codecs::kMaxImageFileBytes).
  bool ReadAll(QString* Reason = nullptr);
  bool Loaded() const { return loaded_; }
  // The bytes read by ReadAll (empty before): a JPEG up to its end marker,
  // anything else the whole file.
  const std::uint8_t* Data() const { return mapped_ ? mapped_ : bytes_.data(); }
  std::size_t DataSize() const { return loaded_ ? (mapped_ ? mappedSize_ : bytes_.size()) : 0; }
  QByteArrayView View() const {
    return QByteArrayView(reinterpret_cast<const char*>(Data()), qsizetype(DataSize()));
  }
  // The bytes the file occupies on the disk (a sparse file's holes take
  // none), at most its size; 0 when nothing is known.
  std::int64_t DiskBytes() const { return diskBytes_; }

 private:
  QString fileName_;
  QString claimName_;
  TKind kind_ = TKind::Missing;
  QString openError_;
  int fd_ = -1;
  std::int64_t fileSize_ = 0;
  std::int64_t modifiedNs_ = 0;
  void Unmap();
  bool ReadPicture(std::uint8_t* into, std::size_t size, std::size_t* got, int* error);

  std::int64_t diskBytes_ = 0;
  std::vector<std::uint8_t> bytes_;
  // A large file's bytes: reserved, filled only where the file has data.
  std::uint8_t* mapped_ = nullptr;
  std::size_t mappedCapacity_ = 0;
  std::size_t mappedSize_ = 0;
  bool loaded_ = false;
};
