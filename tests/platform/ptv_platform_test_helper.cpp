// A second process for the platform tests:
//   reg-write <folder> <prefix> <count>       writes count values to the registry store in folder
//   lock-try <name> <timeoutMs>               exit 0 when the lock was got, 1 when not
//   lock-hold <name> <readyFile> <releaseFile> holds the lock until releaseFile exists
//   lock-die <name> <readyFile>               takes the lock and ends without releasing it
//   lock-count <name> <counterFile> <n>       n times: under the lock, read, pause, write counter + 1
#include "platform/named_lock.h"
#include "platform/registry.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

namespace {

void Touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
}

bool WaitForFile(const QString& path) {
  for (int i = 0; i < 60000; ++i) {
    if (QFile::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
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
  if (cmd == "lock-hold" && argc == 5) {
    plat::NamedLock lock(arg(2));
    lock.Acquire();
    Touch(arg(3));
    const bool released = WaitForFile(arg(4));
    lock.Release();
    return released ? 0 : 4;
  }
  if (cmd == "lock-die" && argc == 4) {
    plat::NamedLock lock(arg(2));
    lock.Acquire();
    Touch(arg(3));
    return 0;  // the kernel drops the flock with the process
  }
  if (cmd == "lock-count" && argc == 5) {
    plat::NamedLock lock(arg(2));
    const int n = arg(4).toInt();
    for (int i = 0; i < n; ++i) {
      plat::NamedLockGuard hold(lock);
      QFile f(arg(3));
      if (!f.open(QIODevice::ReadWrite)) return 5;
      const int value = f.readAll().trimmed().toInt();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      f.resize(0);
      f.seek(0);
      f.write(QByteArray::number(value + 1));
    }
    return 0;
  }
  return 64;
}
