#pragma once
// TLog: the event log of the program.
//
// It keeps every entry of the session in memory (index 0 is the newest),
// keeps a crash log on disk current while the program runs, and writes the
// session log when it closes. The program has one, owned by the progress
// window and alive for the whole run.
//
// Threads. The log lives on the thread that created it (the UI thread); only
// that thread touches the entries, the model signals and the files. Any
// thread may log: from another thread the text is copied and handed over
// with a queued call, and the entry is added (and gets its time) when the
// owner thread's event loop takes it; entries posted by one thread arrive in
// the order they were posted. A thread that logs never waits. The owner
// must outlive every thread that logs (the UI joins the worker first);
// entries still queued when the log is destroyed are dropped.
//
// Files (in plat::QelDataFolder(), created by the constructor):
//  - crash log "<program>_crash.log" ("Resize_crash.log"): every entry but
//    EVT_DEBUG, newest first; rewritten at once after a critical entry, and
//    after a warning or error unless it was rewritten less than
//    kCrashLogDelayMs before; otherwise at most every kCrashLogDelayMs (one
//    single-shot timer gathers the entries in between), and at Close. A
//    batch where every file fails thus costs a few rewrites a second, not
//    one rewrite of the whole log per entry. It is
//    removed when a session log has been written successfully, so a crash
//    log found later belongs to a session that did not end normally.
//  - session log LogFileName (the constructor sets "<program>.log"; the
//    progress window sets DefaultSessionLogFileName(), "Pictavo.log"),
//    written by Close and by SaveToFile in one of three modes.
// Both are UTF-16LE with the byte-order mark, lines joined by CR LF with no
// break after the last, one TLoggedEvent::FileLine per entry; both are
// written to a temporary file in the same folder and renamed into place.
//
// The view binding (list or tree) is not part of the log: a view reads the
// model below (Count, GetEvent, Filter, FormatTime) and follows the signals.
#include "support/LogEvent.h"
#include "support/SafeFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <vector>

class TLog : public QObject {
  Q_OBJECT
 public:
  // Most time a plain entry waits for the crash log to be rewritten.
  static constexpr int kCrashLogDelayMs = 250;
  // The start of every debug trace line.
  static constexpr char16_t kDebugPrefix[] = u"*** DEBUG: ";

  // Computes the file names, creates their folder and adds the
  // "Report session started" banner. `clock` stamps the entries (tests);
  // empty means the real local time.
  explicit TLog(QObject* owner = nullptr, std::function<TDateTime()> clock = {});
  // Close(), if not done yet. Never throws.
  ~TLog() override;

  // ---- any thread ---------------------------------------------------------
  void LogInfo(const QString& text);
  void LogWarning(const QString& text);
  void LogError(const QString& text);
  void LogEntry(TSeverity severity, const QString& text);
  // SafeWideFormat on the calling thread, then LogInfo / LogError.
  void LogInfoFmt(const QString& format, const QVariantList& args);
  void LogErrorFmt(const QString& format, const QVariantList& args);
  // An EVT_INFO entry "[X] text" when state is true, "[ ] text" otherwise.
  void LogCheckState(const QString& text, bool state);
  // A trace line: an EVT_INFO entry "*** DEBUG: " + text, written only while
  // DebugInfo is on (the registry value "DebugInfo", which the caller reads
  // and sets here). Not translated.
  void LogDebug(const QString& text);
  bool DebugInfo() const { return debugInfo_.load(std::memory_order_relaxed); }
  void SetDebugInfo(bool on) { debugInfo_.store(on, std::memory_order_relaxed); }

  // ---- owner thread: the model a view binds to ----------------------------
  int Count() const { return static_cast<int>(entries_.size()); }
  // 0 is the newest entry; an index outside 0..Count()-1 gives an empty
  // entry.
  TLoggedEvent GetEvent(int index) const;
  // All entries, newest first.
  QList<TLoggedEvent> Events() const;
  // The entry's time in DateFormat; empty for the time 0.
  QString FormatTime(const TLoggedEvent& e) const;
  QString LastLogEntry() const { return lastEntry_; }
  TSeverity LastLogSeverity() const { return lastSeverity_; }

  // Delphi date-time format of the views' time column (default "hh:nn:ss";
  // the progress window uses "ddddd hh:nn:ss").
  QString DateFormat() const { return dateFormat_; }
  void SetDateFormat(const QString& f);
  // Severities a view shows (default AllSeverities). The entries and the
  // files are not affected.
  TSeveritySet Filter() const { return filter_; }
  void SetFilter(TSeveritySet f);
  // Most rows a list view keeps; 0 = no limit.
  int LogSize() const { return logSize_; }
  void SetLogSize(int n) { logSize_ = n; }

  // ---- owner thread: session facts ----------------------------------------
  // "OS : ...", "ExeName : \"...\"", "Version ...", "System default language
  // : ...", "User default language : ..." entries.
  void LogSystemInfo();
  // One entry "ParamStr %d = \"%s\"" per argument (index 0 is the program).
  // With skipKeys, arguments containing "key" in any case are left out (their
  // index still counts).
  void LogCommandLine(bool skipKeys, const QStringList& args = QCoreApplication::arguments());

  // ---- owner thread: files --------------------------------------------------
  bool CrashLog() const { return crashLog_; }  // default true
  // Off: no crash log is written and none is removed.
  void SetCrashLog(bool on);
  QString LogFileName() const { return logFileName_; }
  void SetLogFileName(const QString& path) { logFileName_ = path; }
  TLogFileMode LogFileMode() const { return logFileMode_; }
  void SetLogFileMode(TLogFileMode m) { logFileMode_ = m; }
  // Line limit of the session log; 0 = none. The current session is never cut.
  int LogFileSize() const { return logFileSize_; }
  void SetLogFileSize(int n) { logFileSize_ = n; }
  TSeveritySet LogFileFilter() const { return logFileFilter_; }  // default AllSeverities
  void SetLogFileFilter(TSeveritySet f) { logFileFilter_ = f; }
  // Write the session log at Close (default true).
  bool Autosave() const { return autosave_; }
  void SetAutosave(bool on) { autosave_ = on; }

  // Puts the file lines of the entries in `filter`, sorted by `order` (0..4),
  // as one block at the top of `lines`. With maxLines > 0, older lines that
  // `lines` held are cut from the end down to max(maxLines, Count()).
  // Returns the number of lines inserted.
  int BuildLines(QStringList& lines, TSeveritySet filter, int maxLines, int order) const;
  // Rewrites the crash log now. A failure stops all further crash-log writes
  // of the session and adds one EVT_ERROR entry "Log file can't be saved on
  // disk. Please select a different location - Current \"<path>\"".
  void SaveCrashLog();
  QString CrashLogFileName() const { return crashBase_ + QStringLiteral(".log"); }
  // Number of crash-log rewrites so far.
  int CrashLogWrites() const { return crashWrites_; }

  // Writes the session log by LogFileMode (nothing when `fileName` is empty
  // or the log is empty; a name without a folder goes to the data folder).
  // On failure a second attempt writes the same lines to the current folder.
  // Only once a write succeeded is the crash log removed. Returns false with
  // a reason when both attempts failed; the crash log then stays.
  //
  // A log that is not where it belongs is looked for in vain: the first time
  // in the log's life that the first attempt fails, the user is told where the
  // log should be, why it is not, and where it went (or that it went
  // nowhere but the crash log): on the error output, and while the log is
  // open as a warning entry too (the windows show it). With
  // SetWarningsOnErrorOutput(true) the entry alone reaches the error output.
  bool SaveToFile(const QString& fileName, QString* error = nullptr);
  // Someone copies every warning entry to the error output already.
  void SetWarningsOnErrorOutput(bool on) { warningsOnErrorOutput_ = on; }

  // The wording of the log's own texts in the language in use: the closing
  // banner's words ("Report session closed") and the notes on where the log
  // went, each asked by its English wording (a format for SafeWideFormat).
  // Empty (the default): English. Owner thread only.
  void SetTextSource(std::function<QString(const QString&)> source) { textSource_ = std::move(source); }

  // Ends the session: adds "Report session closed", brings the crash log up
  // to date, writes the session log when Autosave is on, then emits the
  // close signals whose severities occurred (info, warning, error, critical,
  // in that order). Later calls, and entries logged afterwards, do nothing.
  // Returns false when the session log could not be written (the crash log
  // then holds the whole session).
  bool Close(QString* error = nullptr);
  bool Closed() const { return closed_; }

  // plat::QelDataFolder() + "/Pictavo.log".
  static QString DefaultSessionLogFileName();
  // The text after "OS : ": distribution, kernel and processor.
  static QString SystemText();

 signals:
  // After every entry added, with its severity and text.
  void LogEntryAdded(TSeverity severity, const QString& text);
  // A view repaints its time column.
  void DateFormatChanged();
  // A view refills itself from the entries in Filter.
  void FilterChanged();
  // At Close, for each severity that was logged.
  void CloseWithInfo();
  void CloseWithWarning();
  void CloseWithError();
  void CloseWithCritical();

 private:
  void Add(TSeverity severity, const QString& text);
  void CrashLogAfter(TSeverity severity);
  QString BaseFolder() const;
  bool WriteSessionLog(const QString& folder, const QString& name, QString* error);
  void TellLogElsewhere(const QString& text);
  QString Text(const QString& english) const { return textSource_ ? textSource_(english) : english; }
  // The name with its extension (from the last dot) replaced by `ext`.
  static QString ChangeFileExt(const QString& fileName, const QString& ext);

  // The file line of the entry with this Sequence (its index in entries_),
  // formed once per locale: the crash log is rewritten often.
  const QString& CachedFileLine(const TLoggedEvent& e) const;

  std::vector<TLoggedEvent> entries_;  // oldest first; index == Sequence
  mutable std::vector<QString> lineCache_;
  mutable QLocale lineLocale_;
  QString dateFormat_ = QStringLiteral("hh:nn:ss");
  int logSize_ = 0;
  TSeveritySet filter_ = AllSeverities;
  bool had_[4] = {false, false, false, false};
  int logFileSize_ = 0;
  TLogFileMode logFileMode_ = LFM_NORMAL;
  TSeveritySet logFileFilter_ = AllSeverities;
  bool autosave_ = true;
  bool crashLog_ = true;
  bool crashFailed_ = false;
  bool crashFailureReported_ = false;
  bool closed_ = false;
  bool warningsOnErrorOutput_ = false;
  bool elsewhereTold_ = false;
  int crashWrites_ = 0;
  QString lastEntry_;
  TSeverity lastSeverity_ = EVT_INFO;
  QString crashBase_;
  QString logFileName_;
  QTimer crashTimer_;
  QElapsedTimer crashWritten_;  // since the last rewrite; invalid before the first
  std::atomic<bool> debugInfo_{false};
  std::function<TDateTime()> clock_;
  std::function<QString(const QString&)> textSource_;
};
