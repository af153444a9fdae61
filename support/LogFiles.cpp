// The crash log and the session log of TLog.
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

const QString& TLog::CachedFileLine(const TLoggedEvent& e) const {
  const QLocale now;
  if (!(now == lineLocale_)) {
    lineCache_.clear();
    lineLocale_ = now;
  }
  if (lineCache_.size() < entries_.size()) lineCache_.resize(entries_.size());
  QString& line = lineCache_[static_cast<size_t>(e.Sequence)];
  if (line.isNull()) line = e.FileLine(now);
  return line;
}

int TLog::BuildLines(QStringList& lines, TSeveritySet filter, int maxLines, int order) const {
  QList<TLoggedEvent> sorted = Events();
  SortEvents(sorted, order);
  int inserted = 0;
  for (const TLoggedEvent& e : sorted) {
    if (!InSeveritySet(filter, e.Severity)) continue;
    lines.insert(inserted++, CachedFileLine(e));
  }
  if (maxLines > 0) {
    const qsizetype limit = std::max<qsizetype>(maxLines, Count());
    if (lines.size() > limit) lines.erase(lines.begin() + limit, lines.end());
  }
  return inserted;
}

void TLog::SetCrashLog(bool on) {
  crashLog_ = on;
  if (!on) crashTimer_.stop();
}

// Warnings and worse reach the disk at once, unless the log was written
// moments ago: then they join the gathered entries, written within
// kCrashLogDelayMs. Plain entries are always gathered. A burst of entries of
// any kind costs a rewrite per kCrashLogDelayMs, not one per entry, which
// with the whole log rewritten each time would grow with its square.
void TLog::CrashLogAfter(TSeverity severity) {
  if (!crashLog_ || crashFailed_) return;
  const bool serious = severity == EVT_WARNING || severity == EVT_ERROR || severity == EVT_CRITICAL;
  const bool writtenMomentsAgo = crashWritten_.isValid() && crashWritten_.elapsed() < kCrashLogDelayMs;
  if (severity == EVT_CRITICAL || (serious && !writtenMomentsAgo)) {
    crashTimer_.stop();
    SaveCrashLog();
  } else if (!crashTimer_.isActive()) {
    crashTimer_.start();
  }
}

void TLog::SaveCrashLog() {
  crashTimer_.stop();
  if (!crashLog_ || crashFailed_) return;
  QStringList lines;
  BuildLines(lines, NoDebugSeverities, 0, 0);
  ++crashWrites_;
  crashWritten_.start();
  if (WriteUtf16LeLines(CrashLogFileName(), lines)) return;
  crashFailed_ = true;
  if (!crashFailureReported_) {
    crashFailureReported_ = true;
    Add(EVT_ERROR,
        SafeWideFormat(QStringLiteral("Log file can't be saved on disk. Please select a different location - Current \"%s\""),
                       {CrashLogFileName()}));
  }
}

bool TLog::SaveToFile(const QString& fileName, QString* error) {
  if (fileName.isEmpty() || entries_.empty()) return true;
  const QFileInfo fi(fileName);
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  QString folder = slash > 0 ? fileName.left(slash) : (slash == 0 ? QStringLiteral("/") : BaseFolder());
  QDir().mkpath(folder);
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const QString name = fi.fileName();

  QString target = name;
  if (logFileMode_ == LFM_DECORELOGFILE) {
    const QString stamp = FormatDelphiDateTime(QStringLiteral("dd\"-\"mm\"-\"yy\"_\"hh\"-\"nn\"-\"ss"),
                                               clock_ ? clock_() : NowDateTime());
    target = ChangeFileExt(name, QStringLiteral("_") + stamp + QStringLiteral(".log"));
  }

  QString firstError;
  bool ok = WriteSessionLog(folder, target, &firstError);
  if (!ok) {
    // Second attempt: the current folder, under the plain name.
    const QString here = QDir::currentPath() + QLatin1Char('/');
    const QString hereName = logFileMode_ == LFM_DECORELOGFILE ? name : target;
    QString secondError;
    ok = WriteSessionLog(here, hereName, &secondError);
    if (!ok && error) *error = firstError + QStringLiteral("; ") + secondError;
    TellLogElsewhere(
        ok ? SafeWideFormat(Text(QStringLiteral("The log could not be written where it belongs (%s); it was "
                                                "written to \"%s\" instead.")),
                            {firstError, here + hereName})
           : SafeWideFormat(Text(QStringLiteral("The log could not be written where it belongs (%s), nor to the "
                                                "current folder (%s); the crash log \"%s\" keeps what it could.")),
                            {firstError, secondError, CrashLogFileName()}));
  }
  if (ok && crashLog_) {
    // Only now that the session is safely on disk may the crash log go.
    crashTimer_.stop();
    QFile::remove(CrashLogFileName());
  }
  return ok;
}

void TLog::TellLogElsewhere(const QString& text) {
  // Once per run (a run has one log), however often it is saved.
  if (elsewhereTold_) return;
  elsewhereTold_ = true;
  if (!closed_) Add(EVT_WARNING, text);
  if (closed_ || !warningsOnErrorOutput_) {
    const QByteArray bytes = (SeverityName(EVT_WARNING) + QStringLiteral(": ") + text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
  }
}

bool TLog::WriteSessionLog(const QString& folder, const QString& name, QString* error) {
  const QString path = folder + name;
  QStringList lines;
  if (logFileMode_ == LFM_INCREMENTAL) {
    // An old file that cannot be read is not replaced: its sessions would be lost.
    if (QFileInfo::exists(path) && !ReadTextLines(path, &lines, error)) return false;
    lines.insert(0, QString());
    lines.insert(0, QString());
  }
  BuildLines(lines, logFileFilter_, logFileSize_, 0);
  QString why;
  if (WriteUtf16LeLines(path, lines, &why)) return true;
  if (error) *error = QStringLiteral("%1: %2").arg(path, why);
  return false;
}

bool TLog::Close(QString* error) {
  if (closed_) return true;
  Add(EVT_INFO, SessionBanner(Text(QStringLiteral("Report session closed"))));
  closed_ = true;
  // The crash log holds the whole session before the session log is tried,
  // so a failed session log loses nothing.
  SaveCrashLog();
  bool ok = true;
  if (autosave_) ok = SaveToFile(logFileName_, error);
  if (had_[EVT_INFO]) emit CloseWithInfo();
  if (had_[EVT_WARNING]) emit CloseWithWarning();
  if (had_[EVT_ERROR]) emit CloseWithError();
  if (had_[EVT_CRITICAL]) emit CloseWithCritical();
  return ok;
}
