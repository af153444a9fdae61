#pragma once
// The batch file: a POSIX shell script that runs the program unattended on
// the same pictures with the same options, and beside it the list of the
// pictures ("Filelist.txt"). The script holds one command line in the
// program's own option syntax, every argument quoted for sh, so any value
// (blanks, quotes, '%', '$', backquotes, line breaks, any script) reaches
// the program as it was. Every value is written after '=' in its option's
// own argument, where the program takes it whole.
#include "core/settings/BatchOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The list file's name beside the script.
inline const QString kBatchListFileName = QStringLiteral("Filelist.txt");
// The script's name the save dialog offers.
inline const QString kBatchScriptName = QStringLiteral("Go.sh");

// Which entry of the profile box the batch names: -1 none (a typed or empty
// text), 0 the desktop resolution, 1 the original resolution, 2 and up a
// profile by name.
struct TBatchProfile {
  int Entry = -1;
  QString Name;
};

// The program's arguments for the batch: the list file (when `listFile`
// is not empty), the profile, the size (but for the original resolution),
// then every option of the table the command line carries, and "-run"
// last. Values as the command line reads them
// back; nothing quoted.
QStringList BatchCommandArguments(const TBatchOptions& options, const TBatchProfile& profile,
                                  const QString& listFile);

// A word quoted for sh: in single quotes, each single quote written '\''.
QString ShellQuote(const QString& word);

// The script: "#!/bin/sh", a line that enters the script's own folder (the
// list file is named by its bare name), and the command line, UTF-8.
// Nothing, with the offending argument in *refused, when a value holds a
// NUL character (no program argument can).
std::optional<QByteArray> BatchScriptText(const QString& program, const QStringList& arguments,
                                          QString* refused = nullptr);

// Whether a picture's path can stand on a line of the list file (it holds
// no character the list-file reader breaks lines at).
bool FitsOnListLine(const QString& path);
// The list file's line for a picture: its path, or, for a path that does
// not fit on a line, its "file:///" URI.
QString ListFileLine(const QString& path);
