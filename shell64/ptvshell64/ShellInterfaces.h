#pragma once
// What a file manager (the host) and a context-menu extension say to each
// other: the host hands over the selection in a data object, asks the
// extension to add its items to a menu, lets it measure and paint an
// owner-drawn item, and invokes the command the user picked.
//
// The shapes follow the shell's own (IShellExtInit, IContextMenu 1 to 3),
// with the Windows handles replaced by small interfaces of the host: the menu
// (IMenu), the window that owns messages (IHostWindow) and the surface an
// item is painted on (an image plus the host's font and colours).
#include "shell64/ptvshell64/Unknown.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace ptvcom {

inline constexpr IID IID_IDataObject = MakeGuid("{0000010E-0000-0000-C000-000000000046}");
inline constexpr IID IID_IShellExtInit = MakeGuid("{000214E8-0000-0000-C000-000000000046}");
inline constexpr IID IID_IContextMenu = MakeGuid("{000214E4-0000-0000-C000-000000000046}");
inline constexpr IID IID_IContextMenu2 = MakeGuid("{000214F4-0000-0000-C000-000000000046}");
inline constexpr IID IID_IContextMenu3 = MakeGuid("{BCFCE0A0-EC17-11D0-8D10-00A0C90F2719}");

// ---- the selection ----------------------------------------------------------

constexpr uint16_t CF_HDROP = 15;           // a list of file-system paths
constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t TYMED_HGLOBAL = 1;

struct FormatEtc {
  uint16_t format = CF_HDROP;
  uint32_t aspect = DVASPECT_CONTENT;
  int32_t index = -1;  // all
  uint32_t tymed = TYMED_HGLOBAL;
};

// The data handed out; for CF_HDROP the paths, full and in the host's order.
struct StgMedium {
  uint32_t tymed = 0;
  QStringList dropFiles;
};

struct IDataObject : IUnknown {
  // The data in the asked format; DV_E_FORMATETC when the object has none.
  virtual HRESULT GetData(const FormatEtc& format, StgMedium* medium) = 0;

 protected:
  ~IDataObject() = default;
};

// Hands the medium's storage back.
inline void ReleaseStgMedium(StgMedium* medium) {
  if (!medium) return;
  medium->dropFiles.clear();
  medium->tymed = 0;
}

struct IShellExtInit : IUnknown {
  // `folder` and `progIdKey` stand for the shell's folder identifier list and
  // class key; context-menu extensions of files get the selection in `data`.
  virtual HRESULT Initialize(const void* folder, IDataObject* data, const void* progIdKey) = 0;

 protected:
  ~IShellExtInit() = default;
};

// ---- the menu ---------------------------------------------------------------

// QueryContextMenu flags.
constexpr uint32_t CMF_NORMAL = 0x0000;
constexpr uint32_t CMF_DEFAULTONLY = 0x0001;
constexpr uint32_t CMF_VERBSONLY = 0x0002;
constexpr uint32_t CMF_EXPLORE = 0x0004;
constexpr uint32_t CMF_NOVERBS = 0x0008;

// GetCommandString request types.
constexpr uint32_t GCS_VERBA = 0x0000;
constexpr uint32_t GCS_HELPTEXTA = 0x0001;
constexpr uint32_t GCS_VALIDATEA = 0x0002;
constexpr uint32_t GCS_VERBW = 0x0004;
constexpr uint32_t GCS_HELPTEXTW = 0x0005;
constexpr uint32_t GCS_VALIDATEW = 0x0006;

// The host's menu, filled by position.
struct IMenu {
  virtual bool InsertSeparator(uint32_t position) = 0;
  // An item the extension paints itself (WM_MEASUREITEM / WM_DRAWITEM).
  virtual bool InsertOwnerDrawnItem(uint32_t position, uint32_t commandId) = 0;

 protected:
  ~IMenu() = default;
};

enum class MessageIcon { Information, Warning, Error };

// The window a command is invoked from; boxes shown for it belong to it.
struct IHostWindow {
  virtual void ShowMessage(const QString& title, const QString& text, MessageIcon icon) = 0;

 protected:
  ~IHostWindow() = default;
};

// A command: by its offset from the first command id, or by a verb text. As
// on Windows one field carries both: a value below 65536 is an offset.
struct InvokeCommandInfo {
  const char* verb = nullptr;
  IHostWindow* owner = nullptr;  // may be null: no one to show a box to
  int show = 0;

  static const char* Offset(uint16_t offset) { return reinterpret_cast<const char*>(uintptr_t(offset)); }
  bool VerbIsText() const { return reinterpret_cast<uintptr_t>(verb) >= 65536; }
  uint16_t OffsetValue() const { return uint16_t(reinterpret_cast<uintptr_t>(verb)); }
};

// ---- owner drawing ------------------------------------------------------------

constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t ODT_MENU = 1;
constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
constexpr uint32_t ODA_SELECT = 0x0002;
constexpr uint32_t ODA_FOCUS = 0x0004;
constexpr uint32_t ODS_SELECTED = 0x0001;
constexpr uint32_t ODS_GRAYED = 0x0002;

// The surface a menu item is measured for and painted on: the host's image,
// the menu font, the current text colour and the system colours (menu
// background: Window; selection: Highlight / HighlightedText; gray text: the
// disabled group's WindowText).
struct DeviceContext {
  QImage* image = nullptr;
  QFont font;
  QColor textColor;
  QPalette colors;
};

struct MeasureItemStruct {
  uint32_t ctlType = ODT_MENU;
  uint32_t itemId = 0;
  uint32_t itemWidth = 0;   // answered
  uint32_t itemHeight = 0;  // answered
  const DeviceContext* dc = nullptr;  // the active window's surface
};

struct DrawItemStruct {
  uint32_t ctlType = ODT_MENU;
  uint32_t itemId = 0;
  uint32_t itemAction = ODA_DRAWENTIRE;
  uint32_t itemState = 0;
  DeviceContext* dc = nullptr;
  QRect rcItem;
};

struct IContextMenu : IUnknown {
  // Adds the extension's items at `index`, with command ids from `firstId`
  // to `lastId`; answers SuccessCode(number of ids used).
  virtual HRESULT QueryContextMenu(IMenu* menu, uint32_t index, uint32_t firstId, uint32_t lastId,
                                   uint32_t flags) = 0;
  virtual HRESULT InvokeCommand(const InvokeCommandInfo* info) = 0;
  // `buffer` is char* for the ...A types and char16_t* for the ...W types;
  // `size` counts characters.
  virtual HRESULT GetCommandString(uintptr_t offset, uint32_t type, uint32_t* reserved, void* buffer,
                                   uint32_t size) = 0;

 protected:
  ~IContextMenu() = default;
};

struct IContextMenu2 : IContextMenu {
  // Menu messages for owner-drawn items; lParam points to the record.
  virtual HRESULT HandleMenuMsg(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

 protected:
  ~IContextMenu2() = default;
};

struct IContextMenu3 : IContextMenu2 {
  virtual HRESULT HandleMenuMsg2(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) = 0;

 protected:
  ~IContextMenu3() = default;
};

}  // namespace ptvcom
