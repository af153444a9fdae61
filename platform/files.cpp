/*
 * Wraps POSIX file calls as the platform layer for file access, copies, moves and folder listings.
 * Every name is converted with SystemName, an empty result is treated as ENOENT, and each failure
 * is reported as false or an invalid value with errno set. Listings read and sort the whole folder
 * in FindFirst, keep it in a FindState, and fill one FindData per FindNext call from statx. Copies
 * go through a temporary file beside the destination, which is then renamed into place. Moves try
 * a rename first and fall back to a copy followed by removal of the source.
 */
#include "platform/files.h"

#include "platform/file_replace.h"
#include "platform/file_size_signal.h"
#include "platform/names.h"
#include "platform/temp_files.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// When set, MoveFile skips the rename and always copies; only SetForceCopyOnMoveForTests changes
// it.
std::atomic<bool> g_forceCopyOnMove{false};

// Keeps errno across cleanup calls that may overwrite it.
class ErrnoKeeper {
 public:
  ErrnoKeeper() : saved_(errno) {}
  ~ErrnoKeeper() { errno = saved_; }

 private:
  int saved_;
};

// Lets callers write `return Fail(code)` to set errno and return false in one step.
bool Fail(int err) {
  errno = err;
  return false;
}

QByteArray Utf8(const QString& s) { return SystemName(s); }

// The folder part of a path for creating a sibling temporary file.
QByteArray FolderOf(const QByteArray& path) {
  int slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArray(".");
  if (slash == 0) return QByteArray("/");
  return path.left(slash);
}

// For example, 2 s and 5 ns give 2000000005.
FileTimeNs ToNs(const statx_timestamp& t) { return FileTimeNs(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Division truncates toward zero, so a negative time is normalised: -1 ns gives 0 and -1, then
// tv_sec -1 and tv_nsec 999999999.
timespec ToTimespec(FileTimeNs t) {
  timespec ts{};
  ts.tv_sec = time_t(t / 1000000000);
  long ns = long(t % 1000000000);
  if (ns < 0) {
    ns += 1000000000;
    ts.tv_sec -= 1;
  }
  ts.tv_nsec = ns;
  return ts;
}

// Fills out from the entry `name` relative to dirfd (AT_FDCWD for a path).
// `dangling` (when given) tells whether the entry is a link to nothing.
bool FillInfo(int dirfd, const char* name, const QString& displayName, FindData* out, bool* dangling = nullptr) {
  struct statx link {};
  // The first statx does not follow links, so the link bit can be seen; the target's own data is
  // fetched separately below.
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &link) != 0) return false;
  struct statx target = link;
  uint32_t attrs = 0;
  if (dangling) *dangling = false;
  if (S_ISLNK(link.stx_mode)) {
    attrs |= kAttrSymLink;
    struct statx t {};
    // When following the link fails, the link's own data stays in `target` and the entry is
    // flagged as dangling.
    if (::statx(dirfd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &t) == 0) target = t;
    else if (dangling) *dangling = true;
  }
  const bool dir = S_ISDIR(target.stx_mode);
  if (dir) attrs |= kAttrDirectory;
  const bool dots = displayName == QLatin1String(".") || displayName == QLatin1String("..");
  if (displayName.startsWith('.') && !dots) attrs |= kAttrHidden;
  // Only permission or read-only-volume refusals mark an entry read-only; other errors, such as a
  // dangling link, leave it writable. AT_EACCESS checks with the effective IDs.
  if (::faccessat(dirfd, name, W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    attrs |= kAttrReadOnly;
  if (attrs == 0) attrs = kAttrNormal;

  if (out) {
    out->name = displayName;
    out->attributes = attrs;
    out->size = dir ? 0 : int64_t(target.stx_size);
    out->modified = ToNs(target.stx_mtime);
    out->accessed = ToNs(target.stx_atime);
    // The birth time is used only when the file system reports it; otherwise the modified time
    // stands in.
    out->created = (target.stx_mask & STATX_BTIME) ? ToNs(target.stx_btime) : out->modified;
  }
  return true;
}

// Code points, case-folded, for the wildcard rule.
std::u32string Folded(const QString& s) {
  std::u32string r;
  r.reserve(size_t(s.size()));
  for (char32_t c : s.toUcs4()) r.push_back(QChar::toCaseFolded(c));
  return r;
}

// Greedy matching that backtracks to the last star; `pEnd` lets the caller match against a prefix
// of the pattern. Example "a*c" against "abbc": a matches, the star is recorded, then c fails
// against b twice, each time retrying one character later, until c matches and pi reaches pEnd.
bool MatchFolded(const std::u32string& p, size_t pEnd, const std::u32string& s) {
  size_t pi = 0, si = 0, star = std::u32string::npos, mark = 0;
  while (si < s.size()) {
    if (pi < pEnd && (p[pi] == U'?' || (p[pi] != U'*' && p[pi] == s[si]))) {
      ++pi;
      ++si;
    } else if (pi < pEnd && p[pi] == U'*') {
      star = pi++;
      mark = si;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pEnd && p[pi] == U'*') ++pi;
  return pi == pEnd;
}

bool MatchFoldedMask(const std::u32string& mask, const std::u32string& name) {
  // Both masks match every name, including names without a dot.
  if (mask == U"*.*" || mask == U"*") return true;
  if (MatchFolded(mask, mask.size(), name)) return true;
  // "photo.*" also finds "photo", as on Windows.
  if (mask.size() > 2 && mask.compare(mask.size() - 2, 2, U".*") == 0)
    return MatchFolded(mask, mask.size() - 2, name);
  return false;
}

bool HasWildcards(const QString& s) { return s.contains('*') || s.contains('?'); }

bool CopyBytes(int in, int out) {
  // copy_file_range passes a file size limit as write does.
  const FileSizeSignalHold hold;
  bool useRange = true;
  for (;;) {
    if (useRange) {
      // Copies up to 1 GiB per call with null offsets, so both file offsets advance; 0 means the
      // end of the input.
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      // These errors mean the call cannot be used for this pair of files; any other error fails
      // the copy.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
        return false;
      useRange = false;  // the plain loop goes on from the current offsets
      continue;
    }
    std::vector<char> buf(size_t(1) << 20);
    for (;;) {
      ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return true;
      if (!WriteAllTo(out, buf.data(), size_t(n))) return false;
    }
  }
}

}  // namespace

// A name taken by a folder is no race with another writer: the file can
// never go there, as a rename over the folder would tell.
bool TakenBy(const char* to) {
  struct stat st {};
  // Always returns false, with EISDIR when a folder holds the name and EEXIST otherwise.
  return Fail(::stat(to, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
}

bool RenameWithoutReplacing(const char* from, const char* to) {
  // RENAME_NOREPLACE makes the check and the rename one atomic step.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return TakenBy(to);
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // name atomically; without hard links fall back to check-then-rename.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return true;
  }
  if (errno == EEXIST) return TakenBy(to);
  struct stat st {};
  // This last check and the rename are separate steps, so a file created between them is replaced.
  if (::lstat(to, &st) == 0) return TakenBy(to);
  return ::rename(from, to) == 0;
}

// ---- errors -----------------------------------------------------------------

QString ErrorText(int err) {
  char buf[256];
  // The GNU form may return a static string instead of filling `buf`, so the returned pointer is
  // used, not `buf`.
  const char* text = ::strerror_r(err, buf, sizeof buf);  // GNU form
  return QString::fromLocal8Bit(text);
}

QString LastErrorText() { return ErrorText(errno); }

// ---- times ---------------------------------------------------------------------

// ---- open ------------------------------------------------------------------------

int OpenFile(const QString& path, FileAccess access, FileDisposition disposition) {
  const QByteArray p = Utf8(path);
  if (p.isEmpty()) {
    errno = ENOENT;
    return kInvalidFile;
  }
  // O_NONBLOCK keeps open from waiting on a FIFO; such a file is refused below, and the flag is
  // cleared for a regular file.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  switch (disposition) {
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      // O_TRUNC with read-only access is undefined in POSIX.
      if (access == FileAccess::Read) flags = (flags & ~O_ACCMODE) | O_RDWR;
      break;
    case FileDisposition::OpenExisting: break;
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::TruncateExisting:
      // Truncation needs write access, so read-only access with TruncateExisting fails with
      // EINVAL.
      if (access == FileAccess::Read) {
        errno = EINVAL;
        return kInvalidFile;
      }
      flags |= O_TRUNC;
      break;
  }
  int fd;
  do {
    // A created file gets 0666 less the umask.
    fd = ::open(p.constData(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ErrnoKeeper keep;
    ::close(fd);
    return kInvalidFile;
  }
  // Folders, devices and FIFOs are closed and refused: EISDIR for a folder, EINVAL for the rest.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return kInvalidFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool CloseFile(int fd) {
  if (fd == kInvalidFile) return true;
  return ::close(fd) == 0;
}

// ---- information and searches --------------------------------------------------------

bool QueryFile(const QString& path, FindData* out) {
  const QByteArray p = Utf8(path);
  if (p.isEmpty()) return Fail(ENOENT);
  const int slash = path.lastIndexOf('/');
  bool dangling = false;
  if (!FillInfo(AT_FDCWD, p.constData(), slash < 0 ? path : path.mid(slash + 1), out, &dangling)) return false;
  // A dangling link fails with ENOENT even though `out` already holds the link's own data.
  return dangling ? Fail(ENOENT) : true;
}

// Holds a whole listing, read and sorted in advance; `next` indexes the entry FindNext returns
// next. AT_FDCWD is negative, so the destructor closes only a folder descriptor that was opened.
struct FindState {
  int dirfd = AT_FDCWD;  // AT_FDCWD for a one-entry lookup by path
  struct Entry {
    QByteArray raw;  // name relative to dirfd (a whole path for a lookup)
    QString name;
  };
  std::vector<Entry> entries;
  size_t next = 0;

  ~FindState() {
    if (dirfd >= 0) ::close(dirfd);
  }
};

// Walks up until realpath succeeds on an existing prefix, then appends the missing components as
// text, with ".." dropping the last one. Example "/home/u/new/../x" with "new" missing: the
// prefixes fail until "/home/u", and "new", "..", "x" then give "/home/u/x".
bool ResolvePath(const QString& path, QString* resolved) {
  if (path.isEmpty()) return Fail(ENOENT);
  QString existing = path;
  QStringList missing;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(Utf8(existing).constData(), buf)) {
      QString r = NameFromSystem(buf);
      for (const QString& level : missing) {
        if (level.isEmpty() || level == u".") continue;
        if (level == u"..") {
          const qsizetype slash = r.lastIndexOf(u'/');
          r = slash <= 0 ? QStringLiteral("/") : r.left(slash);
          continue;
        }
        r = (r.endsWith(u'/') ? r : r + u'/') + level;
      }
      *resolved = r;
      return true;
    }
    // Only a missing component allows a step up; other errors, such as EACCES or ELOOP, stop with
    // that errno.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const qsizetype slash = existing.lastIndexOf(u'/');
    if (slash < 0) {
      missing.prepend(existing);
      existing = QStringLiteral(".");
    } else {
      missing.prepend(existing.mid(slash + 1));
      existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
  }
}

// Follows at most 40 links, resolving a relative target against the link's own folder. It stops at
// the first name that is not a link or cannot be read, and may return a name that does not exist.
QString FinalLinkTarget(const QString& path) {
  QByteArray current = Utf8(path);
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(current.constData(), buf, sizeof buf);
    // A result that fills the whole buffer may be cut short, so the walk stops there.
    if (n <= 0 || size_t(n) >= sizeof buf) break;
    const QByteArray target(buf, n);
    if (target.startsWith('/')) {
      current = target;
    } else {
      const qsizetype slash = current.lastIndexOf('/');
      current = (slash < 0 ? QByteArray() : current.left(slash + 1)) + target;
    }
  }
  return NameFromSystem(current);
}

bool WildcardMatch(const QString& mask, const QString& name) { return MatchFoldedMask(Folded(mask), Folded(name)); }

FindHandle FindFirst(const QString& pattern, FindData* out) {
  if (pattern.isEmpty()) {
    errno = ENOENT;
    return nullptr;
  }
  const int slash = pattern.lastIndexOf('/');
  const QString mask = slash < 0 ? pattern : pattern.mid(slash + 1);
  const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : pattern.left(slash));
  if (mask.isEmpty()) {
    errno = ENOENT;
    return nullptr;
  }

  auto state = std::make_unique<FindState>();
  // Without a wildcard the whole pattern is looked up by path, relative to the current folder.
  if (!HasWildcards(mask)) {
    state->entries.push_back({Utf8(pattern), mask});
  } else {
    const QByteArray f = Utf8(folder);
    int fd = ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    state->dirfd = fd;
    // fdopendir takes ownership of the duplicate and closedir closes it, while `fd` stays open in
    // dirfd for the statx calls of FindNext.
    int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
      ErrnoKeeper keep;
      if (listFd >= 0) ::close(listFd);
      return nullptr;
    }
    const std::u32string foldedMask = Folded(mask);
    const bool atRoot = folder == QLatin1String("/");
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
      const QByteArray raw(e->d_name);
      const bool dots = raw == "." || raw == "..";
      // Outside the root folder, "." and ".." are listed if the mask matches them.
      if (dots && atRoot) continue;
      QString name = NameFromSystem(raw);
      if (!MatchFoldedMask(foldedMask, Folded(name))) continue;
      state->entries.push_back({raw, std::move(name)});
    }
    ::closedir(dir);
    // Orders "." first, then "..", then names case-insensitively, with raw bytes breaking ties so
    // the order is total.
    std::sort(state->entries.begin(), state->entries.end(), [](const FindState::Entry& a, const FindState::Entry& b) {
      auto rank = [](const QByteArray& r) { return r == "." ? 0 : (r == ".." ? 1 : 2); };
      const int ra = rank(a.raw), rb = rank(b.raw);
      if (ra != rb) return ra < rb;
      const int c = a.name.compare(b.name, Qt::CaseInsensitive);
      if (c != 0) return c < 0;
      return a.raw < b.raw;
    });
  }
  // When no entry can be filled, the unique_ptr frees the state and null is returned.
  if (!FindNext(state.get(), out)) return nullptr;  // errno from FindNext
  return state.release();
}

bool FindNext(FindHandle h, FindData* out) {
  if (!h) return Fail(EBADF);
  while (h->next < h->entries.size()) {
    const FindState::Entry& e = h->entries[h->next++];
    // In a listing, an entry that vanished after readdir is skipped and the next one is tried.
    if (FillInfo(h->dirfd, e.raw.constData(), e.name, out)) return true;
    if (h->dirfd == AT_FDCWD) return false;  // a one-entry lookup keeps stat's errno
  }
  return Fail(ENOENT);
}

// Deleting a null handle does nothing.
void FindClose(FindHandle h) { delete h; }

// ---- changes -------------------------------------------------------------------------

bool DeleteFile(const QString& path) {
  const QByteArray p = Utf8(path);
  if (p.isEmpty()) return Fail(ENOENT);
  return ::unlink(p.constData()) == 0;
}

bool CreateFolder(const QString& path) {
  const QByteArray p = Utf8(path);
  if (p.isEmpty()) return Fail(ENOENT);
  // The new folder gets 0777 less the umask.
  return ::mkdir(p.constData(), 0777) == 0;
}

bool CreateFolderChain(const QString& path) {
  QByteArray p = Utf8(path);
  if (p.isEmpty()) return Fail(ENOENT);
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  struct stat st {};
  if (::stat(p.constData(), &st) == 0) return S_ISDIR(st.st_mode) ? true : Fail(ENOTDIR);
  // Creates each prefix that ends before a slash, and then the whole path. Example "/a//b": "/a",
  // then the doubled slash is skipped, then "/a//b". Starting at 1 never tries to create "/".
  for (qsizetype i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    if (p[i - 1] == '/') continue;  // doubled delimiter
    const QByteArray level = p.left(i);
    if (::mkdir(level.constData(), 0777) == 0) continue;
    if (errno != EEXIST) return false;
    if (::stat(level.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  }
  return true;
}

bool CopyFile(const QString& source, const QString& destination, bool failIfExists) {
  // With failIfExists the destination name itself is checked, so a link there counts as taken;
  // otherwise the copy goes to the file its links lead to.
  const QByteArray s = Utf8(source), d = Utf8(failIfExists ? destination : FinalLinkTarget(destination));
  if (s.isEmpty() || d.isEmpty()) return Fail(ENOENT);
  if (d.endsWith('/')) return Fail(EISDIR);

  int in = ::open(s.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    ErrnoKeeper keep;
    ::close(in);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

  struct stat dst {};
  if (::stat(d.constData(), &dst) == 0) {
    int err = 0;
    // Copying a file onto itself, through either name, fails with EINVAL before anything is
    // written.
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) err = EINVAL;
    else if (S_ISDIR(dst.st_mode)) err = EISDIR;
    else if (failIfExists) err = EEXIST;
    if (err) {
      ::close(in);
      return Fail(err);
    }
  } else if (errno != ENOENT) {
    ErrnoKeeper keep;
    ::close(in);
    return false;
  } else if (failIfExists && ::lstat(d.constData(), &dst) == 0) {
    ::close(in);  // a dangling link still occupies the name
    return Fail(EEXIST);
  }

  const QByteArray folder = FolderOf(d);
  QByteArray tmpl;
  TempFileRecord record;
  const int out = CreateTempFileBeside(d, record, tmpl);
  if (out < 0) {
    ErrnoKeeper keep;
    record.Forget();
    ::close(in);
    return false;
  }
  bool ok = CopyBytes(in, out);
  // Only the 0777 bits are copied, so setuid, setgid and sticky are dropped; the access and
  // modified times are copied next.
  if (ok) ok = ::fchmod(out, st.st_mode & 0777) == 0;
  if (ok) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::futimens(out, times) == 0;
  }
  if (ok) ok = ::fsync(out) == 0;
  {
    ErrnoKeeper keep;
    ::close(in);
  }
  // A failing close fails the copy, which then removes the temporary file.
  if (::close(out) != 0) ok = false;
  if (ok)
    ok = failIfExists ? RenameWithoutReplacing(tmpl.constData(), d.constData())
                      : ::rename(tmpl.constData(), d.constData()) == 0;
  if (!ok) {
    ErrnoKeeper keep;
    ::unlink(tmpl.constData());
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool MoveFile(const QString& source, const QString& destination, bool replaceExisting) {
  // With replaceExisting the rename follows the destination's links; CopyFile below is given the
  // original name and resolves it itself.
  const QByteArray s = Utf8(source), d = Utf8(replaceExisting ? FinalLinkTarget(destination) : destination);
  if (s.isEmpty() || d.isEmpty()) return Fail(ENOENT);
  if (!g_forceCopyOnMove.load()) {
    const bool moved = replaceExisting ? ::rename(s.constData(), d.constData()) == 0
                                       : RenameWithoutReplacing(s.constData(), d.constData());
    if (moved) return true;
    // Only a move across file systems falls back to copying; any other rename error is final.
    if (errno != EXDEV) return false;
  }
  struct stat st {};
  if (::lstat(s.constData(), &st) != 0) return false;
  // Only regular files are copied; a link, folder or other file that cannot be renamed fails with
  // EXDEV.
  if (!S_ISREG(st.st_mode)) return Fail(EXDEV);
  if (!CopyFile(source, destination, !replaceExisting)) return false;
  struct stat copied {};
  if (::stat(d.constData(), &copied) != 0) return false;
  if (copied.st_size != st.st_size) return Fail(EIO);  // the source changed while we copied: keep both
  return ::unlink(s.constData()) == 0;
}

bool SetFileTimes(const QString& path, std::optional<FileTimeNs> accessed, std::optional<FileTimeNs> modified) {
  const QByteArray p = Utf8(path);
  if (p.isEmpty()) return Fail(ENOENT);
  timespec times[2];
  // UTIME_OMIT leaves that time as it is, so nullopt changes nothing.
  times[0] = accessed ? ToTimespec(*accessed) : timespec{0, UTIME_OMIT};
  times[1] = modified ? ToTimespec(*modified) : timespec{0, UTIME_OMIT};
  // Flags 0 follow links, so the times of the file a link leads to change.
  return ::utimensat(AT_FDCWD, p.constData(), times, 0) == 0;
}

void SetForceCopyOnMoveForTests(bool on) { g_forceCopyOnMove.store(on); }

}  // namespace plat
