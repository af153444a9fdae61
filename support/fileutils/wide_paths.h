#pragma once
// Path splitting and text replacement on UTF-16 text: pure text functions,
// no system call.
//
// '/' is the only path delimiter; '\' and ':' are ordinary name characters.
// The root "/" is kept whole: it is never split off or dropped, so joining a
// folder part and a name always gives back the original path.
#include <QString>

// The Windows long-path form ("\\?\C:\x", "\\?\UNC\server\share"), kept as a
// pure function of Windows path text; nothing on Linux needs it:
//   a path beginning "." stays as it is; one not beginning with two
//   backslashes gets "\\?\" in front; one beginning "\\?" stays; any other
//   path beginning with two backslashes loses them and gets "\\?\UNC\".
QString LongPathName(const QString& path);

// An empty path stays empty; a path ending in '/' stays; otherwise '/' is added.
QString WideIncludeTrailingBackslash(const QString& path);

// The path without one trailing '/'; "/" itself stays "/".
QString WideExcludeTrailingPathDelimiter(const QString& path);

// The text after the last '/'; the whole text when there is none.
QString WideExtractFileName(const QString& path);

// The text before the last '/', without it ("/a/b.jpg" -> "/a"); "/" for a
// name in the root folder ("/b.jpg" -> "/"); empty when there is no '/'.
QString WideExtractFilePath(const QString& path);

// From the last '.' of the file name to the end, dot included ("a.tar.gz" ->
// ".gz"); empty when the name has no dot. A dot in a folder part never counts
// ("/a.b/file" -> "").
QString WideExtractFileExt(const QString& path);

// The path with its extension (as WideExtractFileExt finds it) replaced by
// ext, or ext appended when it has none. ext carries its own dot.
QString WideChangeFileExt(const QString& path, const QString& ext);

// Flags of WideStringReplace; both may be set.
constexpr unsigned rfReplaceAll = 1;
constexpr unsigned rfIgnoreCase = 2;

// Replaces the first (with rfReplaceAll: every) occurrence of oldPattern by
// newPattern, left to right; text inserted is never searched again. With
// rfIgnoreCase the search compares Unicode case-folded characters. An empty
// oldPattern is never found.
QString WideStringReplace(const QString& text, const QString& oldPattern, const QString& newPattern, unsigned flags);
