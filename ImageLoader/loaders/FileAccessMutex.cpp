/*
 * Per-file advisory locks built on flock over lock files named by a hash of each path. Lock opens
 * a fresh descriptor, waits for the flock and registers the descriptor under a new nonzero handle
 * in a process-wide table. Unlock removes the handle from the table under the table's mutex, then
 * releases and closes the descriptor outside it. Lock calls do nothing while gLockingEnabled is
 * false.
 */
#include "ImageLoader/loaders/FileAccessMutex.h"

#include "platform/folders.h"
#include "platform/named_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checked only by Lock, so turning it off later still lets Unlock release handles already given.
std::atomic<bool> gLockingEnabled{false};

// Open lock files by handle. Each lock call opens its own file description,
// so flock makes shared and exclusive holders exclude each other between
// threads of this process as well as between processes.
struct TLockTable {
  std::mutex guard;
  std::map<TFileLockHandle, int> fds;
  // Starts at 1, so 0 stays free to mean nothing is held.
  TFileLockHandle next = 1;
};

TLockTable& Table() {
  static auto* table = new TLockTable();  // never destroyed: holders may run during exit
  return *table;
}

TFileLockHandle Lock(const QString& path, int operation) {
  if (!gLockingEnabled) return 0;
  const int fd = plat::OpenLockFile(FileLockPath(path));
  if (fd < 0) return 0;
  // Retries when a signal interrupts the wait; any other error closes the descriptor and answers
  // 0.
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return 0;
    }
  }
  TLockTable& t = Table();
  std::lock_guard l(t.guard);
  const TFileLockHandle h = t.next++;
  t.fds[h] = fd;
  return h;
}

void Unlock(TFileLockHandle handle) {
  if (handle == 0) return;
  int fd = -1;
  {
    TLockTable& t = Table();
    std::lock_guard l(t.guard);
    auto it = t.fds.find(handle);
    // An unknown or already released handle returns here, so a second unlock does nothing.
    if (it == t.fds.end()) return;
    fd = it->second;
    t.fds.erase(it);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace

bool FileLockingEnabled() { return gLockingEnabled; }
void SetFileLockingEnabled(bool On) { gLockingEnabled = On; }

QString FileLockPath(const QString& Path) {
  const QString folder = plat::QelRuntimeFolder();
  if (folder.isEmpty()) return {};
  // Made absolute against the current directory and cleaned, so "a/../b.jpg" and "b.jpg" in the
  // same folder share one lock file.
  const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(Path));
  // The first 40 hex characters of the SHA-256 digest name the file.
  const QByteArray hash = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
  return folder + QStringLiteral("/file-") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

TFileLockHandle LockFileShared(const QString& Path) { return Lock(Path, LOCK_SH); }
void UnlockFileShared(TFileLockHandle Handle, const QString&) { Unlock(Handle); }
TFileLockHandle LockFileExclusive(const QString& Path) { return Lock(Path, LOCK_EX); }
void UnlockFileExclusive(TFileLockHandle Handle, const QString&) { Unlock(Handle); }
