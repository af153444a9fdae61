#pragma once
// The update control file: a small text file on the update server (and its
// copy beside the program) whose first non-empty line names the newest
// published version.
//
// A line is either
//   <version> TAB <date "YYYY/MM/DD HH:NN:SS">   (a line without a tab is a
//                                                 version alone; the version
//                                                 is digits and dots only), or
//   <hexadecimal packed version> "=" <anything>   (one to eight hex digits).
// Lines end at CR LF, CR or LF; blanks and control characters around a line
// or a version are not part of it. Only the first non-empty line counts.
// The text is 8-bit (UTF-8); the file is read and rewritten byte by byte, so
// lines in another encoding survive a rewrite unchanged.
#include "support/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>

// The bytes split into lines, without their line breaks. A break at the very
// end adds no empty line.
QList<QByteArray> SplitControlFileLines(const QByteArray& bytes);

// The version named by the first non-empty line, or empty when there is no
// such line or it is neither form above (an error page or other text that
// is not a control file names no version, whatever digits it holds).
QString ControlFileVersion(const QList<QByteArray>& lines);
inline QString ControlFileVersion(const QByteArray& bytes) { return ControlFileVersion(SplitControlFileLines(bytes)); }

// The release line for `version` published at `when`: the version, TAB and
// the time as "YYYY/MM/DD HH:NN:SS" with the locale's date and time
// separators in place of "/" and ":" (24-hour clock).
QString ControlFileReleaseLine(const QString& version, TDateTime when, const QLocale& locale = QLocale());

struct TControlFileWrite {
  enum Outcome {
    Written,      // the release line is on top, the older lines below it
    NotModified,  // the file already names this version or a newer one
    Failed,       // nothing written; `error` says why
  };
  Outcome outcome = Failed;
  QString fileVersion;  // the version the file named before (empty: none)
  QString error;
};

// Puts the release line of `currentVersion` on top of the control file at
// `path` unless the file already names that version or a newer one. A file
// that exists but cannot be read is left alone (Failed), so its history is
// never replaced by the one new line. The file is replaced through a
// temporary file in the same folder; its folder is created when missing.
// Every line is written followed by CR LF.
TControlFileWrite WriteControlFile(const QString& path, const QString& currentVersion, TDateTime now,
                                   const QLocale& locale = QLocale());
