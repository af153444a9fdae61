#pragma once
// Registry scripts and the registrar that runs them over the registry store.
//
// A script is a tree of keys under the roots it names (classes root, local
// machine). Each key may hold its unnamed value and named text values, and
// carries a rule:
// - Normal: created and written on registration; on removal deleted after its
//   sub-keys, unless it still holds sub-keys the script does not name.
// - NoRemove: created and written on registration, never deleted; on removal
//   only the named values the script gives it are deleted.
// - ForceRemove: deleted with everything below it before it is written anew,
//   and on removal deleted with everything below it.
// Keys above a script entry that already exist are used as they are. Texts
// may hold "%NAME%" replacements ("%%" is a plain '%').
//
// Where the roots go depends on the scope:
// - Machine: the classes root and the local machine as the store has them
//   (writing needs the store's installer mode).
// - CurrentUser: both below the current user's key: the classes root at
//   "Software\Classes", the local machine's keys at their own paths (so its
//   "SOFTWARE\Classes\..." entries meet the classes root), as the system does
//   for a per-user registration.
#include "shell64/ptvshell64/ComTypes.h"
#include "platform/registry.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace ptvshell {

enum class KeyRule { Normal, NoRemove, ForceRemove };

struct ScriptKey {
  QString name;
  KeyRule rule = KeyRule::Normal;
  std::optional<QString> value;             // the unnamed value
  QList<QPair<QString, QString>> values;    // named text values
  QList<ScriptKey> keys;
};

enum class ScriptRoot { ClassesRoot, LocalMachine };

struct RegistryScript {
  QList<QPair<ScriptRoot, ScriptKey>> keys;
};

enum class RegistrationScope { CurrentUser, Machine };

using Replacements = QHash<QString, QString>;

// "%MODULE%" and the like replaced; an unknown name stays as written.
QString Expand(const QString& text, const Replacements& replacements);

// Where a script root lands in the store: the store's root and the key path
// prefix ("" or "Software\Classes").
QPair<plat::RegRoot, QString> MapRoot(ScriptRoot root, RegistrationScope scope);

// Runs a script for registration or removal. Stops at the first failure and
// answers it (a system error as HResultFromErrno); removing what is already
// gone is no failure.
ptvcom::HRESULT RunScript(const RegistryScript& script, const Replacements& replacements, bool registering,
                          RegistrationScope scope);

// After removal: every key the script names, the kept ones included, and the
// keys above them (up to the store's root) that are left with neither
// values nor sub-keys are deleted, deepest first. A key that holds anything
// stays. Here an empty key says nothing, and registration created the kept
// ones where nobody had (the user's store has no "CLSID" of its own).
void PruneEmptyKeys(const RegistryScript& script, const Replacements& replacements, RegistrationScope scope);

// When the store of `root` holds nothing at all any more, its file and its
// lock file go, and its folder when that is left empty.
void RemoveEmptyStore(plat::RegRoot root);

}  // namespace ptvshell
