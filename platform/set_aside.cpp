#include "platform/set_aside.h"

#include "platform/file_replace.h"

#include "platform/files.h"
#include "platform/names.h"

#include <QList>

#include <cerrno>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace plat {
namespace {

std::mutex g_mutex;
SetAsideListener g_listener;
QList<std::pair<QString, QString>> g_untold;

void Tell(const QString& file, const QString& copy) {
  SetAsideListener listener;
  {
    std::lock_guard lock(g_mutex);
    if (!g_listener) {
      g_untold.append({file, copy});
      return;
    }
    listener = g_listener;
  }
  listener(file, copy);
}

// False with EEXIST when the name is taken.
bool WriteCopy(const QString& name, const QByteArray& bytes) {
  const QByteArray path = SystemName(name);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = WriteAllTo(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(path.constData());
    errno = err;
  }
  return ok;
}

}  // namespace

QString KeepDamagedCopy(const QString& file, const QByteArray* bytes) {
  for (int n = 1; n <= 1000; ++n) {
    const QString name = n == 1 ? file + QStringLiteral(".damaged") : file + QStringLiteral(".damaged.%1").arg(n);
    const bool kept = bytes ? WriteCopy(name, *bytes) : CopyFile(file, name, true);
    if (kept) {
      Tell(file, name);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

void SetSetAsideListener(SetAsideListener listener) {
  QList<std::pair<QString, QString>> untold;
  {
    std::lock_guard lock(g_mutex);
    g_listener = std::move(listener);
    if (g_listener) untold.swap(g_untold);
  }
  for (const auto& [file, copy] : untold) Tell(file, copy);
}

}  // namespace plat
