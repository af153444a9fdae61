#pragma once
// Starting the program: an argument vector handed to the system as it is, no
// shell in between, so no character of a path can change the command.
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace ptvshell {

// Starts `program` (an absolute path) with `args` (argv[1]...), in a session
// of its own so it outlives the host and its terminal, with the host's
// environment and current folder. Answers 0, and the process id in `pid`
// when given, or the errno of the failure (the exec's own error included:
// ENOENT, EACCES, ENOEXEC...). The started process is the host's child; a
// host that lives on reaps it.
int StartProcess(const QString& program, const QStringList& args, pid_t* pid = nullptr);

}  // namespace ptvshell
