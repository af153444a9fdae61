#pragma once
// File-name and path routines of the batch worker and the main window.
// '/' is the only path delimiter. Thread-safe.
#include <QString>

#include <cstdint>

// The file name without folder and without its extension (the text from the
// name's last dot): "/a/photo.tar.gz" -> "photo.tar".
QString ExtractFileBaseName(const QString& path);

// The size of the file (following links); 0 when it is missing or a folder.
int64_t GetFileSize64(const QString& path);

// The folder of the running program, with a trailing '/'.
QString GetProgramFolder();

// True for a destination that names a folder below each source file's own
// folder: at least 3 characters beginning "./" ("./out"). Any other text,
// "/out" included, names a folder of its own (on Linux a leading '/' makes a
// path absolute, so it cannot mean "below the source folder").
bool IsRelativeDestination(const QString& text);

// 1-based position of the last occurrence of sub in text; 0 when absent or
// when sub is empty.
int LastPos(const QString& sub, const QString& text);

// One entry of a file-dialog filter: "description (mask)|mask".
QString MakeFilterEntry(const QString& description, const QString& mask);

// The next free numbered name in the path's folder: the name gets " (2)"
// before its extension, or, when it already ends in a number in parentheses,
// that number plus one (anything after the parentheses is dropped; the number
// is at least 2); the number grows while a file of that name exists (folders
// do not count). photo.jpg -> photo (2).jpg; photo (3).jpg -> photo (4).jpg
// even when photo (2).jpg is free; photo (b).jpg -> photo (b) (2).jpg.
// A path without folder gives a name in the current folder.
QString MakeUniqueName(const QString& path);

// `text` made absolute against `base` (the current folder when empty),
// without doubled or trailing '/'. "." and ".." levels are resolved as the
// system resolves them: through the links before them ("L/.." with L a
// link to /a/pics is /a), and only where the levels before them exist
// ("nonexist/.." names nothing; it is kept as written, so a look-up of it
// fails). An empty text stays empty.
QString AbsolutePath(const QString& text, const QString& base = {});

// The deepest folder that holds every entry of `files` (absolute paths),
// directly or below: the root a recreated folder structure starts from.
// Without trailing '/', except the root "/" itself. Empty for an empty list.
// Compared level by level and case-sensitively ("/a/bc" and "/a/b/x" share
// "/a").
QString DeepestCommonFolder(const QStringList& files);
