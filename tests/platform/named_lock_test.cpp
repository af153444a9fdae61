/*
 * Tests NamedLock, a lock found by name, both inside one process and across processes. The tests
 * cover the lock file it makes in the runtime folder (escaped name, mode 0600, planted symlinks
 * refused), exclusion between threads that hold separate objects of one name, and repeat
 * acquisition by the owner. They also cover waiting and exclusion between processes, which they
 * drive through the helper program's lock-try, lock-hold, lock-die and lock-count commands. Lock
 * state per name lasts as long as the process, so every test takes a fresh name from UniqueName.
 */
#include "platform/named_lock.h"

#include "platform/folders.h"
#include "tests/platform/lock_turns.h"
#include "tests/platform/test_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using plat::NamedLock;
using plat::NamedLockGuard;

namespace {

// Lock state per name lives for the whole process: every test takes its own name.
QString UniqueName(const char* base) {
  static int n = 0;
  // The process id keeps names apart between test runs at the same time, and the counter keeps
  // them apart within a run, e.g. "procs-1234-5".
  return QStringLiteral("%1-%2-%3").arg(base).arg(::getpid()).arg(++n);
}

TEST(NamedLock, LockFileIsPrivateInTheRuntimeFolderWithASafeName) {
  // Backslash, slash, space and percent all need escaping in a file name.
  const QString name = "Global\\a/b c%" + UniqueName("x");
  const QString path = NamedLock::LockFilePath(name);
  EXPECT_TRUE(path.startsWith(plat::QelRuntimeFolder() + '/'));
  EXPECT_TRUE(path.endsWith(".lock"));
  // No slash follows the folder, so the lock is one file directly in the runtime folder.
  EXPECT_EQ(path.mid(plat::QelRuntimeFolder().size() + 1).count('/'), 0);
  // Each character is percent-encoded: '\' as %5C, '/' as %2F, ' ' as %20 and '%' itself as %25,
  // so two names cannot escape to the same text.
  EXPECT_TRUE(path.contains("Global%5Ca%2Fb%20c%25"));
  NamedLock lock(name);
  EXPECT_TRUE(lock.IsSystemWide());
  struct stat st {};
  ASSERT_EQ(::lstat(path.toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Long names stay valid file names and distinct.
  const QString a = NamedLock::LockFilePath(QString(300, 'a') + "1");
  // The two 301-character names differ only in their last character, yet they must give different
  // paths, each with a file name under 255 characters.
  const QString b = NamedLock::LockFilePath(QString(300, 'a') + "2");
  EXPECT_NE(a, b);
  EXPECT_LT(a.mid(a.lastIndexOf('/') + 1).size(), 255);
}

TEST(NamedLock, APlantedSymlinkIsNotFollowed) {
  const QString name = UniqueName("planted");
  QTemporaryDir elsewhere;
  const QString target = elsewhere.path() + "/victim";
  const QString link = NamedLock::LockFilePath(name);
  // The runtime folder outlives a run, and process ids come round again: a
  // link an earlier run planted under the same name would be in the way.
  ::unlink(link.toUtf8().constData());
  ASSERT_EQ(::symlink(target.toUtf8().constData(), link.toUtf8().constData()), 0) << std::strerror(errno);
  {
    NamedLock lock(name);
    // With a link in the way, the lock does not go system-wide and writes nothing through the link
    // to its target.
    EXPECT_FALSE(lock.IsSystemWide());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(lock.TryAcquire(0));  // still a lock inside the process
    lock.Release();
  }
  ::unlink(link.toUtf8().constData());
}

TEST(NamedLock, ThreadsExcludeEachOther) {
  const QString name = UniqueName("threads");
  int counter = 0;  // deliberately unsynchronised but for the lock
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      NamedLock lock(name);  // separate objects, one name
      for (int i = 0; i < kRounds; ++i) {
        NamedLockGuard hold(lock);
        // Reading, yielding and then writing leaves a window in which a second holder would lose
        // an update. With exclusion the total is 4 * 2000 = 8000.
        const int v = counter;
        std::this_thread::yield();
        counter = v + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(NamedLock, TheOwnerMayAcquireAgainAndOthersWaitForTheLastRelease) {
  NamedLock lock(UniqueName("recursive"));
  NamedLock other(lock.Name());
  auto tryFromAnotherThread = [&](int ms) {
    bool got = false;
    std::thread t([&] {
      got = other.TryAcquire(ms);
      if (got) other.Release();
    });
    t.join();
    return got;
  };
  lock.Acquire();
  // The owner takes the lock a second time without blocking, so two releases are now needed.
  EXPECT_TRUE(lock.TryAcquire(0));
  // Another thread on another object of the same name waits its 20 ms and fails.
  EXPECT_FALSE(tryFromAnotherThread(20));
  lock.Release();
  // After one release of two, the lock is still held.
  EXPECT_FALSE(tryFromAnotherThread(0));
  // A release by a thread that holds nothing changes nothing.
  std::thread([&] { other.Release(); }).join();
  EXPECT_FALSE(tryFromAnotherThread(0));
  lock.Release();
  // After the second release, another thread gets the lock at once.
  EXPECT_TRUE(tryFromAnotherThread(0));
}

TEST(NamedLock, AnEmptyNameLocksThisProcessOnly) {
  NamedLock a(QString{});
  NamedLock b(QString{});
  EXPECT_FALSE(a.IsSystemWide());
  a.Acquire();
  bool got = true;
  // An unnamed lock still keeps the threads of this process apart.
  std::thread([&] { got = b.TryAcquire(0); }).join();
  EXPECT_FALSE(got);
  a.Release();
}

TEST(NamedLock, AnotherProcessWaitsForTheHolder) {
  const QString name = UniqueName("procs");
  NamedLock lock(name);
  ASSERT_TRUE(lock.IsSystemWide());
  lock.Acquire();
  // The helper exits with 1 when it could not get the lock in 50 ms, 0 when it got it, and 3 when
  // its lock was not system-wide.
  EXPECT_EQ(ptvtest::RunHelper({"lock-try", name, "50"}), 1);
  lock.Release();
  EXPECT_EQ(ptvtest::RunHelper({"lock-try", name, "0"}), 0);

  ptvtest::PipedHelper holder = ptvtest::SpawnPipedHelper({"lock-hold", name});
  ASSERT_GT(holder.pid, 0);
  // Heard waits for the byte the helper writes once it has acquired, so the failed try that
  // follows is not a race.
  ASSERT_TRUE(holder.Heard());  // it holds the lock
  EXPECT_FALSE(lock.TryAcquire(30));
  holder.Tell();
  // Tell sends the byte that makes the helper release. The long timeout covers the time it takes
  // to do that.
  EXPECT_TRUE(lock.TryAcquire(30000));
  lock.Release();
  EXPECT_EQ(holder.Finish(), 0);
}

TEST(NamedLock, ALockDiesWithItsProcess) {
  const QString name = UniqueName("dies");
  QTemporaryDir dir;
  const QString ready = dir.path() + "/ready";
  const pid_t holder = ptvtest::SpawnHelper({"lock-die", name, ready});
  ASSERT_GT(holder, 0);
  // The helper exits holding the lock. The ready file shows it got as far as acquiring, so the
  // lock that follows is free only if the lock dies with its holder.
  EXPECT_EQ(ptvtest::WaitExit(holder), 0);
  ASSERT_TRUE(QFile::exists(ready));
  NamedLock lock(name);
  EXPECT_TRUE(lock.TryAcquire(0));
  lock.Release();
}

TEST(NamedLock, TwoProcessesCountingUnderTheLockLoseNoStep) {
  const QString name = UniqueName("count");
  QTemporaryDir dir;
  const QString counter = dir.path() + "/counter";
  {
    QFile f(counter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0");
  }
  const QString log = dir.path() + "/turns";
  constexpr int kEach = 150;
  // Two copies of 150 turns each; the last argument, 2, is how many copies meet at the lock.
  const pid_t a = ptvtest::SpawnHelper({"lock-count", name, counter, QString::number(kEach), log, "2"});
  const pid_t b = ptvtest::SpawnHelper({"lock-count", name, counter, QString::number(kEach), log, "2"});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(ptvtest::WaitExit(a), 0);
  EXPECT_EQ(ptvtest::WaitExit(b), 0);
  QFile f(counter);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // 300 only if no increment was lost between the two processes.
  EXPECT_EQ(f.readAll().toInt(), 2 * kEach);
  // Each read and write of the counter was a turn of its own, and the
  // copies met at the lock.
  const locktest::Turns turns = locktest::ReadTurns(QFile::encodeName(log).toStdString());
  // Every turn writes one B and one E line: 2 copies × 150 turns × 2 lines = 600 = 4 * kEach.
  EXPECT_EQ(turns.Lines.size(), size_t(4 * kEach));
  EXPECT_TRUE(locktest::TurnsApart(turns));
  // At least one W line shows a copy really waited at the lock, so the exclusion was tested and
  // not just unused.
  EXPECT_GE(turns.Met, 1);
}

}  // namespace
