#include "platform/set_aside.h"

#include "platform/file_replace.h"
#include "platform/files.h"

#include <QList>

#include <cerrno>
#include <mutex>
#include <utility>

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
  return ReplaceFileContents(name, bytes.constData(), std::size_t(bytes.size()), {0600, true, ExistingFile::Keep});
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
