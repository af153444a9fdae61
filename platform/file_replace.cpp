/*
 * Writes a whole file atomically: the bytes go to a temporary file beside the target, which gets
 * its mode, is written in full and synced, and is then renamed over the target. After the rename,
 * the containing folder is synced. WriteAllTo holds off SIGXFSZ while it writes. The permission
 * bits come from the existing file, or from newFileMode less the umask read from /proc. On any
 * failure the temporary file is unlinked and the first error's errno is restored.
 */
#include "platform/file_replace.h"

#include "platform/file_size_signal.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool WriteAllTo(int fd, const void* data, std::size_t size) {
  const FileSizeSignalHold hold;
  const auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    // A short write only advances the pointer; the loop repeats until every byte is written.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so ENOSPC is set to give the caller a reason.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    left -= std::size_t(n);
  }
  return true;
}

void SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

namespace {

// The process's umask, read without changing it (umask(2) can only be read
// by setting it, which would race with other threads creating files).
mode_t CurrentUmask() {
  // 022 is used when /proc cannot be read or has no Umask line.
  mode_t mask = 022;
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return mask;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return mask;
  buf[n] = '\0';
  // The 8 skips the newline, the label and the separator after the colon; the rest is parsed as
  // octal and limited to the permission bits.
  if (const char* at = std::strstr(buf, "\nUmask:")) mask = mode_t(std::strtoul(at + 8, nullptr, 8) & 0777);
  return mask;
}

}  // namespace

bool ReplaceFileContents(const QString& path, const void* data, std::size_t size, const FileReplaceOptions& options) {
  const bool keep = options.existing == ExistingFile::Keep;
  // With Keep the name itself is the target, so a link at the name counts as an existing file and
  // the rename fails with EEXIST.
  const QByteArray target = SystemName(keep ? path : FinalLinkTarget(path));
  if (target.isEmpty() || target.endsWith('/')) {
    errno = ENOENT;
    return false;
  }
  // For example, newFileMode 0644 with umask 027 gives 0640; forceMode keeps 0644.
  mode_t mode = options.forceMode ? options.newFileMode : options.newFileMode & ~CurrentUmask();
  struct stat st {};
  // A regular file already at the target keeps its bits, including setuid, setgid and sticky,
  // through the replacement.
  if (!options.forceMode && !keep && ::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
    mode = st.st_mode & 07777;
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
  QByteArray temp;
  TempFileRecord record;
  const int fd = CreateTempFileBeside(target, record, temp);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAllTo(fd, data, size) && ::fsync(fd) == 0;
  // errno is saved now because close and unlink below may overwrite it.
  int err = errno;
  // A failing close can report a write error that came late, so it fails the whole call.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !(keep ? RenameWithoutReplacing(temp.constData(), target.constData())
                   : ::rename(temp.constData(), target.constData()) == 0)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    errno = err;
    return false;
  }
  // The rename itself is on disk only once its folder is.
  SyncFolder(folder);
  return true;
}

}  // namespace plat
