/*
 * Keeps the registry as one text file for CurrentUser and one shared by every other root; regfile
 * parses each file into a Key tree. Reads go through Current, which caches the parsed tree per
 * file and reuses it while the file's stat identity is unchanged and its mtime is outside the racy
 * window. Writes go through Modify. It takes a flock on a ".lock" file beside the store, re-reads
 * the file, changes a clone and replaces the whole file with its serialized text. The result then
 * goes into the cache. ClassesRoot keys sit under Software/Classes of the machine file. Writes to
 * machine roots fail with EACCES until SetMachineWritable(true).
 */
#include "platform/registry.h"

#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry_file.h"
#include "platform/names.h"
#include "platform/set_aside.h"
#include "platform/temp_files.h"

#include <QDateTime>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

using regfile::Key;

using regfile::kMaxStoreBytes;
// A file changed this recently may have been replaced within one tick of the
// file system's clock, unseen by the identity check: such files are re-read.
constexpr qint64 kRacyNs = qint64(2) * 1000000000;

// Any difference in these fields, ctime included (a rename into place or a chmod changes it),
// makes Current read the file anew.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  qint64 mtimeNs = 0;
  qint64 ctimeNs = 0;
  bool operator==(const Identity&) const = default;
};

// damaged: the text did not parse cleanly or was larger than kMaxStoreBytes. A write then goes
// through WriteOverDamaged.
struct Snapshot {
  std::shared_ptr<const Key> tree;
  bool damaged = false;
};

struct CacheEntry {
  Identity id;
  // Wall-clock time taken before the read began, compared against the file's mtime for the racy
  // window.
  qint64 filledAtNs = 0;
  std::shared_ptr<const Key> tree;
};

std::mutex g_mutex;  // guards everything below
std::map<QString, CacheEntry> g_cache;
QString g_testFolder;
bool g_machineWritable = false;

// Epoch-based, like file mtimes, but only to the millisecond.
qint64 NowNs() { return QDateTime::currentMSecsSinceEpoch() * 1000000; }
qint64 Ns(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

Identity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

bool IsMachine(RegRoot r) { return r != RegRoot::CurrentUser; }

QString FileFor(RegRoot root) {
  std::lock_guard lock(g_mutex);
  // A test folder keeps the machine and user stores in subfolders of their own.
  if (!g_testFolder.isEmpty())
    return g_testFolder + (IsMachine(root) ? QStringLiteral("/machine/registry") : QStringLiteral("/user/registry"));
  return IsMachine(root) ? QStringLiteral("/etc/xdg/Qel/registry") : QelConfigFolder() + QStringLiteral("/registry");
}

// Key path levels inside the root's file.
QStringList LevelsFor(RegRoot root, const QString& key) {
  QStringList levels = regfile::SplitKeyPath(key);
  // Example: ClassesRoot with key "A" gives the levels Software, Classes, A in the machine file.
  if (root == RegRoot::ClassesRoot) {
    levels.prepend(QStringLiteral("Classes"));
    levels.prepend(QStringLiteral("Software"));
  }
  return levels;
}

bool ReadWhole(const QByteArray& path, QByteArray* out, struct stat* st) {
  // Without blocking: a FIFO planted at the store's path must not hang the
  // program; only a regular file is a store.
  int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (::fstat(fd, st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    // errno says why a non-regular file is refused: EISDIR for a folder, else EINVAL.
    errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out->clear();
  // The contents of an oversized file are never read; an empty buffer comes back with success.
  if (st->st_size > kMaxStoreBytes) {
    ::close(fd);
    return true;  // caller sees the size and treats the file as damaged
  }
  out->resize(qsizetype(st->st_size));
  qsizetype got = 0;
  for (;;) {
    // The buffer grows past the stat size when the file grew after fstat.
    if (got == out->size()) out->resize(out->size() + 4096);
    ssize_t n = ::read(fd, out->data() + got, size_t(out->size() - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    got += n;
    // Reading stops once more than kMaxStoreBytes have come in, so the caller sees the excess size
    // and marks the file damaged.
    if (got > kMaxStoreBytes) break;
  }
  out->resize(got);
  ::close(fd);
  return true;
}

// Reads and parses the file; false (errno) when it exists but cannot be read.
bool LoadFresh(const QString& file, Snapshot* snap, Identity* id) {
  const QByteArray path = SystemName(file);
  struct stat st {};
  QByteArray bytes;
  if (!ReadWhole(path, &bytes, &st)) {
    // Only a missing file reads as an empty, undamaged tree with a zero identity. Any other
    // failure answers false with errno kept.
    if (errno != ENOENT) return false;
    snap->tree = std::make_shared<Key>();
    snap->damaged = false;
    *id = Identity{};
    return true;
  }
  *id = IdentityOf(st);
  if (st.st_size > kMaxStoreBytes || bytes.size() > kMaxStoreBytes) {
    snap->tree = std::make_shared<Key>();
    snap->damaged = true;
  } else {
    regfile::ParseResult r = regfile::Parse(bytes);
    snap->tree = std::shared_ptr<const Key>(std::move(r.root));
    snap->damaged = r.damaged;
  }
  return true;
}

// The current tree of a file for reading: from the cache when the file is
// unchanged, else read anew. A file that cannot be read reads as empty.
std::shared_ptr<const Key> Current(const QString& file) {
  struct stat st {};
  const bool exists = ::stat(SystemName(file).constData(), &st) == 0;
  const Identity id = exists ? IdentityOf(st) : Identity{};
  {
    std::lock_guard lock(g_mutex);
    auto it = g_cache.find(file);
    // Example: a file with mtime 100 s, last read at 101 s, fails 100 + 2 < 101. Every call
    // re-reads it until a read starts after 102 s.
    if (it != g_cache.end() && it->second.id == id && (!exists || id.mtimeNs + kRacyNs < it->second.filledAtNs))
      return it->second.tree;
  }
  if (!exists) {
    auto empty = std::make_shared<const Key>();
    std::lock_guard lock(g_mutex);
    // A missing file is cached as empty under the zero identity, so the next calls skip the read
    // while it stays missing.
    g_cache[file] = {id, NowNs(), empty};
    return empty;
  }
  Snapshot snap;
  Identity readId;
  const qint64 filled = NowNs();
  // An unreadable file reads as empty and is not cached, so the next call tries again.
  if (!LoadFresh(file, &snap, &readId)) return std::make_shared<const Key>();
  std::lock_guard lock(g_mutex);
  g_cache[file] = {readId, filled, snap.tree};
  return snap.tree;
}

const Key* FindKey(const std::shared_ptr<const Key>& tree, const QStringList& levels) { return tree->Find(levels); }

// Fail aborts with the errno that the change set, None writes nothing, and Done writes the file.
enum class Change { Fail, None, Done };

// The writers' lock beside the store. It is held through the file's own
// inode: whoever takes the lock checks that the name still leads to that
// inode, so the file may be taken away by a holder (DropLockFile) without
// two writers ever holding different inodes of the same name.
class FileLock {
 public:
  explicit FileLock(const QByteArray& path) {
    for (;;) {
      // O_NONBLOCK keeps the open from hanging on a FIFO. flock still blocks, since only LOCK_NB
      // makes it fail at once.
      fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
      if (fd_ < 0) return;
      struct stat st {};
      if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(EINVAL);
        return;
      }
      int rc;
      while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
      }
      if (rc != 0) {
        Fail(errno);
        return;
      }
      struct stat now {};
      // lstat checks the name itself. If another inode now holds the name, the loop opens and
      // locks that one.
      if (::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return;
      // Taken away (or replaced) while this one waited: lock the new one.
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  // The close comes before errno is set, so the caller sees the first error.
  void Fail(int err) {
    ::close(fd_);
    fd_ = -1;
    errno = err;
  }
  int fd_ = -1;
};

QByteArray LockFileOf(const QString& file) { return SystemName(file + QStringLiteral(".lock")); }

bool EnsureFolderOf(const QString& file, bool privateFolder) {
  const int slash = file.lastIndexOf('/');
  // A bare name or a file at the top has no folder to make.
  if (slash <= 0) return true;
  const QString folder = file.left(slash);
  struct stat st {};
  // A non-folder in the folder's place fails with ENOTDIR.
  if (::stat(SystemName(folder).constData(), &st) == 0) return S_ISDIR(st.st_mode) ? true : (errno = ENOTDIR, false);
  if (!CreateFolderChain(folder)) return false;
  // Only a user folder created here is made 0700; an existing folder keeps its mode.
  if (privateFolder) ::chmod(SystemName(folder).constData(), 0700);
  return true;
}

// The read-modify-write of one root's file.
bool Modify(RegRoot root, const std::function<Change(Key& tree)>& change) {
  if (IsMachine(root)) {
    std::lock_guard lock(g_mutex);
    if (!g_machineWritable) {
      errno = EACCES;
      return false;
    }
  }
  const QString file = FileFor(root);
  if (!EnsureFolderOf(file, !IsMachine(root))) return false;
  FileLock lock(LockFileOf(file));
  if (!lock.ok()) return false;

  Snapshot snap;
  Identity id;
  // The file is read again under the lock, never taken from the cache, so another process's write
  // since the last read is kept.
  if (!LoadFresh(file, &snap, &id)) return false;  // unreadable: never overwrite it
  // The cached tree is shared and const, so the change works on a copy.
  std::unique_ptr<Key> tree = snap.tree->Clone();
  const Change c = change(*tree);
  if (c == Change::Fail) return false;
  if (c == Change::None) return true;

  const QByteArray text = regfile::Serialize(*tree);
  // Machine stores are 0644 so every user can read them; the user store is 0600.
  const auto write = [&] { return ReplaceFileContents(file, text, IsMachine(root) ? 0644 : 0600, true); };
  // What could not be read (a file too big to read included) is set aside
  // whole before the new text takes its place.
  if (snap.damaged ? WriteOverDamaged(file, write) != DamagedWrite::Written : !write()) return false;

  struct stat st {};
  if (::stat(SystemName(file).constData(), &st) == 0) {
    std::lock_guard g(g_mutex);
    // filledAtNs is now while the new mtime is about now, so the racy window makes the next
    // Current re-read it once that window has passed.
    g_cache[file] = {IdentityOf(st), NowNs(), std::shared_ptr<const Key>(std::move(tree))};
  }
  return true;
}

}  // namespace

// ---- keys ----------------------------------------------------------------------

bool Registry::KeyExists(RegRoot root, const QString& key) {
  return FindKey(Current(FileFor(root)), LevelsFor(root, key)) != nullptr;
}

bool Registry::CreateKey(RegRoot root, const QString& key) {
  const QStringList levels = LevelsFor(root, key);
  return Modify(root, [&](Key& tree) {
    // An existing key writes nothing.
    if (tree.Find(levels)) return Change::None;
    tree.Make(levels);
    return Change::Done;
  });
}

bool Registry::DeleteKey(RegRoot root, const QString& key) {
  // The empty key is refused before the Software/Classes prefix is added, so ClassesRoot's own top
  // key cannot be deleted this way.
  const QStringList levels = regfile::SplitKeyPath(key);
  if (levels.isEmpty()) {
    errno = EINVAL;
    return false;
  }
  const QStringList full = LevelsFor(root, key);
  return Modify(root, [&](Key& tree) {
    Key* parent = tree.Find(full.mid(0, full.size() - 1));
    // A missing key fails with ENOENT and the file stays as it was.
    if (!parent || !parent->RemoveChild(full.last())) {
      errno = ENOENT;
      return Change::Fail;
    }
    return Change::Done;
  });
}

QStringList Registry::SubKeyNames(RegRoot root, const QString& key) {
  auto tree = Current(FileFor(root));
  QStringList names;
  // A missing key gives an empty list.
  if (const Key* k = FindKey(tree, LevelsFor(root, key)))
    for (const auto& s : k->subkeys) names << s->name;
  return names;
}

QStringList Registry::ValueNames(RegRoot root, const QString& key) {
  auto tree = Current(FileFor(root));
  QStringList names;
  if (const Key* k = FindKey(tree, LevelsFor(root, key)))
    for (const auto& v : k->values) names << v.first;
  return names;
}

// ---- values ----------------------------------------------------------------------

std::optional<RegValue> Registry::ReadValue(RegRoot root, const QString& key, const QString& name) {
  auto tree = Current(FileFor(root));
  const Key* k = FindKey(tree, LevelsFor(root, key));
  // The value is copied out, so the caller keeps nothing of the shared tree.
  if (!k) return std::nullopt;
  const RegValue* v = k->Value(name);
  if (!v) return std::nullopt;
  return *v;
}

bool Registry::ValueExists(RegRoot root, const QString& key, const QString& name) {
  return ReadValue(root, key, name).has_value();
}

RegType Registry::ValueType(RegRoot root, const QString& key, const QString& name) {
  auto v = ReadValue(root, key, name);
  return v ? v->type : RegType::None;
}

QString Registry::ReadString(RegRoot root, const QString& key, const QString& name, const QString& def) {
  auto v = ReadValue(root, key, name);
  // A value of another type reads as the default.
  return v && v->type == RegType::String ? v->text : def;
}

uint32_t Registry::ReadDWord(RegRoot root, const QString& key, const QString& name, uint32_t def) {
  auto v = ReadValue(root, key, name);
  return v && v->type == RegType::DWord ? v->dword : def;
}

bool Registry::WriteValues(RegRoot root, const QString& key, const QList<std::pair<QString, RegValue>>& values) {
  // Every value is checked before the store is touched, so one of type None fails the whole call
  // with EINVAL.
  for (const auto& [name, v] : values) {
    if (v.type == RegType::None) {
      errno = EINVAL;
      return false;
    }
  }
  const QStringList levels = LevelsFor(root, key);
  return Modify(root, [&](Key& tree) {
    // Make creates any missing level of the key.
    Key* k = tree.Make(levels);
    bool changed = false;
    for (const auto& [name, v] : values) {
      const RegValue* old = k->Value(name);
      // Values equal to the stored ones are skipped; if none differ, the file is not written.
      if (old && *old == v) continue;
      k->SetValue(name, v);
      changed = true;
    }
    return changed ? Change::Done : Change::None;
  });
}

bool Registry::WriteValue(RegRoot root, const QString& key, const QString& name, const RegValue& value) {
  return WriteValues(root, key, {{name, value}});
}

bool Registry::WriteString(RegRoot root, const QString& key, const QString& name, const QString& value) {
  return WriteValue(root, key, name, RegValue::FromString(value));
}

bool Registry::WriteDWord(RegRoot root, const QString& key, const QString& name, uint32_t value) {
  return WriteValue(root, key, name, RegValue::FromDWord(value));
}

bool Registry::DeleteValue(RegRoot root, const QString& key, const QString& name) {
  const QStringList levels = LevelsFor(root, key);
  return Modify(root, [&](Key& tree) {
    Key* k = tree.Find(levels);
    if (!k || !k->RemoveValue(name)) {
      errno = ENOENT;
      return Change::Fail;
    }
    return Change::Done;
  });
}

// ---- configuration -----------------------------------------------------------------

QString Registry::StoreFile(RegRoot root) { return FileFor(root); }

bool Registry::DropLockFile(RegRoot root) {
  const QByteArray path = LockFileOf(FileFor(root));
  struct stat st {};
  // With no lock file there is nothing to drop. Any other lstat error answers false.
  if (::lstat(path.constData(), &st) != 0) return errno == ENOENT;
  // Holding the flock ensures that no writer holds this inode while the name is removed.
  FileLock lock(path);
  if (!lock.ok()) return false;
  // Held: a writer waiting on this inode finds the name gone and locks anew.
  return ::unlink(path.constData()) == 0;
}

void Registry::SetMachineWritable(bool on) {
  std::lock_guard lock(g_mutex);
  g_machineWritable = on;
}

bool Registry::MachineWritable() {
  std::lock_guard lock(g_mutex);
  return g_machineWritable;
}

void Registry::SetRootFolderForTests(const QString& folder) {
  std::lock_guard lock(g_mutex);
  g_testFolder = folder;
  while (g_testFolder.size() > 1 && g_testFolder.endsWith('/')) g_testFolder.chop(1);
  // The cached trees belong to the old paths, so they are dropped.
  g_cache.clear();
}

// ---- RegKey -------------------------------------------------------------------------

std::optional<RegKey> RegKey::Open(RegRoot root, const QString& key) {
  // The key is checked only now; later calls on the RegKey read the store afresh.
  if (!Registry::KeyExists(root, key)) {
    errno = ENOENT;
    return std::nullopt;
  }
  return RegKey(root, key);
}

std::optional<RegKey> RegKey::Create(RegRoot root, const QString& key) {
  if (!Registry::CreateKey(root, key)) return std::nullopt;
  return RegKey(root, key);
}

}  // namespace plat
