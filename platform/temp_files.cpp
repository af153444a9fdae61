/*
 * Names, finds and removes the hidden temporary files written beside a target. TempNameFor builds
 * names that TempFileOwner parses back into the writer's process id, and RemoveStaleTempFiles
 * combines that id with the boot time and the slot table to decide which leftovers are dead. The
 * table of 64 fixed path slots is shared by all threads without locks: RecordTempFile claims a
 * slot by compare-exchange, and RemoveRecordedTempFiles reads only fully recorded slots and calls
 * only unlink, so a signal handler may run it. CreateTempFileBeside records each name before the
 * file is created.
 */
#include "platform/temp_files.h"

#include "platform/names.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr char kMark[] = ".ptv-";
constexpr char kTail[] = ".tmp";
// Room for "." + mark + pid + "-" + unique part + tail within NAME_MAX.
constexpr int kMaxBaseBytes = 200;

// Cuts a name to at most `max` bytes without splitting a UTF-8 sequence.
QByteArray CutName(const QByteArray& name, int max) {
  if (name.size() <= max) return name;
  int n = max;
  while (n > 0 && (uchar(name[n]) & 0xC0) == 0x80) --n;
  return name.left(n);
}

// Seconds since 1970 when the system started, or 0 when unknown.
int64_t BootTime() {
  timespec real{}, boot{};
  if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return 0;
  // The wall-clock time minus the time elapsed since boot (suspend included) gives the moment of
  // boot.
  return int64_t(real.tv_sec) - int64_t(boot.tv_sec);
}

// EPERM means the process exists but belongs to another user, so it still counts as running.
bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

struct Slot {
  // State 1 marks a claimed slot whose path is not yet complete, and readers skip it.
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 recorded
  char path[PATH_MAX];
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];

bool Recorded(const QByteArray& path) {
  for (Slot& s : g_slots)
    if (s.state.load(std::memory_order_acquire) == 2 && path == s.path) return true;
  return false;
}

}  // namespace

QByteArray TempNameFor(const QByteArray& target) {
  static std::atomic<unsigned> counter{0};
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
  const QByteArray base = CutName(target.mid(slash + 1), kMaxBaseBytes);
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char unique[64];
  // For example, pid 4242, clock bits 0x1a2b3c and counter 7 give "4242-1a2b3c7". Only hex digits
  // are checked when the name is parsed back.
  std::snprintf(unique, sizeof unique, "%d-%x%x", int(::getpid()), unsigned(now) & 0xFFFFFFu,
                counter.fetch_add(1) & 0xFFFFu);
  // For example, "/d/pic.png" becomes "/d/.pic.png.ptv-4242-1a2b3c7.tmp".
  return folder + '.' + base + kMark + unique + kTail;
}

pid_t TempFileOwner(const QByteArray& name) {
  if (!name.startsWith('.') || !name.endsWith(kTail)) return 0;
  // The last mark is taken because the target's own name may contain ".ptv-". A mark at index 0
  // would leave no room for the leading '.'.
  const qsizetype mark = name.lastIndexOf(kMark);
  if (mark < 1) return 0;
  qsizetype i = mark + qsizetype(sizeof kMark) - 1;
  long long pid = 0;
  const qsizetype digits = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10) pid = pid * 10 + (name[i++] - '0');
  if (i == digits || i >= name.size() || name[i] != '-' || pid <= 0 || pid > INT_MAX) return 0;
  ++i;
  const qsizetype hex = i;
  // end is the index where ".tmp" begins.
  const qsizetype end = name.size() - qsizetype(sizeof kTail) + 1;
  while (i < end && std::isxdigit(uchar(name[i]))) ++i;
  // At least one hex digit is needed, and the hex run must reach ".tmp" exactly.
  if (i == hex || i != end) return 0;
  return pid_t(pid);
}

QStringList RemoveStaleTempFiles(const QString& folder) {
  QStringList removed;
  const QByteArray dir = SystemName(folder.isEmpty() ? QStringLiteral(".") : folder);
  // fd stays open for fstatat and unlinkat relative to the folder. fdopendir gets a duplicate,
  // because closedir closes the descriptor it was given.
  const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return removed;
  const int listFd = ::dup(fd);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!d) {
    if (listFd >= 0) ::close(listFd);
    ::close(fd);
    return removed;
  }
  const int64_t boot = BootTime();
  const QByteArray prefix = dir.endsWith('/') ? dir : dir + '/';
  while (dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    const pid_t owner = TempFileOwner(name);
    if (owner == 0) continue;
    struct stat st {};
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // The change time: a copy carries its source's modification time.
    const bool beforeBoot = boot > 0 && int64_t(st.st_ctim.tv_sec) < boot;
    bool dead = beforeBoot || !Running(owner);
    // Our own id on a file we are not writing: a process of an earlier
    // start that had the same id.
    if (!dead && owner == ::getpid()) dead = !Recorded(prefix + name);
    if (!dead) continue;
    // A failed unlink is skipped, and the file is not reported.
    if (::unlinkat(fd, name.constData(), 0) == 0) removed << NameFromSystem(prefix + name);
  }
  ::closedir(d);
  ::close(fd);
  return removed;
}

bool FolderTakesFiles(const QString& folder) {
  QByteArray dir = SystemName(folder.isEmpty() ? QStringLiteral(".") : folder);
  if (!dir.endsWith('/')) dir += '/';
  const QByteArray name = TempNameFor(dir + "probe");
  TempFileRecord record(name);
  // The name is recorded before the file exists, so a signal arriving now can still remove it.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Under a file size limit the byte must fail as a write, not end the
  // program: SIGXFSZ is held off for this thread meanwhile.
  sigset_t hold, old;
  ::sigemptyset(&hold);
  ::sigaddset(&hold, SIGXFSZ);
  const bool held = ::pthread_sigmask(SIG_BLOCK, &hold, &old) == 0;
  bool ok = ::write(fd, "", 1) == 1 && ::fsync(fd) == 0;
  int err = errno;
  if (held) {
    // If SIGXFSZ was not blocked before and our write raised one, it is consumed with a zero
    // timeout. Otherwise, restoring the mask would deliver it.
    if (!::sigismember(&old, SIGXFSZ)) {
      sigset_t pending;
      const timespec now{0, 0};
      if (::sigpending(&pending) == 0 && ::sigismember(&pending, SIGXFSZ) == 1) ::sigtimedwait(&hold, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  // close can report errors from delayed writes. The first error is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::unlink(name.constData());
  // A failure that set no errno, such as a short write, is reported as ENOSPC.
  if (!ok && err == 0) err = ENOSPC;
  errno = err;
  return ok;
}

int RecordTempFile(const QByteArray& path) {
  if (path.isEmpty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    // The compare-exchange lets only one thread claim a free slot.
    if (!g_slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    // The size check above leaves room for the terminating NUL.
    std::memcpy(g_slots[i].path, path.constData(), size_t(path.size()));
    g_slots[i].path[path.size()] = '\0';
    // This release store pairs with the acquire loads in the readers, so they see the whole path.
    g_slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetTempFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // A slot of -1, from a full table or from Forget, is ignored.
  g_slots[slot].state.store(0, std::memory_order_release);
}

void RemoveRecordedTempFiles() {
  for (Slot& s : g_slots)
    if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.path);
}

int CreateTempFileBeside(const QByteArray& target, TempFileRecord& record, QByteArray& name) {
  int fd = -1;
  // The loop tries up to 100 names and retries only on EEXIST. Any other error ends it with open's
  // errno. Each new name replaces the previous one in the record.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    name = TempNameFor(target);
    record.Record(name);
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

}  // namespace plat
