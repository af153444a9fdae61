#pragma once
// Where the program Resize is, for the extension and its launcher.
//
// In this order:
// 1. the machine key "SOFTWARE\Qel", text value "Pictavo" (an installer's
//    note of where it put the program);
// 2. the same value under "SOFTWARE\Wow6432Node\Qel";
// 3. "Resize" in the folder of the extension's library: the deliverables are
//    installed side by side.
// A registry value counts when it names, by absolute path, a file that exists
// and is not a folder; a relative value would depend on the file manager's
// current folder and is passed over. The program's own settings never write
// these values.
#include <QString>

namespace ptvshell {

// The program's path in `exePath`: the first registry value that counts,
// else the path beside `moduleFile` (set even when it does not exist). True
// when the answer exists; false too when `moduleFile` is empty (its folder
// cannot be located), with `exePath` empty.
bool FindProgramPath(const QString& moduleFile, QString* exePath);

}  // namespace ptvshell
