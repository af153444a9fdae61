#pragma once
// Starting the platform test helper as a separate process, for the tests
// that need a second process (locks, concurrent registry writers).
#include <QString>
#include <QStringList>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ptvtest {

// Starts the helper with the given arguments; returns its pid, or -1.
inline pid_t SpawnHelper(const QStringList& args) {
  std::vector<std::string> store;
  store.emplace_back(PTV_PLATFORM_TEST_HELPER);
  for (const QString& a : args) store.push_back(a.toStdString());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits for the process; its exit code, or -1 when it did not exit normally.
inline int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunHelper(const QStringList& args) {
  const pid_t pid = SpawnHelper(args);
  return pid < 0 ? -1 : WaitExit(pid);
}

}  // namespace ptvtest
