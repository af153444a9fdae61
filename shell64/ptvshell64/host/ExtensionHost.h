#pragma once
// What a file manager does with a context-menu extension, for the launcher
// that the desktop integration runs: find the registered handler, load its
// library, create the object through its class factory, hand it the
// selection, let it add its entry to a menu and invoke that entry.
//
// The handler is the one registered as "Pictavo" for all file-system
// objects; the current user's classes are looked at first, then the
// machine's, as the system merges them. Its library must be named by an
// absolute path.
#include "shell64/ptvshell64/ShellInterfaces.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ptvhost {

struct RegisteredExtension {
  ptvcom::CLSID clsid;
  QString module;  // absolute path of the library
};

// The registered handler, or nothing with the reason in `error`.
std::optional<RegisteredExtension> FindRegisteredExtension(QString* error);

enum class PickResult {
  Started,   // the entry was invoked and raised no error
  NoEntry,   // the extension offered no entry for this selection
  Failed,    // see `error` (empty when the extension showed its own message)
};

struct PickOutcome {
  PickResult result = PickResult::Failed;
  QString error;
};

// Loads `extension`, hands it `paths` and invokes its entry on behalf of
// `owner`. The library is unloaded afterwards when it says it may be.
PickOutcome PickEntry(const RegisteredExtension& extension, const QStringList& paths, ptvcom::IHostWindow* owner);

}  // namespace ptvhost
