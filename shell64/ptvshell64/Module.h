#pragma once
// The server module: what the library holds once for all its objects.
//
// - The lock count: every live object and every outstanding reference to the
//   class factory (and every LockServer(true)) holds one. The host may unload
//   the library only while it is 0 (DllCanUnloadNow). Counted atomically, as
//   hosts may ask from any thread.
// - The object map: the class factory of each class the server offers (one:
//   Cshellext).
// - The module's own file, for the registry scripts (%MODULE%) and to find
//   the program and the launcher installed beside it.
#include "shell64/ptvshell64/Unknown.h"

#include <QString>

#include <atomic>

namespace ptvshell {

class CPtvShell64Module {
 public:
  static CPtvShell64Module& Instance();

  long Lock() { return ++locks_; }
  long Unlock() { return --locks_; }
  long LockCount() const { return locks_.load(); }

  // S_OK when nothing holds the module, else S_FALSE.
  ptvcom::HRESULT CanUnloadNow() const;

  // The class factory of `clsid` asked for `iid`; CLASS_E_CLASSNOTAVAILABLE
  // for a class the server does not have.
  ptvcom::HRESULT GetClassObject(const ptvcom::CLSID& clsid, const ptvcom::IID& iid, void** out);

  // Absolute path of the library file this code was loaded from (the
  // program's file when the code is linked into a program).
  QString ModulePath() const;
  // Test hook: the module's file as the code should see it; empty returns
  // to the real one.
  void SetModulePathForTests(const QString& path);

 private:
  CPtvShell64Module() = default;
  std::atomic<long> locks_{0};
  QString modulePathForTests_;
};

}  // namespace ptvshell
