// The named mutex and the per-file locks.
#include "ImageLoader/loaders/FileAccessMutex.h"
#include "ImageLoader/loaders/QELImageLoaderMutex.h"
#include "platform/folders.h"
#include "platform/named_lock.h"
#include "tests/platform/blocked_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs `body` on a thread of its own, which tells its kernel id first.
class Waiter {
 public:
  explicit Waiter(std::function<void()> body)
      : thread_([this, body = std::move(body)] {
          tid_ = testthread::ThisThreadId();
          body();
          done = true;
        }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  // True once the thread is seen in `wait` with its body unfinished.
  bool Blocked(const testthread::LockWait& wait) {
    while (tid_ == 0) std::this_thread::yield();
    return testthread::SeenWaiting(tid_, done, wait);
  }
  void Join() { thread_.join(); }
  std::atomic<bool> done{false};

 private:
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

TEST(QELMutexTest, ANamedMutexExcludesOtherThreadsAndLivesInTheRuntimeFolder) {
  TQELMutex a("TQELiemLoader");
  TQELMutex b("TQELiemLoader");
  const QString lockFile = plat::NamedLock::LockFilePath("TQELiemLoader");
  EXPECT_TRUE(lockFile.startsWith(plat::QelRuntimeFolder() + '/'));
  // Never a fixed, shared name straight in /tmp, whatever the test home is.
  EXPECT_NE(QFileInfo(lockFile).absolutePath(), QStringLiteral("/tmp"));
  EXPECT_TRUE(a.IsSystemWide());

  a.Acquire();
  a.Acquire();  // the owner may take it again
  Waiter t([&] {
    b.Acquire();
    b.Release();
  });
  a.Release();
  // Another thread of the holder's process waits for the holder, not for
  // the lock file.
  EXPECT_TRUE(t.Blocked(testthread::InsideOf(&plat::NamedLock::Acquire)));
  a.Release();
  t.Join();
  EXPECT_TRUE(t.done);
}

TEST(QELMutexTest, UnnamedMutexesAreIndependent) {
  TQELMutex a, b;
  EXPECT_FALSE(a.IsSystemWide());
  a.Acquire();
  std::atomic<bool> done{false};
  std::thread t([&] {
    b.Acquire();  // another unnamed mutex: free
    b.Release();
    a.Release();  // not held by this thread: nothing happens
    done = true;
  });
  t.join();
  EXPECT_TRUE(done);
  Waiter u([&] {
    a.Acquire();
    a.Release();
  });
  EXPECT_TRUE(u.Blocked(testthread::InsideOf(&TQELMutex::Acquire)));
  a.Release();
  u.Join();
  EXPECT_TRUE(u.done);
}

class FileLockTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFileLockingEnabled(false); }
};

TEST_F(FileLockTest, SwitchedOffEveryCallReturnsAtOnceWithHandleZero) {
  EXPECT_FALSE(FileLockingEnabled());
  const QString path = "/some/photo.jpg";
  const QStringList before = QDir(plat::QelRuntimeFolder()).entryList(QDir::Files);
  const TFileLockHandle x1 = LockFileExclusive(path);
  const TFileLockHandle x2 = LockFileExclusive(path);  // would block if it locked
  const TFileLockHandle s = LockFileShared(path);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, 0);
  EXPECT_EQ(s, 0);
  UnlockFileExclusive(x1, path);
  UnlockFileExclusive(x2, path);
  UnlockFileShared(s, path);
  UnlockFileShared(0, path);
  EXPECT_EQ(QDir(plat::QelRuntimeFolder()).entryList(QDir::Files), before);
}

TEST_F(FileLockTest, SwitchedOnSharedHoldersExcludeAnExclusiveOne) {
  SetFileLockingEnabled(true);
  const QString path = "/some/photo.jpg";
  const QString lockFile = FileLockPath(path);
  ASSERT_FALSE(lockFile.isEmpty());
  EXPECT_TRUE(lockFile.startsWith(plat::QelRuntimeFolder() + '/'));

  const TFileLockHandle s1 = LockFileShared(path);
  const TFileLockHandle s2 = LockFileShared(path);
  EXPECT_NE(s1, 0);
  EXPECT_NE(s2, 0);
  EXPECT_NE(s1, s2);
  EXPECT_TRUE(QFileInfo(lockFile).isFile());

  Waiter writer([&] {
    const TFileLockHandle x = LockFileExclusive(path);
    UnlockFileExclusive(x, path);
  });
  UnlockFileShared(s1, path);
  EXPECT_TRUE(writer.Blocked(testthread::OnLockFile(QFile::encodeName(lockFile).toStdString())));
  UnlockFileShared(s2, path);
  writer.Join();
  EXPECT_TRUE(writer.done);
  UnlockFileShared(s2, path);  // a second unlock of the same handle does nothing
}

TEST_F(FileLockTest, ALockFileThatIsASymlinkIsNotFollowed) {
  SetFileLockingEnabled(true);
  const QString path = "/other/photo.jpg";
  const QString lockFile = FileLockPath(path);
  ASSERT_FALSE(lockFile.isEmpty());
  QFile::remove(lockFile);
  const QString victim = plat::QelRuntimeFolder() + "/victim";
  ASSERT_TRUE(QFile::link(victim, lockFile));
  EXPECT_EQ(LockFileExclusive(path), 0);
  EXPECT_FALSE(QFileInfo::exists(victim));
  QFile::remove(lockFile);
}

}  // namespace
