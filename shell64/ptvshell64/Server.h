#pragma once
// Registering and unregistering the server: the registry scripts, the type
// library's keys and the desktop integration, for the current user or for
// every user.
//
// Registration, in this order: the AppID script; when it succeeded, the class
// script and the type library; when those succeeded, the desktop
// integration. A failed step stops the later ones and its code is answered.
// Unregistration: the desktop integration, the class script, the type
// library, and the AppID script only when all of those succeeded; then the
// keys registration made around them that are left empty, and the store
// itself (with its lock file) when nothing else is in it. It answers the
// first failure.
//
// The shell is told of changed associations on Windows; the file managers
// here watch the folders the integration writes into, so nothing is sent.
#include "shell64/ptvshell64/ComTypes.h"

#include <QString>
#include <QStringList>

namespace ptvshell {

struct ServerTarget {
  bool perUser = true;
  QString prefix;  // every user: the installation prefix of the files

  static ServerTarget CurrentUser() { return {}; }
  static ServerTarget System(const QString& prefix) { return {false, prefix}; }
};

// `modulePath`: the library's file (%MODULE%); the launcher is taken from
// its folder.
// Problems are added to `problems` as "<file>: <reason>". A registration
// whose desktop part fails as a whole takes its registry keys back.
ptvcom::HRESULT RegisterServer(const ServerTarget& target, const QString& modulePath,
                               QStringList* problems = nullptr);
ptvcom::HRESULT UnregisterServer(const ServerTarget& target, const QString& modulePath);

// DllInstall's command line: empty or "user" for the current user, an
// absolute folder for every user under that prefix. False for anything else.
bool ParseInstallCommand(const QString& command, ServerTarget* target);

}  // namespace ptvshell
