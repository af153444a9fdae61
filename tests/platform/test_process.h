#pragma once
// Starting the platform test helper as a separate process, for the tests
// that need a second process (locks, concurrent registry writers).
#include <QString>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ptvtest {

// Waits for the process; its exit code, or -1 when it did not exit normally.
inline int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the helper with the given arguments; returns its pid, or -1. With
// `actions`, its descriptors are set up by them.
inline pid_t SpawnHelper(const QStringList& args, const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> store;
  store.emplace_back(PTV_PLATFORM_TEST_HELPER);
  for (const QString& a : args) store.push_back(a.toStdString());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// A helper that talks over pipes: what the test writes to `in` is the
// helper's standard input, what the helper writes to its standard output
// comes out of `out`.
struct PipedHelper {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  // Waits for the helper's next byte: true when one came, false at the end.
  bool Heard() const {
    char c;
    ssize_t n;
    while ((n = ::read(out, &c, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
  }
  void Tell() const {
    while (::write(in, "!", 1) < 0 && errno == EINTR) {
    }
  }
  // Closes the pipes and waits for the helper; its exit code.
  int Finish() {
    ::close(in);
    ::close(out);
    return WaitExit(pid);
  }
};

inline PipedHelper SpawnPipedHelper(const QStringList& args) {
  int toHelper[2], fromHelper[2];
  PipedHelper h;
  if (::pipe2(toHelper, O_CLOEXEC) != 0) return h;
  if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
    ::close(toHelper[0]);
    ::close(toHelper[1]);
    return h;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, toHelper[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, fromHelper[1], 1);
  h.pid = SpawnHelper(args, &actions);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(toHelper[0]);
  ::close(fromHelper[1]);
  h.in = toHelper[1];
  h.out = fromHelper[0];
  return h;
}


inline int RunHelper(const QStringList& args) {
  const pid_t pid = SpawnHelper(args);
  return pid < 0 ? -1 : WaitExit(pid);
}

}  // namespace ptvtest
