/*
 * Works out how far the process's memory may grow from /proc and the cgroup file system.
 * ReadMemoryRoom takes MemAvailable from meminfo, finds the process's v2 and v1 memory group paths
 * in /proc/self/cgroup, and walks each group up to the top, keeping the smallest room. It then
 * subtracts the current VmSize from a finite RLIMIT_AS. The parsers work on text alone and answer
 * -1 for a field they cannot find or read. Because ReadText yields an empty string for a file it
 * cannot open, a missing file ends up as "no limit".
 */
#include "platform/heap_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace plat {

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening the file for reading stands in for existence, so a file that exists but cannot be read
// counts as absent.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal number at the start of s; -1 when there is none or it does not
// fit.
std::int64_t Number(std::string_view s) {
  s = Trim(s);
  std::int64_t n = 0;
  // from_chars stops at the first non-digit, so "512 kB" yields 512. A leading '-' parses but is
  // refused below, and a number past INT64_MAX fails with result_out_of_range.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc() || end == s.data() || n < 0) return -1;
  return n;
}

// Calls line(text) for each line of text until it answers true.
template <class Line>
void ForEachLine(std::string_view text, Line line) {
  // A last line without a newline is still visited. A trailing newline leaves an empty rest, so
  // the loop ends without calling line("").
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (line(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// The room under one group's limit: its limit less what it uses, the
// inactive page cache (dropped before the limit bites) counted as room.
std::int64_t RoomOf(std::int64_t limit, std::int64_t usage, std::int64_t inactiveFile) {
  if (limit < 0) return -1;
  // Example: limit 1000, usage 900, inactive 300 gives used 600 and room 400. An unreadable usage
  // (-1) counts as 0, so the room is the whole limit.
  const std::int64_t used = std::max<std::int64_t>(usage, 0) - std::max<std::int64_t>(inactiveFile, 0);
  // The clamp keeps the answer within 0..limit, even when usage exceeds the limit.
  return std::clamp<std::int64_t>(limit - std::max<std::int64_t>(used, 0), 0, limit);
}

// The tightest room of the group at `path` below `root` and of its parents.
std::int64_t TightestRoom(const std::string& root, std::string path, const char* limitFile, const char* usageFile,
                          const char* inactiveKey) {
  // Stays -1 until some level has a limit file with a finite limit.
  std::int64_t room = -1;
  for (;;) {
    // The path "/" is the mount folder itself.
    const std::string folder = root + (path == "/" ? std::string() : path);
    const std::string limitPath = folder + '/' + limitFile;
    if (Exists(limitPath)) {
      const std::int64_t limit = GroupLimitOf(ReadText(limitPath));
      const std::int64_t here = RoomOf(limit, Number(ReadText(folder + '/' + usageFile)),
                                       StatField(ReadText(folder + "/memory.stat"), inactiveKey));
      // A level without a limit (-1) does not narrow the room.
      if (here >= 0) room = room < 0 ? here : std::min(room, here);
    }
    if (path.empty() || path == "/") break;
    const size_t slash = path.rfind('/');
    // Example: "/a/b" goes to "/a", then to "/" (slash at 0). The top level is read and the loop
    // then breaks.
    path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
  }
  return room;
}

}  // namespace

std::int64_t KilobyteField(std::string_view text, std::string_view key) {
  std::int64_t bytes = -1;
  ForEachLine(text, [&](std::string_view line) {
    // The key must be followed directly by ':', so a key that is only the start of a longer one
    // never matches. Only the first matching line counts.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') return false;
    const std::int64_t kb = Number(line.substr(key.size() + 1));
    // Shifting by 10 turns kB into bytes. A count that would overflow leaves the answer at -1.
    if (kb >= 0 && kb <= (INT64_MAX >> 10)) bytes = kb << 10;
    return true;
  });
  return bytes;
}

std::int64_t StatField(std::string_view text, std::string_view key) {
  std::int64_t value = -1;
  ForEachLine(text, [&](std::string_view line) {
    // In memory.stat a single space separates the key from its number.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
    value = Number(line.substr(key.size() + 1));
    return true;
  });
  return value;
}

std::int64_t GroupLimitOf(std::string_view text) {
  text = Trim(text);
  if (text == "max") return -1;
  const std::int64_t n = Number(text);
  // v1 says "no limit" with the largest number it can keep, rounded down
  // to whole pages.
  if (n < 0 || n >= (std::int64_t{1} << 62)) return -1;
  return n;
}

std::string GroupPathOf(std::string_view procSelfCgroup, bool v1Memory) {
  std::string path;
  ForEachLine(procSelfCgroup, [&](std::string_view line) {
    // hierarchy-ID:controller-list:path
    const size_t first = line.find(':');
    if (first == std::string_view::npos) return false;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    bool match = false;
    // v1 lists the controllers comma-separated; for example, "4:cpu,memory:/x" matches on
    // "memory".
    if (v1Memory) {
      std::string_view rest = controllers;
      while (!rest.empty() && !match) {
        const size_t comma = rest.find(',');
        match = rest.substr(0, comma) == "memory";
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else {
      // The v2 line has hierarchy ID 0 and an empty controller list.
      match = id == "0" && controllers.empty();
    }
    if (!match) return false;
    // Trim drops a trailing '\r' or '\n'. Only the first matching line counts.
    path = std::string(Trim(line.substr(second + 1)));
    return true;
  });
  return path;
}

MemoryRoom ReadMemoryRoom(const std::string& proc, const std::string& cgroup) {
  MemoryRoom room;
  // A missing MemAvailable line gives 0.
  room.Available = std::max<std::int64_t>(KilobyteField(ReadText(proc + "/meminfo"), "MemAvailable"), 0);
  const std::string groups = ReadText(proc + "/self/cgroup");
  const std::string v2 = GroupPathOf(groups, false);
  std::int64_t group = -1;
  // The v2 hierarchy is read only when the cgroup root holds cgroup.controllers, that is, when the
  // unified hierarchy is mounted there.
  if (!v2.empty() && Exists(cgroup + "/cgroup.controllers"))
    group = TightestRoom(cgroup, v2, "memory.max", "memory.current", "inactive_file");
  const std::string v1 = GroupPathOf(groups, true);
  if (!v1.empty()) {
    const std::int64_t old = TightestRoom(cgroup + "/memory", v1, "memory.limit_in_bytes", "memory.usage_in_bytes",
                                          "total_inactive_file");
    // When both hierarchies limit the process, the smaller room wins.
    if (old >= 0) group = group < 0 ? old : std::min(group, old);
  }
  room.GroupRoom = group;
  rlimit limit{};
  // Only a finite soft limit on the address space yields a room. A VmSize that cannot be read
  // counts as 0.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::int64_t size = std::max<std::int64_t>(KilobyteField(ReadText(proc + "/self/status"), "VmSize"), 0);
    room.AddressRoom = std::max<std::int64_t>(std::int64_t(limit.rlim_cur) - size, 0);
  }
  return room;
}

}  // namespace plat
