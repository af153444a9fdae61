#pragma once
// Cshellext: the context-menu extension, the server's one COM class.
//
// A host creates one object per context menu, calls Initialize with the
// selection, QueryContextMenu, passes the draw and measure messages of the
// owner-drawn entry while the menu is shown, calls InvokeCommand when the
// entry is picked, and releases the object.
//
// - Initialize: E_INVALIDARG without a data object, E_FAIL when the program
//   cannot be found (the entry then does not appear), E_INVALIDARG when the
//   data object holds no file list. Otherwise it builds the list file's text
//   from every selected path (see ListFile.h) and notes whether one of them
//   is a folder or a picture.
// - QueryContextMenu: for a normal or an explorer menu, and unless only the
//   default item is asked for, inserts a separator and the owner-drawn entry
//   "QEL Pictavo" (first command id) at `index` when a folder or picture is
//   selected; answers SuccessCode(2) then, SuccessCode(0) otherwise.
// - InvokeCommand: a verb text is refused (E_FAIL); an offset other than 0
//   does nothing; offset 0 writes a new list file in the per-user data folder
//   (E_FAIL silently when that fails) and starts the program with the
//   arguments "-fl" and the list's path. When the program cannot be started
//   the list file is removed (no one else would) and the system's reason is
//   shown to the owner window, titled "Error launching Pictavo"; the answer
//   is S_OK.
// - GetCommandString: the (empty) help text for offset 0.
// - HandleMenuMsg(2): WM_MEASUREITEM and WM_DRAWITEM for the entry.
//
// Reference counts are not atomic: an object lives in the host thread that
// created it. Each object holds one lock on the module for its lifetime. The
// object may be aggregated (see Unknown.h).
#include "shell64/ptvshell64/ShellInterfaces.h"

#include <QString>

namespace ptvshell {

// The class's own dual interface: no members beyond IDispatch.
struct Ishellext : ptvcom::IDispatch {
 protected:
  ~Ishellext() = default;
};

class Cshellext final : public Ishellext, public ptvcom::IShellExtInit, public ptvcom::IContextMenu3 {
 public:
  // A new object asked for `iid` (the class factory's work).
  static ptvcom::HRESULT Create(ptvcom::IUnknown* outer, const ptvcom::IID& iid, void** out);

  // IUnknown (delegating to the outer object when aggregated)
  ptvcom::HRESULT QueryInterface(const ptvcom::IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IDispatch
  ptvcom::HRESULT GetTypeInfoCount(uint32_t* count) override;
  ptvcom::HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, int32_t* ids) override;
  ptvcom::HRESULT Invoke(int32_t id) override;

  // IShellExtInit
  ptvcom::HRESULT Initialize(const void* folder, ptvcom::IDataObject* data, const void* progIdKey) override;

  // IContextMenu, IContextMenu2, IContextMenu3
  ptvcom::HRESULT QueryContextMenu(ptvcom::IMenu* menu, uint32_t index, uint32_t firstId, uint32_t lastId,
                                   uint32_t flags) override;
  ptvcom::HRESULT InvokeCommand(const ptvcom::InvokeCommandInfo* info) override;
  ptvcom::HRESULT GetCommandString(uintptr_t offset, uint32_t type, uint32_t* reserved, void* buffer,
                                   uint32_t size) override;
  ptvcom::HRESULT HandleMenuMsg(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  ptvcom::HRESULT HandleMenuMsg2(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) override;

  // Own routines.
  bool FindProgramPath();
  static bool IsSupportedItem(const QString& path);
  void MeasureMenuItem(ptvcom::MeasureItemStruct* item);
  void DrawMenuItem(ptvcom::DrawItemStruct* item);

  // What a test may look at.
  const QString& FileListText() const { return fileList; }
  const QString& ExePath() const { return exePath; }
  bool HasSupportedItem() const { return hasSupportedItem; }

 private:
  // The object's own IUnknown: the one that counts and answers queries.
  struct Inner final : ptvcom::IUnknown {
    Cshellext* self = nullptr;
    ptvcom::HRESULT QueryInterface(const ptvcom::IID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
  };

  explicit Cshellext(ptvcom::IUnknown* outer);
  ~Cshellext();

  Inner inner_;
  ptvcom::IUnknown* controlling_;
  uint32_t refs_ = 0;

  QString fileList;
  QString exePath;
  QString menuText;
  QString helpText;
  bool hasSupportedItem = false;
};

}  // namespace ptvshell
