#pragma once
// Text files of unknown encoding as lists of lines: the list files that the
// file-manager integration and the batch export write, and the profile files.
#include <QByteArray>
#include <QString>
#include <QStringList>

// The text of a file's bytes. The first bytes decide: FF FE UTF-16
// little-endian, FE FF UTF-16 big-endian, EF BB BF UTF-8 (the mark is
// dropped); anything else is 8-bit text, which means UTF-8 here. Bytes of
// 8-bit or UTF-8 text that are no UTF-8 become the escapes of file names
// (platform/names.h), so a file named by them is still found. A NUL
// character ends the text (so a file padded with zeros reads cleanly); an
// odd last byte of UTF-16 text is ignored. `damaged` (when given) tells
// whether the text lost or escaped anything: bytes that are no UTF-8, text
// after a NUL, an odd last byte.
QString DecodeUnicodeText(const QByteArray& bytes, bool* damaged = nullptr);

// Splits text into lines at CR LF (one break), CR, LF, vertical tab, form
// feed, U+2028 and U+2029. A break at the very end adds no empty line; an
// empty text gives no lines. Lines are not trimmed.
QStringList SplitUnicodeLines(const QString& text);

// Reads a whole file as above. False when it cannot be opened or read;
// folders, FIFOs and devices are refused, so a pipe never blocks a reader.
bool ReadUnicodeLines(const QString& path, QStringList* lines, bool* damaged = nullptr);
