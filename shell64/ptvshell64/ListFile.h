#pragma once
// The list file that hands a selection to the program.
//
// Bytes: FF FE, then for every selected item its full path in UTF-16
// little-endian followed by U+2028 (bytes 28 20); nothing else. Paths are kept
// whole, however long.
//
// The reader splits lines at CR, LF, vertical tab, form feed, U+2028 and
// U+2029, and a Linux file name may hold any of them. Such a path goes into
// the list as a file URI ("file:///..." with every such character
// percent-encoded), which the reader turns back into the same path; a name
// that is no UTF-8 goes as a file URI too, its bytes percent-encoded; every
// other path is written as it is.
//
// Each pick writes a file of its own, "Images-XXXXXX.fl" in the per-user data
// folder, created exclusively with mode 0600, so two picks in quick
// succession never share or replace a list. The program removes the file
// once it has read it.
#include <QString>

namespace ptvshell {

inline constexpr char16_t kListFilePrefix[] = u"Images-";
inline constexpr char16_t kListFileSuffix[] = u".fl";

// Whether the reader would split `path` into several lines.
bool HoldsLineBreak(const QString& path);

// The line that names `path` in a list file (without its separator).
QString ListFileLine(const QString& path);

// A new list file in `folder` (created with mode 0700, parents included,
// when missing) holding `text` as UTF-16LE. Answers its path; empty on
// failure, with the reason in errno and no file left behind.
QString WriteListFile(const QString& folder, const QString& text);

}  // namespace ptvshell
