#pragma once
// Whole text files as lists of lines, in the byte form the log files use.
#include <QString>
#include <QStringList>

// Writes UTF-16LE with the byte-order mark FF FE, lines joined by CR LF and
// no break after the last line. The file is written to a temporary file in
// the same folder and renamed over `path` only when complete, so a failed
// write leaves the old file as it was. A path that names something other
// than a regular file (a FIFO, a device, a folder) is refused. On failure
// returns false and, when `error` is given, a readable reason.
bool WriteUtf16LeLines(const QString& path, const QStringList& lines, QString* error = nullptr);

// Reads a text file into lines: UTF-16LE or UTF-16BE or UTF-8 when it starts
// with that byte-order mark, UTF-8 otherwise. Lines end at CR LF, CR or LF;
// a break at the very end adds no empty line. Returns false when the file
// cannot be read; a FIFO or device is refused without waiting on it.
bool ReadTextLines(const QString& path, QStringList* lines, QString* error = nullptr);
