/*
 * Implements the context-menu COM object: creation with optional aggregation, reference counting
 * in an inner IUnknown, and the calls a host makes in turn. Initialize finds the program and
 * stores the selection's supported paths as list text plus a flag. QueryContextMenu reads that
 * flag to add the entry and sets the text that the measure and draw messages use. InvokeCommand
 * writes the stored text to a list file and starts the program on it. IDispatch is present but
 * exposes nothing.
 */
#include "shell64/ptvshell64/ShellExt.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/ListFile.h"
#include "shell64/ptvshell64/MenuItemPainter.h"
#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/ProcessStart.h"
#include "shell64/ptvshell64/ProgramPath.h"
#include "shell64/ptvshell64/SupportedItems.h"

#include <new>

namespace ptvshell {

using namespace ptvcom;

// ---- lifetime and queries ------------------------------------------------------

HRESULT Cshellext::Create(IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An aggregated object may only be asked for IUnknown, because only the inner unknown may go to
  // the outer object.
  if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) Cshellext(outer);
  if (!object) return E_OUTOFMEMORY;
  // refs_ starts at 0, and this AddRef holds the object while it is queried. A successful query
  // raises the count to 2, and the Release brings it back to the 1 the caller owns. A failed query
  // leaves 1, which the Release drops to 0.
  object->inner_.AddRef();
  const HRESULT hr = object->inner_.QueryInterface(iid, out);
  object->inner_.Release();  // frees the object when the query failed
  return hr;
}

// Without an outer object, inner_ controls itself, so the public IUnknown methods route back to
// Inner.
Cshellext::Cshellext(IUnknown* outer) : controlling_(outer ? outer : &inner_) {
  inner_.self = this;
  CPtvShell64Module::Instance().Lock();
}

Cshellext::~Cshellext() { CPtvShell64Module::Instance().Unlock(); }

HRESULT Cshellext::Inner::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  IUnknown* found = nullptr;
  // Ishellext and IDispatch share one pointer, since Ishellext derives from IDispatch. All three
  // menu ids are served through IContextMenu3, which contains the other two.
  if (iid == IID_IUnknown) found = this;
  else if (iid == IID_Ishellext || iid == IID_IDispatch) found = static_cast<Ishellext*>(self);
  else if (iid == IID_IShellExtInit) found = static_cast<IShellExtInit*>(self);
  else if (iid == IID_IContextMenu || iid == IID_IContextMenu2 || iid == IID_IContextMenu3)
    found = static_cast<IContextMenu3*>(self);
  if (!found) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Through the interface handed out, so an aggregated object counts on the
  // outer object as COM wants.
  found->AddRef();
  if (iid == IID_IUnknown) *out = static_cast<IUnknown*>(this);
  else if (iid == IID_Ishellext) *out = static_cast<Ishellext*>(self);
  else if (iid == IID_IDispatch) *out = static_cast<IDispatch*>(static_cast<Ishellext*>(self));
  else if (iid == IID_IShellExtInit) *out = static_cast<IShellExtInit*>(self);
  else if (iid == IID_IContextMenu) *out = static_cast<IContextMenu*>(self);
  else if (iid == IID_IContextMenu2) *out = static_cast<IContextMenu2*>(self);
  else *out = static_cast<IContextMenu3*>(self);
  return S_OK;
}

uint32_t Cshellext::Inner::AddRef() { return ++self->refs_; }

uint32_t Cshellext::Inner::Release() {
  if (self->refs_ == 0) return 0;  // an unbalanced Release frees nothing twice
  const uint32_t n = --self->refs_;
  if (n == 0) delete self;
  return n;
}

HRESULT Cshellext::QueryInterface(const IID& iid, void** out) { return controlling_->QueryInterface(iid, out); }
uint32_t Cshellext::AddRef() { return controlling_->AddRef(); }
uint32_t Cshellext::Release() { return controlling_->Release(); }

// ---- IDispatch ------------------------------------------------------------------

HRESULT Cshellext::GetTypeInfoCount(uint32_t* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT Cshellext::GetIDsOfNames(const char16_t* const*, uint32_t count, int32_t* ids) {
  if (ids)
    for (uint32_t i = 0; i < count; ++i) ids[i] = -1;  // DISPID_UNKNOWN
  return DISP_E_UNKNOWNNAME;
}

HRESULT Cshellext::Invoke(int32_t) { return DISP_E_MEMBERNOTFOUND; }

// ---- IShellExtInit -----------------------------------------------------------------

HRESULT Cshellext::Initialize(const void*, IDataObject* data, const void*) {
  if (!data) return E_INVALIDARG;
  // The program is looked up before the selection is read. When it is missing, no list is built
  // and hasSupportedItem keeps its earlier value.
  if (!FindProgramPath()) return E_FAIL;
  StgMedium medium;
  // A default FormatEtc asks for CF_HDROP with all indices. A data object without a file list
  // stops here and leaves the earlier state unchanged.
  if (Failed(data->GetData(FormatEtc{}, &medium))) return E_INVALIDARG;
  hasSupportedItem = false;
  // The text starts with U+FEFF, and each accepted line is followed by U+2028. For example, two
  // pictures give the marker, line one, U+2028, line two, U+2028.
  fileList = QChar(0xFEFF);
  // Only the pictures and folders: a selection may hold other files beside
  // them (sidecars, notes), which the program would only report as skipped.
  for (const QString& path : medium.dropFiles) {
    if (!IsSupportedItem(path)) continue;
    fileList += ListFileLine(path);
    fileList += QChar(0x2028);
    hasSupportedItem = true;
  }
  ReleaseStgMedium(&medium);
  return S_OK;
}

// ---- IContextMenu ------------------------------------------------------------------

HRESULT Cshellext::QueryContextMenu(IMenu* menu, uint32_t index, uint32_t firstId, uint32_t, uint32_t flags) {
  // The first test holds only when none of the four low flag bits is set. CMF_EXPLORE admits
  // explorer menus whatever other bits are set. Example: 0x0005 passes here, fails the
  // CMF_DEFAULTONLY test and answers SuccessCode(0).
  if ((flags & 0x000F) == CMF_NORMAL || (flags & CMF_EXPLORE)) {
    // The text is set before the selection check, so the measure and draw messages always have it.
    menuText = QString::fromUtf16(kMenuText);
    helpText.clear();
    if (!(flags & CMF_DEFAULTONLY) && hasSupportedItem) {
      if (!menu) return E_INVALIDARG;
      menu->InsertSeparator(index);
      menu->InsertOwnerDrawnItem(index + 1, firstId);
      return SuccessCode(2);
    }
  }
  return SuccessCode(0);
}

HRESULT Cshellext::InvokeCommand(const InvokeCommandInfo* info) {
  if (!info) return E_INVALIDARG;
  if (info->VerbIsText()) return E_FAIL;
  if (info->OffsetValue() != 0) return S_OK;

  const QString listPath = WriteListFile(plat::QelDataFolder(), fileList);
  if (listPath.isEmpty()) return E_FAIL;
  // err is an errno-style code, where 0 means the program started. Any other value removes the
  // list file and becomes the text of the owner's message.
  const int err = StartProcess(exePath, {QStringLiteral("-fl"), listPath});
  if (err != 0) {
    plat::DeleteFile(listPath);
    if (info->owner)
      info->owner->ShowMessage(QString::fromUtf16(kLaunchErrorTitle), plat::ErrorText(err), MessageIcon::Error);
  }
  return S_OK;
}

HRESULT Cshellext::GetCommandString(uintptr_t offset, uint32_t type, uint32_t*, void* buffer, uint32_t size) {
  switch (type) {
    case GCS_VERBA:
    case GCS_VALIDATEA:
      return E_FAIL;
    case GCS_VALIDATEW:
      return S_OK;
    case GCS_HELPTEXTA:
    case GCS_VERBW:
    case GCS_HELPTEXTW:
      // Requiring size > 0 also keeps size - 1 from wrapping to 4294967295 in the truncation
      // below.
      if (offset == 0 && buffer && size > 0) {
        // At most `size` characters, the terminating zero included.
        if (type == GCS_HELPTEXTA) {
          // Example: size 4 with help text "abcdef" copies "abc" and puts the zero at index 3.
          const QByteArray text = helpText.toUtf8().left(size - 1);
          auto* out = static_cast<char*>(buffer);
          std::copy(text.begin(), text.end(), out);
          out[text.size()] = '\0';
        } else {
          const QString text = helpText.left(size - 1);
          auto* out = static_cast<char16_t*>(buffer);
          std::copy(text.utf16(), text.utf16() + text.size(), out);
          out[text.size()] = u'\0';
        }
      }
      return S_OK;
    default:
      return S_OK;
  }
}

HRESULT Cshellext::HandleMenuMsg(uint32_t message, uintptr_t, intptr_t lParam) {
  // A zero lParam is ignored, and every message answers S_OK.
  if (message == WM_DRAWITEM && lParam) DrawMenuItem(reinterpret_cast<DrawItemStruct*>(lParam));
  else if (message == WM_MEASUREITEM && lParam) MeasureMenuItem(reinterpret_cast<MeasureItemStruct*>(lParam));
  return S_OK;
}

HRESULT Cshellext::HandleMenuMsg2(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t*) {
  return HandleMenuMsg(message, wParam, lParam);
}

// ---- own routines ----------------------------------------------------------------------

bool Cshellext::FindProgramPath() {
  // Fills exePath from the module's own path; InvokeCommand later starts the program from it.
  return ptvshell::FindProgramPath(CPtvShell64Module::Instance().ModulePath(), &exePath);
}

bool Cshellext::IsSupportedItem(const QString& path) { return ptvshell::IsSupportedItem(path); }

void Cshellext::MeasureMenuItem(MeasureItemStruct* item) { ptvshell::MeasureMenuItem(item, menuText); }

void Cshellext::DrawMenuItem(DrawItemStruct* item) { ptvshell::DrawMenuItem(item, menuText); }

}  // namespace ptvshell
