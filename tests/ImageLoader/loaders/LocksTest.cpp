// The named mutex and the per-file locks.
#include "ImageLoader/loaders/FileAccessMutex.h"
#include "ImageLoader/loaders/QELImageLoaderMutex.h"
#include "platform/folders.h"
#include "platform/named_lock.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs `body` on another thread and answers whether it finished within a
// short pause (it is expected to be blocked when it does not).
bool FinishesSoon(std::thread& t, std::atomic<bool>& done) {
  for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(2ms);
  return done;
}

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
  std::atomic<bool> done{false};
  std::thread t([&] {
    b.Acquire();
    done = true;
    b.Release();
  });
  a.Release();
  EXPECT_FALSE(FinishesSoon(t, done));
  a.Release();
  t.join();
  EXPECT_TRUE(done);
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
  std::atomic<bool> got{false};
  std::thread u([&] {
    a.Acquire();
    got = true;
    a.Release();
  });
  EXPECT_FALSE(FinishesSoon(u, got));
  a.Release();
  u.join();
  EXPECT_TRUE(got);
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

  std::atomic<bool> done{false};
  std::thread writer([&] {
    const TFileLockHandle x = LockFileExclusive(path);
    done = true;
    UnlockFileExclusive(x, path);
  });
  UnlockFileShared(s1, path);
  EXPECT_FALSE(FinishesSoon(writer, done));
  UnlockFileShared(s2, path);
  writer.join();
  EXPECT_TRUE(done);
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
