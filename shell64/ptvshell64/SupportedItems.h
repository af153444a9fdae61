#pragma once
// Which selected items make the menu entry appear: folders, and files with
// one of the picture extensions the program takes.
#include <QString>

#include <array>

namespace ptvshell {

// Lower case, with the dot.
extern const std::array<const char16_t*, 21> kSupportedExtensions;

// The text from the last '.' of the whole path to its end, or empty. (A dot
// in a folder name counts too: "/my.photos/readme" gives ".photos/readme",
// which matches no extension.)
QString GetExtension(const QString& path);

// True for a folder (a symbolic link to a folder counts, as the file manager
// shows it as one), else when GetExtension with its letters A-Z lower-cased
// is one of kSupportedExtensions.
bool IsSupportedItem(const QString& path);

}  // namespace ptvshell
