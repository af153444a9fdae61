/*
 * Implements the module's one class factory, a function-local static that is never freed.
 * QueryInterface answers only IUnknown and IClassFactory. The reference count locks the module
 * when the first reference is taken and unlocks it when the last is dropped, so a host that holds
 * the factory keeps the library loaded. CreateInstance hands everything to Cshellext::Create.
 */
#include "shell64/ptvshell64/ClassFactory.h"

#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/ShellExt.h"

namespace ptvshell {

CShellextFactory& CShellextFactory::Instance() {
  static CShellextFactory factory;
  return factory;
}

ptvcom::HRESULT CShellextFactory::QueryInterface(const ptvcom::IID& iid, void** out) {
  if (!out) return ptvcom::E_POINTER;
  if (iid == ptvcom::IID_IUnknown || iid == ptvcom::IID_IClassFactory) {
    *out = static_cast<ptvcom::IClassFactory*>(this);
    AddRef();
    return ptvcom::S_OK;
  }
  *out = nullptr;
  return ptvcom::E_NOINTERFACE;
}

uint32_t CShellextFactory::AddRef() {
  const uint32_t n = ++refs_;
  // Only the step from 0 to 1 takes the module lock; later AddRefs only count.
  if (n == 1) CPtvShell64Module::Instance().Lock();
  return n;
}

uint32_t CShellextFactory::Release() {
  uint32_t n = refs_.load();
  // An unbalanced Release must not wrap the count or unlock twice.
  while (n > 0 && !refs_.compare_exchange_weak(n, n - 1)) {
  }
  // n is the count seen before the decrement, so 0 means nothing was released.
  if (n == 0) return 0;
  if (n == 1) CPtvShell64Module::Instance().Unlock();
  return n - 1;
}

ptvcom::HRESULT CShellextFactory::CreateInstance(ptvcom::IUnknown* outer, const ptvcom::IID& iid, void** out) {
  return Cshellext::Create(outer, iid, out);
}

// Unlocking is checked against LockCount first, so a LockServer(false) with no lock held does
// nothing.
ptvcom::HRESULT CShellextFactory::LockServer(bool lock) {
  if (lock) CPtvShell64Module::Instance().Lock();
  else if (CPtvShell64Module::Instance().LockCount() > 0) CPtvShell64Module::Instance().Unlock();
  return ptvcom::S_OK;
}

}  // namespace ptvshell
