#pragma once
// Copies of a test program that take turns under a lock shared between
// processes (an flock) show that it keeps them apart, without a pause.
//
// They note in one log what they do: "B <pid>" as a copy begins its turn,
// "E <pid>" as it ends it, "D <pid>" once it has had all its turns, and
// "W <pid>" when, in its turn, it saw another process wait for its lock.
// In its turn a copy stays until another process waits for a lock it
// holds (the kernel lists that flock as blocked), another copy has begun a
// turn too (the lock kept nobody out: the log shows it), or all the other
// copies are done. So a lock that did not exclude shows in the log however
// the copies are scheduled, and one that does has each copy meet another at
// the lock.
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace locktest {

// Appends "<what> <pid>" to the log, in one write.
inline void Note(const std::string& log, char what) {
  const std::string line = std::string(1, what) + ' ' + std::to_string(::getpid()) + '\n';
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

namespace detail {

// True while another process waits for an flock this one holds: the kernel
// lists each waiter under the lock it waits for, with the lock's number.
inline bool SomeoneWaitsForMe() {
  const std::string me = std::to_string(::getpid());
  std::ifstream in("/proc/locks");
  std::string line;
  std::vector<std::string> mine;
  while (std::getline(in, line)) {
    // "<n>: FLOCK  ADVISORY  WRITE <pid> <file> 0 EOF", a waiter
    // "<n>: -> FLOCK  ADVISORY  WRITE <pid> <file> 0 EOF".
    std::istringstream words(line);
    std::string number, kind, advisory, access, pid;
    if (!(words >> number >> kind)) continue;
    if (kind == "->") {
      if (words >> kind && kind == "FLOCK")
        for (const std::string& n : mine)
          if (n == number) return true;
    } else if (kind == "FLOCK" && words >> advisory >> access >> pid && pid == me) {
      mine.push_back(number);
    }
  }
  return false;
}

// Since this copy's last "B": another copy began a turn, or `others` of
// them are done.
inline bool OthersBeganOrDone(const std::string& log, int others) {
  const std::string me = std::to_string(::getpid());
  std::ifstream in(log);
  std::string line;
  bool began = false;
  int done = 0;
  while (std::getline(in, line)) {
    if (line.size() < 3) continue;
    if (line.compare(2, std::string::npos, me) == 0) {
      if (line[0] == 'B') began = false;
    } else if (line[0] == 'B') {
      began = true;
    } else if (line[0] == 'D') {
      ++done;
    }
  }
  return began || done >= others;
}

}  // namespace detail

// In a turn, with the lock held and "B" noted: stays until another process
// waits for the lock ("W" noted), another of the `copies` began a turn, or
// the others are done.
inline void MeetTheOthers(const std::string& log, int copies) {
  for (;;) {
    if (detail::SomeoneWaitsForMe()) {
      Note(log, 'W');
      return;
    }
    if (detail::OthersBeganOrDone(log, copies - 1)) return;
    std::this_thread::yield();
  }
}

// What a log says, for the test that reads it.
struct Turns {
  std::vector<std::string> Lines;  // the "B" and "E" lines, in order
  int Met = 0;                     // "W" lines
  int Done = 0;                    // "D" lines
};

inline Turns ReadTurns(const std::string& log) {
  Turns t;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("W ", 0) == 0) ++t.Met;
    else if (line.rfind("D ", 0) == 0) ++t.Done;
    else if (!line.empty()) t.Lines.push_back(line);
  }
  return t;
}

// True when every turn ends before the next begins, whichever copy has it.
inline bool TurnsApart(const Turns& t) {
  if (t.Lines.size() % 2 != 0) return false;
  for (size_t i = 0; i < t.Lines.size(); i += 2)
    if (t.Lines[i].rfind("B ", 0) != 0 || t.Lines[i + 1] != "E " + t.Lines[i].substr(2)) return false;
  return true;
}

}  // namespace locktest
