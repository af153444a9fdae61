/*
 * Builds the named lock from two layers. Each name has one Shared record, made by SharedFor and
 * kept in a table that is never freed. It holds a recursive owner and depth under a mutex, plus a
 * descriptor whose exclusive flock excludes other processes. Acquire and TryAcquire first win the
 * in-process layer and only then take the flock, outside the mutex. Release gives up the flock
 * before clearing the owner. ProcessHold opens a descriptor of its own so that its flock and a
 * NamedLock's flock exclude each other, and its threads share one flock.
 */
#include "platform/named_lock.h"

#include "platform/folders.h"
#include "platform/names.h"

#include <QCryptographicHash>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

// One per name in the process: a recursive in-process lock plus the lock file.
struct NamedLock::Shared {
  std::mutex m;
  std::condition_variable freed;
  std::thread::id owner;
  int depth = 0;
  int fd = -1;  // -1: this process only
};

namespace {

QString SafeFileName(const QString& name) {
  QString out;
  // The loop runs over UTF-8 bytes; the uchar cast keeps bytes of 0x80 and above positive, so a
  // space becomes "%20".
  for (char c : name.toUtf8()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (plain) out += QLatin1Char(c);
    else out += QStringLiteral("%%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
  }
  // Escaping can triple the length. Past 200 characters the name keeps its first 150 plus '-' and
  // 32 hex digits of the whole name's SHA-256, 183 characters in all.
  if (out.size() > 200) {
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    out = out.left(150) + '-' + QString::fromLatin1(hash);
  }
  return out;
}

}  // namespace

int OpenLockFile(const QString& path) {
  if (path.isEmpty()) return -1;
  int fd = ::open(SystemName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // A descriptor that is not a regular file owned by this effective user is closed and refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

NamedLock::Shared* NamedLock::SharedFor(const QString& name) {
  static std::mutex tableGuard;
  // Never destroyed: holders may still run while the process exits.
  static auto* table = new std::map<QString, NamedLock::Shared*>();
  // The first use of a name opens its lock file. If that open fails, the name stays process-only
  // (fd -1) for the rest of the process.
  std::lock_guard lock(tableGuard);
  auto it = table->find(name);
  if (it != table->end()) return it->second;
  auto* s = new NamedLock::Shared();
  if (!name.isEmpty()) s->fd = OpenLockFile(NamedLock::LockFilePath(name));
  (*table)[name] = s;
  return s;
}

namespace {

bool FlockNow(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    // Any error other than EINTR, including EWOULDBLOCK while another process holds the flock,
    // answers false.
    if (errno == EINTR) continue;
    return false;
  }
}

void FlockWait(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

}  // namespace

QString NamedLock::LockFilePath(const QString& name) {
  if (name.isEmpty()) return {};
  const QString folder = QelRuntimeFolder();
  // With no runtime folder the path is empty, so OpenLockFile answers -1 and the lock is
  // process-only.
  if (folder.isEmpty()) return {};
  return folder + '/' + SafeFileName(name) + QStringLiteral(".lock");
}

NamedLock::NamedLock(const QString& name) : name_(name), shared_(SharedFor(name)) {}

NamedLock::~NamedLock() = default;

bool NamedLock::IsSystemWide() const { return shared_->fd >= 0; }

void NamedLock::Acquire() {
  Shared& s = *shared_;
  const auto me = std::this_thread::get_id();
  std::unique_lock l(s.m);
  // A recursive hold only deepens the count; the flock is already held.
  if (s.depth > 0 && s.owner == me) {
    ++s.depth;
    return;
  }
  s.freed.wait(l, [&] { return s.depth == 0; });
  s.owner = me;
  s.depth = 1;
  l.unlock();
  // Only the owning thread gets here, so one flock wait per process at a time.
  if (s.fd >= 0) FlockWait(s.fd);
}

bool NamedLock::TryAcquire(int timeoutMs) {
  Shared& s = *shared_;
  const auto me = std::this_thread::get_id();
  // A negative timeout counts as 0. One deadline covers both the in-process wait and the flock
  // polling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::unique_lock l(s.m);
  if (s.depth > 0 && s.owner == me) {
    ++s.depth;
    return true;
  }
  if (!s.freed.wait_until(l, deadline, [&] { return s.depth == 0; })) return false;
  s.owner = me;
  s.depth = 1;
  l.unlock();
  if (s.fd < 0) return true;
  // flock has no timed wait: poll with a short, growing pause.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (FlockNow(s.fd)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    // Pauses run 1, 2, 4, 8, 16, then 32 ms and stay there, each cut short by the deadline.
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  // The flock was not won, so the in-process hold taken above is undone and one waiter is woken.
  l.lock();
  s.owner = {};
  s.depth = 0;
  l.unlock();
  s.freed.notify_one();
  return false;
}

void NamedLock::Release() {
  Shared& s = *shared_;
  std::unique_lock l(s.m);
  if (s.depth == 0 || s.owner != std::this_thread::get_id()) return;
  if (--s.depth > 0) return;
  // The flock is dropped before the owner is cleared, so the next thread of this process to win
  // finds it free of this holder.
  if (s.fd >= 0) ::flock(s.fd, LOCK_UN);
  s.owner = {};
  l.unlock();
  s.freed.notify_one();
}

struct ProcessHold::State {
  std::mutex m;
  std::condition_variable changed;
  int inside = 0;
  // While taking is set, later threads wait instead of also calling flock on the shared
  // descriptor.
  bool taking = false;  // a thread waits for the flock for all
  int fd = -1;
};

ProcessHold::ProcessHold(const QString& name) : state_(new State) {
  // A descriptor of its own: its flock excludes this process's NamedLock
  // holders too, as flocks of separate opens do.
  if (!name.isEmpty()) state_->fd = OpenLockFile(NamedLock::LockFilePath(name));
}

ProcessHold::~ProcessHold() {
  if (state_->fd >= 0) ::close(state_->fd);
  delete state_;
}

void ProcessHold::Enter() {
  State& s = *state_;
  std::unique_lock l(s.m);
  s.changed.wait(l, [&] { return !s.taking; });
  // Once the flock is held, or without a lock file, a thread only joins the count.
  if (s.inside > 0 || s.fd < 0) {
    ++s.inside;
    return;
  }
  s.taking = true;
  l.unlock();
  FlockWait(s.fd);
  l.lock();
  s.taking = false;
  s.inside = 1;
  l.unlock();
  // This wakes every thread that waited while taking was set; they now see inside > 0.
  s.changed.notify_all();
}

void ProcessHold::Leave() {
  State& s = *state_;
  std::lock_guard l(s.m);
  if (s.inside == 0) return;
  // The last thread to leave gives the flock back.
  if (--s.inside == 0 && s.fd >= 0) ::flock(s.fd, LOCK_UN);
}

}  // namespace plat
