/*
 * Registers and unregisters the server by running the three registry scripts in a fixed order and
 * then installing or removing the desktop integration. The target's perUser flag picks the
 * registration scope, the integration target and the store root together. A registration that
 * fails at any step rolls back through RemoveScripts, the same path unregistration takes.
 */
#include "shell64/ptvshell64/Server.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "shell64/ptvshell64/DesktopIntegration.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/Registrar.h"
#include "shell64/ptvshell64/RegistryScripts.h"

namespace ptvshell {
namespace {

using ptvcom::HRESULT;

RegistrationScope Scope(const ServerTarget& t) {
  return t.perUser ? RegistrationScope::CurrentUser : RegistrationScope::Machine;
}

IntegrationTarget Integration(const ServerTarget& t) {
  return t.perUser ? IntegrationTarget::CurrentUser() : IntegrationTarget::System(t.prefix);
}

QString LauncherBeside(const QString& modulePath) {
  // Keeps everything up to and including the last slash: "/opt/p/lib/x.so" gives "/opt/p/lib/"
  // plus the launcher name. A path with no slash gives the bare name, because lastIndexOf answers
  // -1.
  return modulePath.left(modulePath.lastIndexOf(u'/') + 1) + QString::fromUtf16(kLauncherFileName);
}

}  // namespace

namespace {

plat::RegRoot StoreRoot(const ServerTarget& t) {
  return t.perUser ? plat::RegRoot::CurrentUser : plat::RegRoot::LocalMachine;
}

// Removes the scripts' keys, and what registration made around them when
// nothing else is left there; answers the first failure.
HRESULT RemoveScripts(const ServerTarget& target, const Replacements& r) {
  HRESULT first = ptvcom::S_OK;
  // Each script runs in the removing direction (false). Since first only takes a result while
  // nothing has failed, the earliest failure is kept.
  for (const RegistryScript* script : {&ClassScript(), &TypeLibScript()}) {
    const HRESULT hr = RunScript(*script, r, false, Scope(target));
    if (ptvcom::Succeeded(first)) first = hr;
  }
  if (ptvcom::Succeeded(first)) first = RunScript(AppIdScript(), r, false, Scope(target));
  // All three at once: they share the kept keys above them.
  RegistryScript all;
  for (const RegistryScript* script : {&ClassScript(), &TypeLibScript(), &AppIdScript()}) all.keys += script->keys;
  // Pruning and store removal run even after a failure, so whatever did come out leaves no empty
  // parents.
  PruneEmptyKeys(all, r, Scope(target));
  RemoveEmptyStore(StoreRoot(target));
  return first;
}

}  // namespace

HRESULT RegisterServer(const ServerTarget& target, const QString& modulePath, QStringList* problems) {
  // Only an absolute path is accepted; anything else answers E_UNEXPECTED before any key is
  // written.
  if (!modulePath.startsWith(u'/')) return ptvcom::E_UNEXPECTED;
  const Replacements r = ScriptReplacements(modulePath);
  HRESULT hr = RunScript(AppIdScript(), r, true, Scope(target));
  if (ptvcom::Succeeded(hr)) hr = RunScript(ClassScript(), r, true, Scope(target));
  if (ptvcom::Succeeded(hr)) hr = RunScript(TypeLibScript(), r, true, Scope(target));
  if (ptvcom::Failed(hr)) {
    // The reason comes from the HRESULT's errno, or EIO when it carries none.
    if (problems)
      problems->append(plat::Registry::StoreFile(StoreRoot(target)) + QStringLiteral(": ") +
                       plat::ErrorText(ptvcom::ErrnoFromHResult(hr) ? ptvcom::ErrnoFromHResult(hr) : EIO));
  } else {
    hr = InstallIntegration(Integration(target), LauncherBeside(modulePath), problems);
  }
  // A registration that shows no entry anywhere is no registration: what
  // was written goes again.
  if (ptvcom::Failed(hr)) RemoveScripts(target, r);
  return hr;
}

HRESULT UnregisterServer(const ServerTarget& target, const QString& modulePath) {
  const Replacements r = ScriptReplacements(modulePath);
  // Script removal runs even when the integration could not be removed; when both fail, the
  // integration's failure is answered.
  HRESULT first = RemoveIntegration(Integration(target));
  const HRESULT hr = RemoveScripts(target, r);
  if (ptvcom::Succeeded(first)) first = hr;
  return first;
}

bool ParseInstallCommand(const QString& command, ServerTarget* target) {
  // "USER" matches too, and "/usr/local" becomes a machine-wide target. On false, *target is left
  // untouched.
  if (command.isEmpty() || command.compare(QStringLiteral("user"), Qt::CaseInsensitive) == 0) {
    *target = ServerTarget::CurrentUser();
    return true;
  }
  if (!command.startsWith(u'/')) return false;
  *target = ServerTarget::System(command);
  return true;
}

}  // namespace ptvshell
