#pragma once
// What registering the server writes, as registry scripts (Registrar.h):
//
// AppIdScript (101), classes root:
//   AppID                                  kept (NoRemove)
//     {AppID}            @="ptvshell64"
//     ptvshell64.DLL     AppID="{AppID}"
//
// ClassScript (102):
//   classes root:
//     PtvShell64.shellext.1   @="QEL Shell extension", CLSID\@=class id
//     PtvShell64.shellext     @="Pictavo Shell Extension", CLSID\@=class id,
//                             CurVer\@="PtvShell64.shellext.1"
//     CLSID                   kept (NoRemove)
//       {class id}            replaced whole (ForceRemove)
//                             @="Pictavo Shell Extension", AppID="{AppID}"
//         ProgID                     @="PtvShell64.shellext.1"
//         VersionIndependentProgID   @="PtvShell64.shellext"
//         Programmable               (ForceRemove)
//         InprocServer32             @=%MODULE%, ThreadingModel="Apartment"
//         TypeLib                    @=type library id
//   local machine:
//     SOFTWARE\Classes\AllFilesystemObjects\shellex\ContextMenuHandlers\Pictavo
//                             @=class id   (the levels above kept)
//     SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved
//                             value {class id}="Pictavo Shell Extension"
//                             (the key kept; only the value goes on removal)
//
// TypeLibScript: the type library's registration, version 1.0, for the
// interface Ishellext:
//   classes root:
//     TypeLib                 kept
//       {type library id}\1.0 @="PtvShell64 1.0 Type Library", FLAGS\@="0",
//                             0\linux64\@=%MODULE%
//     Interface               kept
//       {Ishellext id}        replaced whole, @="Ishellext",
//                             TypeLib\@=type library id, TypeLib Version="1.0"
#include "shell64/ptvshell64/Registrar.h"

namespace ptvshell {

const RegistryScript& AppIdScript();
const RegistryScript& ClassScript();
const RegistryScript& TypeLibScript();

// The replacements of the scripts: MODULE (the library's full path) and APPID.
Replacements ScriptReplacements(const QString& modulePath);

}  // namespace ptvshell
