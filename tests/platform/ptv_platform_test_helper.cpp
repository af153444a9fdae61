// A second process for the platform tests:
//   reg-write <folder> <prefix> <count>       writes count values to the registry store in folder
//   lock-try <name> <timeoutMs>               exit 0 when the lock was got, 1 when not
//   lock-hold <name>                          takes the lock, says so with a byte on its standard
//                                             output, and holds it until a byte comes on its input
//   lock-die <name> <readyFile>               takes the lock and ends without releasing it
//   lock-count <name> <counterFile> <n> <log> <copies>
//                                             n turns under the lock, each noted in the log
//                                             (tests/platform/lock_turns.h): read the counter,
//                                             meet the other copies, write it + 1
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "tests/platform/lock_turns.h"

#include <QFile>
#include <QString>

#include <unistd.h>

namespace {

void Touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const QString cmd = QString::fromUtf8(argv[1]);
  auto arg = [&](int i) { return i < argc ? QString::fromUtf8(argv[i]) : QString(); };

  if (cmd == "reg-write" && argc == 5) {
    plat::Registry::SetRootFolderForTests(arg(2));
    const int count = arg(4).toInt();
    for (int i = 0; i < count; ++i) {
      if (!plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, "Software\\Qel\\Race", arg(3) + QString::number(i),
                                      uint32_t(i)))
        return 2;
    }
    return 0;
  }
  if (cmd == "lock-try" && argc == 4) {
    plat::NamedLock lock(arg(2));
    if (!lock.IsSystemWide()) return 3;
    if (!lock.TryAcquire(arg(3).toInt())) return 1;
    lock.Release();
    return 0;
  }
  if (cmd == "lock-hold" && argc == 3) {
    plat::NamedLock lock(arg(2));
    lock.Acquire();
    char c = 'h';
    if (::write(1, &c, 1) != 1) return 4;
    const bool released = ::read(0, &c, 1) == 1;
    lock.Release();
    return released ? 0 : 4;
  }
  if (cmd == "lock-die" && argc == 4) {
    plat::NamedLock lock(arg(2));
    lock.Acquire();
    Touch(arg(3));
    return 0;  // the kernel drops the flock with the process
  }
  if (cmd == "lock-count" && argc == 7) {
    plat::NamedLock lock(arg(2));
    const int n = arg(4).toInt();
    const std::string log = argv[5];
    const int copies = arg(6).toInt();
    for (int i = 0; i < n; ++i) {
      plat::NamedLockGuard hold(lock);
      locktest::Note(log, 'B');
      QFile f(arg(3));
      if (!f.open(QIODevice::ReadWrite)) return 5;
      const int value = f.readAll().trimmed().toInt();
      locktest::MeetTheOthers(log, copies);
      f.resize(0);
      f.seek(0);
      f.write(QByteArray::number(value + 1));
      f.close();
      locktest::Note(log, 'E');
    }
    locktest::Note(log, 'D');
    return 0;
  }
  return 64;
}
