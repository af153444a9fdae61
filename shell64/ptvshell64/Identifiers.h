#pragma once
// The fixed identifiers of the extension. Every registration and every
// installed copy uses these values; the texts are written into the registry
// exactly as they stand here.
#include "shell64/ptvshell64/ComTypes.h"

namespace ptvshell {

inline constexpr char kClsidText[] = "{C6193976-9333-4e73-96BA-7B21CA942187}";
inline constexpr char kIidIshellextText[] = "{606D1E21-9FA7-4A8A-A299-6B4F7D3472F2}";
inline constexpr char kLibIdText[] = "{7451D272-EF01-403d-B295-8D4AAD776E23}";
inline constexpr char kAppIdText[] = "{07321CFE-5DF0-4EE6-AB8D-EF69E98EDB7B}";

inline constexpr ptvcom::CLSID CLSID_shellext = ptvcom::MakeGuid(kClsidText);
inline constexpr ptvcom::IID IID_Ishellext = ptvcom::MakeGuid(kIidIshellextText);
inline constexpr ptvcom::GUID LIBID_PtvShell64Lib = ptvcom::MakeGuid(kLibIdText);
inline constexpr ptvcom::GUID APPID_PtvShell64 = ptvcom::MakeGuid(kAppIdText);

// The project name (string table entry 100).
inline constexpr char16_t kProjectName[] = u"PtvShell64";
// The menu entry and the title of the box shown when the program cannot start.
inline constexpr char16_t kMenuText[] = u"QEL Pictavo";
inline constexpr char16_t kLaunchErrorTitle[] = u"Error launching Pictavo";

// The deliverables beside the extension and what registration installs.
inline constexpr char16_t kLibraryFileName[] = u"libPtvShell64.so";
inline constexpr char16_t kProgramFileName[] = u"Resize";
inline constexpr char16_t kLauncherFileName[] = u"ptvshell64-launch";

}  // namespace ptvshell
