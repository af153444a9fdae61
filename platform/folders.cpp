/*
 * Works out the program's per-user folders from the XDG environment variables, falling back to
 * defaults under the home folder, and finds the running executable and the current folder. EnvPath
 * and Home feed every folder function; only the runtime folder is also created and checked as
 * private, through EnsurePrivateFolder, before it is returned. Names cross to and from the system
 * through the names.h conversions.
 */
#include "platform/folders.h"

#include "platform/names.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

QString EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/') return {};  // XDG says relative values are ignored
  QString s = NameFromSystem(v);
  while (s.size() > 1 && s.endsWith('/')) s.chop(1);
  return s;
}

QString Home() {
  QString h = EnvPath("HOME");
  if (h.isEmpty()) h = QDir::homePath();
  return h;
}

// A private folder: created 0700 if missing; refused when it is a symlink,
// not a folder, or owned by someone else.
bool EnsurePrivateFolder(const QString& path) {
  const QByteArray p = SystemName(path);
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
    // Parent may be missing (fallback under the data folder).
    if (!QDir().mkpath(path)) return false;
    ::chmod(p.constData(), 0700);
  }
  struct stat st {};
  // lstat, not stat, so a symbolic link at the path fails the S_ISDIR test.
  if (::lstat(p.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // An existing folder open to group or others is narrowed to 0700.
  if ((st.st_mode & 0077) != 0) ::chmod(p.constData(), 0700);
  return true;
}

}  // namespace

QString UserDataBase() {
  QString d = EnvPath("XDG_DATA_HOME");
  return d.isEmpty() ? Home() + "/.local/share" : d;
}

QString QelDataFolder() { return UserDataBase() + "/Qel"; }

QString QelConfigFolder() {
  QString d = EnvPath("XDG_CONFIG_HOME");
  return (d.isEmpty() ? Home() + "/.config" : d) + "/Qel";
}

QString QelRuntimeFolder() {
  QString base = EnvPath("XDG_RUNTIME_DIR");
  QString folder = base.isEmpty() ? QelDataFolder() + "/run" : base + "/Qel";
  return EnsurePrivateFolder(folder) ? folder : QString();
}

QString ProgramFile() {
  char buf[PATH_MAX + 1];
  // readlink writes no terminator; reading at most PATH_MAX bytes leaves room for the one set at
  // buf[n].
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  buf[n] = '\0';
  return NameFromSystem(QByteArray(buf, static_cast<int>(n)));
}

QString CurrentFolder() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return {};
  return NameFromSystem(buf);
}

QString ProgramFolder() {
  QString f = ProgramFile();
  int slash = f.lastIndexOf('/');
  // The slash is kept: "/usr/bin/qel" gives "/usr/bin/".
  return slash < 0 ? QStringLiteral("/") : f.left(slash + 1);
}

}  // namespace plat
