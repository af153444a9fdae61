// The library's entry points, as a host calls them by name after loading it.
// Nothing else leaves the library (see the version script beside this file).
#include "platform/registry.h"
#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/Server.h"

#include <cstdio>

using ptvcom::HRESULT;
using ptvshell::CPtvShell64Module;

namespace {

// Registration runs from a tool in a terminal: each entry that could not be
// installed is named there with its reason.
HRESULT Register(const ptvshell::ServerTarget& target, const QString& module) {
  QStringList problems;
  const HRESULT hr = ptvshell::RegisterServer(target, module, &problems);
  for (const QString& p : problems) std::fprintf(stderr, "PtvShell64: %s\n", p.toLocal8Bit().constData());
  return hr;
}

}  // namespace

extern "C" {

// The class factory of `clsid`; CLASS_E_CLASSNOTAVAILABLE for any class but
// Cshellext.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const ptvcom::CLSID* clsid, const ptvcom::IID* iid,
                                                                  void** out) {
  if (!out) return ptvcom::E_POINTER;
  *out = nullptr;
  if (!clsid || !iid) return ptvcom::E_INVALIDARG;
  return CPtvShell64Module::Instance().GetClassObject(*clsid, *iid, out);
}

// S_OK when no object, factory reference or server lock holds the library.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return CPtvShell64Module::Instance().CanUnloadNow();
}

// Registers the server for the current user.
__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return Register(ptvshell::ServerTarget::CurrentUser(), CPtvShell64Module::Instance().ModulePath());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return ptvshell::UnregisterServer(ptvshell::ServerTarget::CurrentUser(),
                                    CPtvShell64Module::Instance().ModulePath());
}

// Registers (install != 0) or unregisters for the current user ("user" or
// nothing) or for every user (an absolute installation prefix; the machine's
// registry is written, which needs the rights to do so).
__attribute__((visibility("default"))) HRESULT DllInstall(int install, const char16_t* commandLine) {
  ptvshell::ServerTarget target;
  if (!ptvshell::ParseInstallCommand(commandLine ? QString::fromUtf16(commandLine) : QString(), &target))
    return ptvcom::E_INVALIDARG;
  const bool wasWritable = plat::Registry::MachineWritable();
  if (!target.perUser) plat::Registry::SetMachineWritable(true);
  const QString module = CPtvShell64Module::Instance().ModulePath();
  const HRESULT hr = install ? Register(target, module) : ptvshell::UnregisterServer(target, module);
  plat::Registry::SetMachineWritable(wasWritable);
  return hr;
}

}  // extern "C"
