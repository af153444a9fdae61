#include "platform/file_replace.h"

#include "platform/files.h"
#include "platform/names.h"
#include "platform/temp_files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool WriteAllTo(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

bool ReplaceFileContents(const QString& path, const QByteArray& data, mode_t newFileMode, bool forceMode) {
  const QByteArray target = SystemName(FinalLinkTarget(path));
  if (target.isEmpty()) {
    errno = ENOENT;
    return false;
  }
  mode_t mode = newFileMode;
  struct stat st {};
  if (!forceMode && ::stat(target.constData(), &st) == 0) mode = st.st_mode & 07777;
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
  QByteArray temp;
  TempFileRecord record;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempNameFor(target);
    record.Record(temp);
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAllTo(fd, data) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    errno = err;
    return false;
  }
  // The rename itself is on disk only once its folder is.
  const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace plat
