#pragma once
// The registry store: the stand-in for the Windows registry.
//
// Values are typed (text, 32-bit integer, bytes) and live in keys named by
// backslash-separated key paths, as the program writes them
// ("Software\Qel\Pictavo"). A key path is not a file path: '\' separates its
// levels; empty levels are ignored, so "\Software\X" and "Software\X\" name
// the key "Software\X", and "" names the root itself. Key and value names
// compare without regard to case and keep the case they were first written
// with. The empty value name is the key's unnamed ("default") value.
//
// Where the roots live:
//   CurrentUser   $XDG_CONFIG_HOME/Qel/registry (plat::QelConfigFolder())
//   LocalMachine  /etc/xdg/Qel/registry, read-only unless SetMachineWritable(true)
//   ClassesRoot   LocalMachine's "Software\Classes"
// Each root is one UTF-8 text file in a readable .reg-like format:
//   [Software\Qel\Pictavo]
//   "LastPath"="/home/me/Pictures"
//   "Width"=dword:00000280
//   "LastCheck"=hex:00,00,00,00,00,e0,e5,40
//   @="unnamed value"
// Quoted texts escape \\ \" \n \r \t and other control characters or unpaired
// surrogates as \uXXXX; key levels escape '%', control characters and
// unpaired surrogates as %XXXX (four hex digits of the UTF-16 unit). So every
// name and value round-trips.
//
// Writing: each change is a read-modify-write of the whole file under an
// exclusive flock on "<file>.lock"; the new text goes to a temporary file in
// the same folder, is flushed to disk and renamed over the old one. Readers
// never see a half-written file and need no lock; concurrent writers in
// other processes lose nothing. Reads are served from a cache that is
// refreshed whenever the file changes on disk.
//
// Damage: lines that do not parse (and the values of a key whose header does
// not parse) are ignored on reading; nothing crashes. The first rewrite of a
// damaged file sets the old file aside as "registry.damaged" (or
// "registry.damaged.N" when that exists) beside it, by name and without a
// copy (set_aside.h). A file that exists but cannot be read refuses every
// write, so it is never replaced by a shorter one.
//
// Errors: functions that change something return false and leave the reason
// in errno (plat::LastErrorText()): ENOENT missing key or value, EACCES a
// read-only root, EINVAL a bad argument, or the file system's error.
// All functions are thread-safe.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

// The Windows type numbers, so they read the same in logs.
enum class RegType { None = 0, String = 1 /* REG_SZ */, Binary = 3 /* REG_BINARY */, DWord = 4 /* REG_DWORD */ };

struct RegValue {
  RegType type = RegType::None;
  QString text;        // String
  uint32_t dword = 0;  // DWord
  QByteArray binary;   // Binary

  static RegValue FromString(const QString& s) { return {RegType::String, s, 0, {}}; }
  static RegValue FromDWord(uint32_t v) { return {RegType::DWord, {}, v, {}}; }
  static RegValue FromBinary(const QByteArray& b) { return {RegType::Binary, {}, 0, b}; }
  bool operator==(const RegValue&) const = default;
};

class Registry {
 public:
  // ---- keys ----
  static bool KeyExists(RegRoot root, const QString& key);
  // Creates the key and its missing parents; true when it exists afterwards.
  static bool CreateKey(RegRoot root, const QString& key);
  // Removes the key with all its values and sub-keys. The root ("") cannot be
  // removed (EINVAL).
  static bool DeleteKey(RegRoot root, const QString& key);
  // Names of the direct sub-keys / values, in the order first written; empty
  // when the key is missing.
  static QStringList SubKeyNames(RegRoot root, const QString& key);
  static QStringList ValueNames(RegRoot root, const QString& key);

  // ---- reading (never fails: a missing key or value gives nothing / the default) ----
  static bool ValueExists(RegRoot root, const QString& key, const QString& name);
  static RegType ValueType(RegRoot root, const QString& key, const QString& name);  // None when missing
  static std::optional<RegValue> ReadValue(RegRoot root, const QString& key, const QString& name);
  // Typed reads: a missing value or one of another type gives `def`.
  static QString ReadString(RegRoot root, const QString& key, const QString& name, const QString& def = {});
  static uint32_t ReadDWord(RegRoot root, const QString& key, const QString& name, uint32_t def = 0);

  // ---- writing (creates the key when missing; replaces a value of any type) ----
  static bool WriteValue(RegRoot root, const QString& key, const QString& name, const RegValue& value);
  static bool WriteString(RegRoot root, const QString& key, const QString& name, const QString& value);
  static bool WriteDWord(RegRoot root, const QString& key, const QString& name, uint32_t value);
  // Several values of one key in one rewrite of the file (all or none).
  static bool WriteValues(RegRoot root, const QString& key, const QList<std::pair<QString, RegValue>>& values);
  static bool DeleteValue(RegRoot root, const QString& key, const QString& name);

  // ---- where the store lives ----
  // The file that holds a root (ClassesRoot: the LocalMachine file).
  static QString StoreFile(RegRoot root);
  // Takes away the writers' lock file beside the store, once no writer
  // holds it; the next write makes it anew. For an uninstall that leaves
  // the folder as it found it.
  static bool DropLockFile(RegRoot root);
  // Installer mode: allows writes to LocalMachine and ClassesRoot.
  static void SetMachineWritable(bool on);
  static bool MachineWritable();
  // Test hook: CurrentUser in <folder>/user/registry, LocalMachine in
  // <folder>/machine/registry (still read-only unless SetMachineWritable).
  // An empty folder returns to the real places.
  static void SetRootFolderForTests(const QString& folder);
};

// An opened key: a root and a key path, for code that reads or writes many
// values of one key. Opening checks that the key exists; the key may still be
// removed by someone else later, after which reads give defaults and writes
// create it again.
class RegKey {
 public:
  // The key when it exists, else nothing (errno ENOENT).
  static std::optional<RegKey> Open(RegRoot root, const QString& key);
  // The key, created when missing; nothing (errno) when it cannot be created.
  static std::optional<RegKey> Create(RegRoot root, const QString& key);

  RegRoot Root() const { return root_; }
  const QString& Path() const { return path_; }

  bool ValueExists(const QString& name) const { return Registry::ValueExists(root_, path_, name); }
  RegType ValueType(const QString& name) const { return Registry::ValueType(root_, path_, name); }
  std::optional<RegValue> ReadValue(const QString& name) const { return Registry::ReadValue(root_, path_, name); }
  QString ReadString(const QString& name, const QString& def = {}) const {
    return Registry::ReadString(root_, path_, name, def);
  }
  uint32_t ReadDWord(const QString& name, uint32_t def = 0) const { return Registry::ReadDWord(root_, path_, name, def); }
  bool WriteString(const QString& name, const QString& v) const { return Registry::WriteString(root_, path_, name, v); }
  bool WriteDWord(const QString& name, uint32_t v) const { return Registry::WriteDWord(root_, path_, name, v); }
  bool DeleteValue(const QString& name) const { return Registry::DeleteValue(root_, path_, name); }
  QStringList ValueNames() const { return Registry::ValueNames(root_, path_); }
  QStringList SubKeyNames() const { return Registry::SubKeyNames(root_, path_); }

 private:
  RegKey(RegRoot root, QString path) : root_(root), path_(std::move(path)) {}
  RegRoot root_;
  QString path_;
};

}  // namespace plat
