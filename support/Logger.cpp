/*
 * Builds the log: the constructor derives the file names and arms the crash-log timer, then logs
 * the opening banner. Entries from any thread are routed to the owner thread, where Add stamps
 * them, stores them oldest first and signals views. Add also records which of the four main
 * severities occurred and schedules the crash-log write. The model accessors reverse the storage
 * to present entries newest first. The session-fact helpers log system details and command-line
 * arguments as info entries.
 */
#include "support/Logger.h"

#include "platform/folders.h"
#include "platform/names.h"
#include "platform/ui_call.h"
#include "support/Languages.h"
#include "support/VersionInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace {

// Falls back to a fixed name when the program path yields no file name, so the derived log names
// always have a stem.
QString ProgramFileName() {
  QString name = QFileInfo(plat::ProgramFile()).fileName();
  return name.isEmpty() ? QStringLiteral("Resize") : name;
}

}  // namespace

// The timer is configured before the banner is added, because Add may start crashTimer_ and needs
// its interval and single-shot mode already set.
TLog::TLog(QObject* owner, std::function<TDateTime()> clock) : QObject(owner), clock_(std::move(clock)) {
  // Registering TSeverity lets it travel through queued signal connections.
  qRegisterMetaType<TSeverity>("TSeverity");
  const QString base = BaseFolder();
  const QString program = ProgramFileName();
  // Example: a program file "app.exe" gives crashBase_ "<base>/app_crash", and CrashLogFileName
  // appends ".log".
  crashBase_ = base + QLatin1Char('/') + ChangeFileExt(program, QStringLiteral("_crash"));
  logFileName_ = base + QLatin1Char('/') + ChangeFileExt(program, QStringLiteral(".log"));
  QDir().mkpath(base);

  // Single-shot: CrashLogAfter starts the timer only while it is idle, so a burst of plain entries
  // arms it once and its timeout does one rewrite.
  crashTimer_.setSingleShot(true);
  crashTimer_.setInterval(kCrashLogDelayMs);
  connect(&crashTimer_, &QTimer::timeout, this, [this] { SaveCrashLog(); });

  Add(EVT_INFO, QString::fromUtf16(kSessionStartedBanner));
}

TLog::~TLog() {
  // Close returns at once when the log is already closed, so an explicit Close before destruction
  // makes this call do nothing.
  try {
    Close();
  } catch (...) {
    // Shutting down: whatever failed, the crash log on disk tells the rest.
  }
}

QString TLog::ChangeFileExt(const QString& fileName, const QString& ext) {
  // With dot > 0, a name whose only dot comes first, like ".cfg", stays whole (giving ".cfg.log");
  // "a.b.c" with ".log" gives "a.b.log".
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return (dot > 0 ? fileName.left(dot) : fileName) + ext;
}

QString TLog::BaseFolder() const { return plat::QelDataFolder(); }

QString TLog::DefaultSessionLogFileName() { return plat::QelDataFolder() + QStringLiteral("/Pictavo.log"); }

// ---- adding entries ---------------------------------------------------------

void TLog::LogInfo(const QString& text) { LogEntry(EVT_INFO, text); }
void TLog::LogWarning(const QString& text) { LogEntry(EVT_WARNING, text); }
void TLog::LogError(const QString& text) { LogEntry(EVT_ERROR, text); }

void TLog::LogInfoFmt(const QString& format, const QVariantList& args) { LogInfo(SafeWideFormat(format, args)); }
void TLog::LogErrorFmt(const QString& format, const QVariantList& args) { LogError(SafeWideFormat(format, args)); }

void TLog::LogCheckState(const QString& text, bool state) {
  LogInfo((state ? QStringLiteral("[X] ") : QStringLiteral("[ ] ")) + text);
}

void TLog::LogDebug(const QString& text) {
  if (DebugInfo()) LogInfo(QString::fromUtf16(kDebugPrefix) + text);
}

void TLog::LogEntry(TSeverity severity, const QString& text) {
  if (QThread::currentThread() != thread()) {
    // The copy travels with the queued call; the entry gets its time when the
    // owner thread adds it.
    plat::Post(this, [this, severity, copy = QString(text.constData(), text.size())] { Add(severity, copy); });
    return;
  }
  Add(severity, text);
}

void TLog::Add(TSeverity severity, const QString& rawText) {
  // Once closed, every entry is dropped, including queued ones that arrive late.
  if (closed_) return;
  // A file name that was no valid UTF-8 is shown with a replacement mark:
  // the escapes that carry its bytes are no text (platform/names.h).
  const QString text = plat::DisplayName(rawText);
  TLoggedEvent e;
  e.Text = text;
  e.Time = clock_ ? clock_() : NowDateTime();
  e.Severity = severity;
  // Sequence is the vector size before the push, so it equals the entry's index; CachedFileLine
  // relies on that.
  e.Sequence = static_cast<std::int32_t>(entries_.size());
  lastEntry_ = text;
  lastSeverity_ = severity;
  entries_.push_back(std::move(e));

  emit LogEntryAdded(severity, text);
  // had_ tracks only EVT_INFO to EVT_CRITICAL; the higher severities raise no close signal.
  if (severity <= EVT_CRITICAL) had_[severity] = true;
  // If the write inside SaveCrashLog fails, it adds its own error entry through Add. crashFailed_
  // is already set by then, so that nested call writes nothing.
  CrashLogAfter(severity);
}

// ---- the model --------------------------------------------------------------

TLoggedEvent TLog::GetEvent(int index) const {
  if (index < 0 || index >= Count()) return TLoggedEvent();
  // Storage is oldest first, so index 0 maps to the last element: with 5 entries, index 1 gives
  // entries_[3].
  return entries_[entries_.size() - 1 - static_cast<size_t>(index)];
}

QList<TLoggedEvent> TLog::Events() const {
  QList<TLoggedEvent> out;
  out.reserve(Count());
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) out.append(*it);
  return out;
}

QString TLog::FormatTime(const TLoggedEvent& e) const {
  // A time of zero is what a default TLoggedEvent carries, such as the one GetEvent returns for an
  // index out of range.
  return e.Time == 0 ? QString() : FormatDelphiDateTime(dateFormat_, e.Time);
}

void TLog::SetDateFormat(const QString& f) {
  dateFormat_ = f;
  emit DateFormatChanged();
}

void TLog::SetFilter(TSeveritySet f) {
  filter_ = f;
  emit FilterChanged();
}

// ---- session facts ----------------------------------------------------------

QString TLog::SystemText() {
  return QStringLiteral("%1 (%2 %3, %4)")
      .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
           QSysInfo::currentCpuArchitecture());
}

void TLog::LogSystemInfo() {
  LogInfo(QStringLiteral("OS : ") + SystemText());
  LogInfoFmt(QStringLiteral("ExeName : \"%s\""), {plat::ProgramFile()});
  TVersionInfo v;
  v.UseOwnModule();
  LogInfoFmt(QStringLiteral("Version %s"), {v.FileVersion()});
  TLAnguage lang;
  LogInfoFmt(QStringLiteral("System default language : %s"), {lang.SystemDefaultLanguage()});
  LogInfoFmt(QStringLiteral("User default language : %s"), {lang.UserDefaultLanguage()});
}

void TLog::LogCommandLine(bool skipKeys, const QStringList& args) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    // Skipped arguments still advance i, so each logged ParamStr index matches the argument's
    // position in args.
    if (skipKeys && args.at(i).contains(QLatin1String("key"), Qt::CaseInsensitive)) continue;
    LogInfoFmt(QStringLiteral("ParamStr %d = \"%s\""), {static_cast<int>(i), args.at(i)});
  }
}
