/*
 * Builds a null-terminated argv of UTF-8 copies of the program and its arguments and starts it
 * with posix_spawn, in a new session with an empty signal mask and default SIGPIPE and SIGCHLD
 * handling.
 */
#include "shell64/ptvshell64/ProcessStart.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace ptvshell {

int StartProcess(const QString& program, const QStringList& args, pid_t* pid) {
  // posix_spawn does not search PATH, so a relative name is refused up front.
  if (!program.startsWith(u'/')) return ENOENT;
  std::vector<QByteArray> storage;
  storage.reserve(size_t(args.size()) + 1);
  storage.push_back(program.toUtf8());
  for (const QString& a : args) storage.push_back(a.toUtf8());
  std::vector<char*> argv;
  // argv points into storage's buffers, which must stay alive until posix_spawn returns.
  for (QByteArray& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return ENOMEM;
  // The host's blocked signals and ignored SIGPIPE must not carry over.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  // posix_spawn answers an error number instead of setting errno; it is passed back as is.
  const int err = posix_spawn(&child, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err == 0 && pid) *pid = child;
  return err;
}

}  // namespace ptvshell
