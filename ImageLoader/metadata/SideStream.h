#pragma once
// The user's rating and comment stored beside the picture, in the extended
// attribute "user.QelSummaryInformation" of the image file, so that the
// file's own bytes stay untouched. A file system without extended attributes
// simply has no side stream: reading finds nothing, writing reports failure.
#include "ImageLoader/metadata/MetaData.h"

#include <QByteArray>
#include <QString>

#include <optional>

inline constexpr char kSideStreamAttribute[] = "user.QelSummaryInformation";
// Larger values are not ours (or are hostile) and are not read.
inline constexpr int kMaxSideStreamBytes = 64 * 1024;

// Access to a file's extended attributes; replaceable so that tests can play
// a file system without them.
class TXattrAccess {
 public:
  virtual ~TXattrAccess() = default;
  // The attribute's value, or nothing when absent, unreadable or larger than
  // maxBytes.
  virtual std::optional<QByteArray> Get(const QString& path, const char* name, int maxBytes) const;
  virtual bool Set(const QString& path, const char* name, const QByteArray& value) const;
  static const TXattrAccess& System();
};

class TQELMetaStream {
 public:
  explicit TQELMetaStream(const QString& fileName, const TXattrAccess& xattr = TXattrAccess::System())
      : FileName(fileName), xattr_(xattr) {}

  // Fills Meta.Interest and Meta.Comment from the side stream when the file
  // has one; anything else leaves them as they were.
  void Read(TQELMetaData& meta) const;
  // Writes Meta's rating and comment; true only when the attribute was stored.
  bool Write(const TQELMetaData& meta) const;

  QString FileName;

 private:
  const TXattrAccess& xattr_;
};
