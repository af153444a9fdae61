#pragma once
// The class factory of Cshellext, the object map's one entry.
//
// One factory serves the whole module. It is never freed; its reference
// count only tells whether a host still holds it, and while one does, the
// module stays locked (a host holding the factory may create objects later).
#include "shell64/ptvshell64/Unknown.h"

#include <atomic>

namespace ptvshell {

class CShellextFactory final : public ptvcom::IClassFactory {
 public:
  static CShellextFactory& Instance();

  ptvcom::HRESULT QueryInterface(const ptvcom::IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  ptvcom::HRESULT CreateInstance(ptvcom::IUnknown* outer, const ptvcom::IID& iid, void** out) override;
  ptvcom::HRESULT LockServer(bool lock) override;

 private:
  CShellextFactory() = default;
  std::atomic<uint32_t> refs_{0};
};

}  // namespace ptvshell
