#include "shell64/ptvshell64/Module.h"

#include "shell64/ptvshell64/ClassFactory.h"
#include "shell64/ptvshell64/Identifiers.h"

#include <dlfcn.h>

#include <QFileInfo>

namespace ptvshell {
namespace {

// An address inside this module, for dladdr.
void ModuleAnchor() {}

}  // namespace

CPtvShell64Module& CPtvShell64Module::Instance() {
  static CPtvShell64Module module;
  return module;
}

ptvcom::HRESULT CPtvShell64Module::CanUnloadNow() const { return LockCount() == 0 ? ptvcom::S_OK : ptvcom::S_FALSE; }

ptvcom::HRESULT CPtvShell64Module::GetClassObject(const ptvcom::CLSID& clsid, const ptvcom::IID& iid, void** out) {
  if (!out) return ptvcom::E_POINTER;
  *out = nullptr;
  if (!(clsid == CLSID_shellext)) return ptvcom::CLASS_E_CLASSNOTAVAILABLE;
  return CShellextFactory::Instance().QueryInterface(iid, out);
}

QString CPtvShell64Module::ModulePath() const {
  if (!modulePathForTests_.isEmpty()) return modulePathForTests_;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) == 0 || !info.dli_fname) return {};
  // A path as the loader saw it; made absolute against the current folder
  // only when the host loaded us by a relative name.
  return QFileInfo(QString::fromUtf8(info.dli_fname)).absoluteFilePath();
}

void CPtvShell64Module::SetModulePathForTests(const QString& path) { modulePathForTests_ = path; }

}  // namespace ptvshell
