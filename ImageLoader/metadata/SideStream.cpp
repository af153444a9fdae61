/*
 * Reads and writes the rating-and-comment XML in an extended attribute. TQELMetaStream parses or
 * builds that XML with TQELMetaData and moves the bytes through TXattrAccess, whose shared System
 * instance calls getxattr and setxattr on the file's system name.
 */
#include "ImageLoader/metadata/SideStream.h"

#include <QFile>

#include "platform/names.h"
#include <sys/xattr.h>

std::optional<QByteArray> TXattrAccess::Get(const QString& path, const char* name,
                                            int maxBytes) const {
  const QByteArray native = plat::SystemName(path);
  // One byte more than allowed tells an over-long value from one that fits.
  QByteArray buf(maxBytes + 1, Qt::Uninitialized);
  const ssize_t n = ::getxattr(native.constData(), name, buf.data(), std::size_t(buf.size()));
  // A value longer than the buffer makes getxattr fail, and one of exactly maxBytes + 1 bytes
  // fails the size test.
  if (n < 0 || n > maxBytes) return std::nullopt;
  buf.truncate(int(n));
  return buf;
}

bool TXattrAccess::Set(const QString& path, const char* name, const QByteArray& value) const {
  const QByteArray native = plat::SystemName(path);
  return ::setxattr(native.constData(), name, value.constData(), std::size_t(value.size()), 0) == 0;
}

const TXattrAccess& TXattrAccess::System() {
  // Created on first use and shared as the default accessor.
  static const TXattrAccess access;
  return access;
}

void TQELMetaStream::Read(TQELMetaData& meta) const {
  if (FileName.isEmpty()) return;
  if (auto value = xattr_.Get(FileName, kSideStreamAttribute, kMaxSideStreamBytes))
    meta.ReadSideStreamXml(*value);
}

bool TQELMetaStream::Write(const TQELMetaData& meta) const {
  // An empty name or a missing file answers false before any attribute call.
  if (FileName.isEmpty() || !QFile::exists(FileName)) return false;
  return xattr_.Set(FileName, kSideStreamAttribute, meta.SideStreamXml());
}
