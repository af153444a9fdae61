#pragma once
// File names between the system and the program.
//
// The system's names are bytes; most are UTF-8, but nothing stops a file
// from being called "bad\xffname.jpg". Such a name must survive the trip
// from a folder listing or an argument to an open or a rename: a name that
// came in is handed back byte for byte.
//
// Bytes that are not part of valid UTF-8 become the code units U+DC80 to
// U+DCFF, one per byte (lone low surrogates, which valid UTF-8 can never
// produce, so the mapping is reversible); everything else decodes as UTF-8.
// Every name that reaches a system call goes through SystemName, which
// turns those units back into their bytes. A name is shown to the user
// through DisplayName, with a replacement mark for each such byte.
#include <QByteArray>
#include <QString>

namespace plat {

// Names entering the program: a folder entry, an argument, a line of a list
// file read as 8-bit text, a link's target.
QString NameFromSystem(const QByteArray& bytes);
QString NameFromSystem(const char* bytes);

// Names leaving the program: the bytes every system call gets.
QByteArray SystemName(const QString& name);

// The name as shown in the log, messages and windows: each byte that was no
// valid UTF-8 appears as U+FFFD.
QString DisplayName(const QString& name);

// Whether the text holds an escaped byte.
bool HoldsEscapedBytes(const QString& name);

// A "file://" URI of the name's system bytes, every byte but '/' and the
// unreserved ASCII ones percent-encoded: plain ASCII text that names the
// same file, for texts (lists, scripts) where an escaped byte has no place.
QString FileUriOfName(const QString& name);

}  // namespace plat
