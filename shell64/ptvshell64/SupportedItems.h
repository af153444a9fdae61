#pragma once
// Which selected items make the menu entry appear: folders, and files with
// one of the picture extensions the program reads (the table it shares with
// the program, core/common/picture_extensions.h).
#include <QString>

namespace ptvshell {

// The text from the last '.' of the whole path to its end, or empty. (A dot
// in a folder name counts too: "/my.photos/readme" gives ".photos/readme",
// which matches no extension.)
QString GetExtension(const QString& path);

// True for a folder (a symbolic link to a folder counts, as the file manager
// shows it as one), else when GetExtension with its letters A-Z lower-cased
// is one the program reads.
bool IsSupportedItem(const QString& path);

}  // namespace ptvshell
