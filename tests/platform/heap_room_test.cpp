// What the system lets the process's memory grow by, read from files laid
// out as the system has them: /proc/meminfo, /proc/self/cgroup and the
// control groups' memory files (v2, and v1's memory controller).
#include "platform/heap_room.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// One mebibyte, 2^20 = 1048576 bytes, so that expected byte counts read as MiB: 1536 * kMiB =
// 1610612736.
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Values in /proc/meminfo are in kB, and KilobyteField is expected to multiply them by 1024:
// MemAvailable gives 20480000 * 1024 = 20971520000 bytes.
constexpr char kMeminfo[] =
    "MemTotal:       24576000 kB\n"
    "MemFree:         1024000 kB\n"
    "MemAvailable:   20480000 kB\n"
    "Buffers:          102400 kB\n";

TEST(HeapRoom, ParsesTheFieldsOfTheSystemsFiles) {
  EXPECT_EQ(plat::KilobyteField(kMeminfo, "MemAvailable"), std::int64_t{20480000} * 1024);
  EXPECT_EQ(plat::KilobyteField(kMeminfo, "MemFree"), std::int64_t{1024000} * 1024);
  EXPECT_EQ(plat::KilobyteField(kMeminfo, "Mem"), -1);  // a field's whole name only
  // A value that is not a number counts the same as a missing field: -1.
  EXPECT_EQ(plat::KilobyteField("MemAvailable: lots kB\n", "MemAvailable"), -1);
  EXPECT_EQ(plat::KilobyteField("", "MemAvailable"), -1);

  EXPECT_EQ(plat::StatField("anon 4096\nfile 8192\ninactive_file 2048\n", "inactive_file"), 2048);
  // total_inactive_file contains inactive_file but is not taken, so only a field whose whole name
  // matches counts, and the result is 5, not 77.
  EXPECT_EQ(plat::StatField("total_inactive_file 77\ninactive_file 5\n", "inactive_file"), 5);
  EXPECT_EQ(plat::StatField("file 1\n", "inactive_file"), -1);

  EXPECT_EQ(plat::GroupLimitOf("max\n"), -1);
  EXPECT_EQ(plat::GroupLimitOf("9223372036854771712\n"), -1);  // v1's "no limit"
  EXPECT_EQ(plat::GroupLimitOf("1073741824\n"), 1024 * kMiB);
  EXPECT_EQ(plat::GroupLimitOf("garbage"), -1);

  const char cgroups[] =
      "12:pids:/user.slice\n"
      "4:cpu,memory:/lxc/box\n"
      "0::/user.slice/user-1000.slice/session-2.scope\n";
  // With false the v2 line is chosen (hierarchy 0, empty controller list). With true the v1 line
  // whose controller list holds memory is chosen, even when it shares that list with cpu.
  EXPECT_EQ(plat::GroupPathOf(cgroups, false), "/user.slice/user-1000.slice/session-2.scope");
  EXPECT_EQ(plat::GroupPathOf(cgroups, true), "/lxc/box");
  // A group at the root, "/", gives an empty path, the same as no group at all.
  EXPECT_EQ(plat::GroupPathOf("0::/\n", true), "");
  // With only a v1 line present, asking for v2 finds nothing.
  EXPECT_EQ(plat::GroupPathOf("4:memory:/a\n", false), "");
}

// Builds a fake root in a temporary folder, deleted with the object; Path gives the absolute path
// to pass to ReadMemoryRoom as its proc or cgroup root.
class Tree {
 public:
  bool Write(const QString& path, const QByteArray& text) {
    const QString full = dir_.filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    // Succeeds only when the file opened and every byte of the text was written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
  }
  std::string Path(const char* sub) const { return dir_.filePath(QString::fromLatin1(sub)).toStdString(); }

 private:
  QTemporaryDir dir_;
};

TEST(HeapRoom, TheTightestGroupOnThePathCountsWithItsDroppableCache) {
  Tree t;
  ASSERT_TRUE(t.Write("proc/meminfo", kMeminfo));
  ASSERT_TRUE(t.Write("proc/self/cgroup", "0::/box/job\n"));
  ASSERT_TRUE(t.Write("cg/cgroup.controllers", "memory pids\n"));
  // The job's own group has no limit; its parent allows 3 GiB, of which
  // 2 GiB are used, 512 MiB of that inactive page cache.
  ASSERT_TRUE(t.Write("cg/box/job/memory.max", "max\n"));
  // The job's usage is listed, but with no limit of its own its group sets no room.
  ASSERT_TRUE(t.Write("cg/box/job/memory.current", "1073741824\n"));
  ASSERT_TRUE(t.Write("cg/box/memory.max", "3221225472\n"));
  ASSERT_TRUE(t.Write("cg/box/memory.current", "2147483648\n"));
  ASSERT_TRUE(t.Write("cg/box/memory.stat", "anon 1610612736\ninactive_file 536870912\n"));
  const plat::MemoryRoom room = plat::ReadMemoryRoom(t.Path("proc"), t.Path("cg"));
  // Available comes from MemAvailable, not MemFree.
  EXPECT_EQ(room.Available, std::int64_t{20480000} * 1024);
  // Parent: limit 3072 MiB minus current 2048 MiB, plus 512 MiB of inactive_file, gives 1536 MiB.
  // The job's "max" adds no tighter bound, so this is the room.
  EXPECT_EQ(room.GroupRoom, 1536 * kMiB);

  // v1's memory controller.
  Tree v1;
  ASSERT_TRUE(v1.Write("proc/meminfo", kMeminfo));
  ASSERT_TRUE(v1.Write("proc/self/cgroup", "5:memory:/ci\n0::/\n"));
  // In the v1 layout the memory controller's tree sits under cg/memory, and its root carries v1's
  // no-limit value.
  ASSERT_TRUE(v1.Write("cg/memory/memory.limit_in_bytes", "9223372036854771712\n"));
  ASSERT_TRUE(v1.Write("cg/memory/ci/memory.limit_in_bytes", "1073741824\n"));
  ASSERT_TRUE(v1.Write("cg/memory/ci/memory.usage_in_bytes", "1200000000\n"));  // over: nothing left
  // Usage 1200000000 is over the limit of 1073741824, so the room is clamped to 0 rather than
  // going negative.
  EXPECT_EQ(plat::ReadMemoryRoom(v1.Path("proc"), v1.Path("cg")).GroupRoom, 0);

  // No limit anywhere.
  Tree none;
  ASSERT_TRUE(none.Write("proc/meminfo", kMeminfo));
  ASSERT_TRUE(none.Write("proc/self/cgroup", "0::/\n"));
  ASSERT_TRUE(none.Write("cg/cgroup.controllers", "memory\n"));
  // -1 means no group on the path has a limit.
  EXPECT_EQ(plat::ReadMemoryRoom(none.Path("proc"), none.Path("cg")).GroupRoom, -1);
}

}  // namespace
