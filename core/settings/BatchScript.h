#pragma once
// The batch file: a POSIX shell script that runs the program unattended on
// the same pictures with the same options, and beside it the list of the
// pictures ("Filelist.txt"). The script holds one command line in the
// program's own option syntax, every argument quoted for sh, so any value
// (blanks, quotes, '%', '$', backquotes, any script) reaches the program as
// it was; only a line break in a value cannot stand in one command line.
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
// is not empty), the profile, then every option of the table the command
// line carries, and "-run" last. Values as the command line reads them
// back; nothing quoted.
QStringList BatchCommandArguments(const TBatchOptions& options, const TBatchProfile& profile,
                                  const QString& listFile);

// A word quoted for sh: in single quotes, each single quote written '\''.
QString ShellQuote(const QString& word);

// The script: "#!/bin/sh", a line that enters the script's own folder (the
// list file is named by its bare name), and the command line, UTF-8.
// Nothing, with the offending argument in *refused, when a value holds a
// line break.
std::optional<QByteArray> BatchScriptText(const QString& program, const QStringList& arguments,
                                          QString* refused = nullptr);

// Whether a picture's path can stand on a line of the list file (it holds
// no character the list-file reader breaks lines at).
bool FitsOnListLine(const QString& path);
