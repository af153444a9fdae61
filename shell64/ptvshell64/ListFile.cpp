#include "shell64/ptvshell64/ListFile.h"

#include "platform/names.h"

#include <QByteArray>
#include <QUrl>

#include <string>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ptvshell {
namespace {

// Creates the folder and its missing parents, new levels private to the user
// (the data folder holds the user's logs and lists).
bool MakeFolders(const QByteArray& folder) {
  struct stat st {};
  if (::stat(folder.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const qsizetype slash = folder.lastIndexOf('/');
  if (slash > 0 && !MakeFolders(folder.left(slash))) return false;
  if (::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

bool HoldsLineBreak(const QString& path) {
  for (const QChar c : path) {
    const char16_t u = c.unicode();
    if (u == u'\r' || u == u'\n' || u == 0x0B || u == 0x0C || u == 0x2028 || u == 0x2029) return true;
  }
  return false;
}

QString ListFileLine(const QString& path) {
  // A byte of a name that is no UTF-8 has no place in UTF-16 text: such a
  // name goes as a file URI of its bytes, which the program decodes back.
  if (plat::HoldsEscapedBytes(path))
    return plat::FileUriOfName(path);
  if (!HoldsLineBreak(path)) return path;
  // Fully encoded: plain ASCII, no character left that a reader splits at.
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString WriteListFile(const QString& folder, const QString& text) {
  const QByteArray dir = folder.toUtf8();
  if (dir.isEmpty() || !MakeFolders(dir)) return {};
  QByteArray name = dir + '/' + QString::fromUtf16(kListFilePrefix).toUtf8() + "XXXXXX" +
                    QString::fromUtf16(kListFileSuffix).toUtf8();
  // mkostemps creates the name exclusively (O_EXCL, so never through a
  // planted link) with mode 0600.
  const int fd = ::mkostemps(name.data(), int(std::char_traits<char16_t>::length(kListFileSuffix)), O_CLOEXEC);
  if (fd < 0) return {};

  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (const QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  const bool written = WriteAll(fd, bytes);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // A list cut short could name a different file than the one picked.
    const int err = written ? errno : writeError;
    ::unlink(name.constData());
    errno = err;
    return {};
  }
  return QString::fromUtf8(name);
}

}  // namespace ptvshell
