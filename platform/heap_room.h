#pragma once
// What the system lets the process's memory grow by, read when a batch
// starts: the memory available on the machine (/proc/meminfo's
// MemAvailable), the room left under the memory limit of the control groups
// the process runs in (v2, or v1's memory controller; the tightest of the
// group and its parents, the page cache they may drop counted as room), and
// the room left under a limit on its address space (ulimit -v).
//
// The readers take the folders the system's files lie in, so that a test
// can lay out its own; the parsers take the files' text.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct MemoryRoom {
  std::int64_t Available = 0;     // MemAvailable; 0: not told
  std::int64_t GroupRoom = -1;    // under the control groups' limit; -1: no limit
  std::int64_t AddressRoom = -1;  // under the address-space limit; -1: no limit
};

MemoryRoom ReadMemoryRoom(const std::string& proc = "/proc", const std::string& cgroup = "/sys/fs/cgroup");

// A "Key:  N kB" line of /proc/meminfo or /proc/self/status, in bytes; -1
// when there is none.
std::int64_t KilobyteField(std::string_view text, std::string_view key);
// A "key N" line of a control group's memory.stat; -1 when there is none.
std::int64_t StatField(std::string_view text, std::string_view key);
// A control group's memory limit (v2's memory.max, v1's
// memory.limit_in_bytes): -1 for none ("max", or v1's page-rounded
// largest number).
std::int64_t GroupLimitOf(std::string_view text);
// The process's group path from /proc/self/cgroup: v2's ("0::/path"), or
// v1's memory controller's; empty when it has none.
std::string GroupPathOf(std::string_view procSelfCgroup, bool v1Memory);

}  // namespace plat
