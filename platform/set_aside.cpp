#include "platform/set_aside.h"

#include "platform/files.h"
#include "platform/names.h"

#include <QList>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace plat {
namespace {

std::mutex g_mutex;
SetAsideListener g_listener;
QList<std::pair<QString, QString>> g_untold;
std::atomic<bool> g_noHardLinks{false};

constexpr int kMaxNames = 1000;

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

QString AsideName(const QString& file, int n) {
  return n == 1 ? file + QStringLiteral(".damaged") : file + QStringLiteral(".damaged.%1").arg(n);
}

// The errors of a file system (or a file) that takes no further hard link.
bool NoHardLinks(int err) {
  return err == EXDEV || err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS;
}

// A damaged file under its second name, until the write over it is done.
class Aside {
 public:
  // Gives `file` its second name; false (errno) when none could be made.
  bool Make(const QString& file) {
    const QString target = FinalLinkTarget(file);
    target_ = SystemName(target);
    if (!g_noHardLinks.load()) {
      for (int n = 1; n <= kMaxNames; ++n) {
        name_ = AsideName(file, n);
        if (::link(target_.constData(), SystemName(name_).constData()) == 0) return true;
        if (errno == EEXIST) continue;
        if (!NoHardLinks(errno)) return false;
        break;
      }
      if (errno == EEXIST) return false;
    }
    // No second name for it here: the file itself moves, in its own folder.
    for (int n = 1; n <= kMaxNames; ++n) {
      name_ = AsideName(target, n);
      if (RenameWithoutReplacing(target_.constData(), SystemName(name_).constData())) {
        moved_ = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  // Takes the second name away again (or moves the file back), keeping errno.
  void Undo() const {
    const int err = errno;
    if (moved_) RenameWithoutReplacing(SystemName(name_).constData(), target_.constData());
    else ::unlink(SystemName(name_).constData());
    errno = err;
  }
  const QString& Name() const { return name_; }

 private:
  QByteArray target_;
  QString name_;
  bool moved_ = false;
};

}  // namespace

DamagedWrite WriteOverDamaged(const QString& file, const std::function<bool()>& write) {
  Aside aside;
  if (!aside.Make(file)) return DamagedWrite::NotSetAside;
  if (!write()) {
    aside.Undo();
    return DamagedWrite::NotWritten;
  }
  Tell(file, aside.Name());
  return DamagedWrite::Written;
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

void SetNoHardLinksForTests(bool on) { g_noHardLinks.store(on); }

}  // namespace plat
