#pragma once
// TNetUpdater: finds out in the background whether a newer version of the
// program has been published, and writes the control file at release time.
//
// A check (CheckForUpdate) runs once on a thread of its own, at idle
// priority:
//   1. waits StartDelayMs (1.5 s), so it never competes with the start-up;
//   2. opens (creates) the bookkeeping key SaveKey under the current user;
//   3. decides whether a check is due (UpdateCheckDue) unless forced;
//   4. asks OnUpdateCheckRequest on the UI thread; No ends the check;
//   5. fetches the control file (UpdateFileAddress) with one HTTP/1.0 GET,
//      with connect and total time-outs and a limit on the answer's length;
//   6. on a version: records the time and the current version in the key
//      and reports OnUpdateCheckReport (newer or not) on the UI thread;
//      on anything else: OnUpdateCheckFailure on the UI thread.
// Every event runs on the thread the updater lives on (the UI thread); the
// check thread waits for it, but never for good: Stop (and the destructor)
// ends a check at once, wherever it is (waiting, asking, connecting or
// reading), and an event that has not run by then never runs. A failure is
// also written to the Qt log category "pictavo.update", so failures stay
// quiet for the user and can still be followed.
//
// The bookkeeping changes only after a control file named a version: a
// declined question, a failure or an unreadable answer leave it as it was.
//
// Settings are read when a check starts; changing them later affects the
// next check only. All members are for the UI thread unless noted.
#include "platform/registry.h"
#include "support/DateTime.h"
#include "support/HttpGet.h"
#include "support/UpdateControlFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Values under SaveKey.
inline constexpr char16_t kNetUpdateLastCheck[] = u"NetUpdate_LastCheck";      // 8 bytes: a little-endian double date-time
inline constexpr char16_t kNetUpdateLastVersion[] = u"NetUpdate_LastVersion";  // the current version at that check

struct TNetUpdaterSettings {
  int DaysBetweenCheck = 3;
  QString ControlFile = QStringLiteral("appname.htm");         // on the server and beside the program
  QString SaveKey = QStringLiteral("Software\\QEL\\appname\\");  // bookkeeping key under the current user
  QString WebBaseForUpdateFiles;                               // the server's update folder; empty: no check
  QString DownloadPage;                                        // the page that offers the new version
  bool CheckOnFirstLaunch = true;
  bool CheckIfVersionChange = true;
  int StartDelayMs = 1500;
  int ConnectTimeoutMs = 5000;
  int TotalTimeoutMs = 10000;
  qint64 MaxAnswerBytes = 64 * 1024;
};

// The control file's address: the base, "/" unless it ends with one, and the
// file name. A base without a scheme ("host/path", "host:port/path") gets
// "http://" in front; an http or https scheme (in any case) is kept; any
// other scheme is refused (nothing). Blanks around the base are dropped.
std::optional<QString> UpdateFileAddress(const QString& base, const QString& controlFile);

// The stored last-check time, or nothing when the value is missing, not 8
// bytes of binary data, or not a finite number.
std::optional<TDateTime> DecodeLastCheck(const std::optional<plat::RegValue>& value);
QByteArray EncodeLastCheck(TDateTime t);

// Whether a check is due at `now`. No usable last check, or one that lies in
// the future (the clock was set back, or the value is damaged), counts as
// never checked: due when CheckOnFirstLaunch. Otherwise due when at least
// DaysBetweenCheck whole days have passed, or, with CheckIfVersionChange,
// when the stored version differs from the current one (case-sensitive).
bool UpdateCheckDue(std::optional<TDateTime> lastCheck, const QString& lastVersion, const QString& currentVersion,
                    TDateTime now, const TNetUpdaterSettings& settings);

class TNetUpdater : public QObject {
  Q_OBJECT
 public:
  // Texts of the updater itself (not translated).
  static constexpr char16_t kIrrelevantData[] = u"Tx error: Irrelevant update data";
  static constexpr int kIrrelevantDataCode = 100;
  static constexpr char16_t kNotModifiedText[] =
      u"Current version (%s) is lower or equal to the latest version stored in the update file (%s) - Update "
      u"file not modified";

  // The current version is the running program's file version.
  explicit TNetUpdater(QObject* parent = nullptr);
  // Stop().
  ~TNetUpdater() override;

  TNetUpdaterSettings& Settings() { return settings_; }
  const TNetUpdaterSettings& Settings() const { return settings_; }

  // The file whose version is the current version: empty is the running
  // program; a name that is no existing file is looked for in the program's
  // folder (no version when it is not there either).
  void SetVersionFileName(const QString& name);
  const QString& VersionFileName() const { return versionFileName_; }
  const QString& CurrentVersion() const { return currentVersion_; }
  // Sets the current version directly (a program without a version record).
  void SetCurrentVersion(const QString& version) { currentVersion_ = version; }

  // Events, on the UI thread. The request starts with canUpdate true; the
  // handler's value is the answer. Without a handler the defaults below run.
  std::function<void(bool& canUpdate)> OnUpdateCheckRequest;
  std::function<void(bool updateAvail)> OnUpdateCheckReport;
  std::function<void(const QString& reason, int code)> OnUpdateCheckFailure;

  // Starts one check; false when none started: a check is still running,
  // WebBaseForUpdateFiles, ControlFile or SaveKey is empty, or the address
  // has a scheme other than http or https (logged).
  bool CheckForUpdate(bool force);
  // A check thread exists (until CheckEnded).
  bool Running() const { return running_; }
  // Ends a running check at once and waits for its thread; no event of it
  // runs afterwards. Does nothing when none runs.
  void Stop();

  // The result of the last check that read a version.
  bool UpdateAvail() const { return updateAvail_; }
  const QString& RemoteVersion() const { return remoteVersion_; }

  // The option "co": the release line of the current version on top of
  // ControlFile in `folder` (empty: the program's folder), unless the file
  // names this version or a newer one already.
  TControlFileWrite WriteControlFile(const QString& folder = {}) const;
  // The message for a control file that was not modified.
  QString NotModifiedMessage(const QString& fileVersion) const;

 signals:
  // The check thread has ended (also after a declined question or a check
  // that was not due); another check may start now. Not emitted by Stop.
  void CheckEnded();

 protected:
  // The defaults for events without a handler. Nobody can be asked from
  // here, so the default request answers No; the default report and failure
  // only log.
  virtual void DefaultRequest(bool& canUpdate);
  virtual void DefaultReport(bool updateAvail);
  virtual void DefaultFailure(const QString& reason, int code);

 private:
  struct Job {
    TNetUpdaterSettings settings;
    QString url;
    QString currentVersion;
    bool force = false;
  };
  // The check thread's whole work.
  void Execute(const Job& job);
  // Sleeps on the check thread; false when stopped meanwhile.
  bool Wait(int ms);
  // Runs fn on the UI thread and waits for its result; nothing when the
  // check was stopped before fn ran (fn then never runs). fn must not refer
  // to the check thread's stack.
  std::optional<bool> CallOnUi(std::function<bool()> fn);
  // Logs the failure and hands it to the UI thread.
  void Fail(const QString& reason, int code);
  void ThreadEnded(std::uint64_t generation);

  TNetUpdaterSettings settings_;
  QString versionFileName_;
  QString currentVersion_;
  bool updateAvail_ = false;
  QString remoteVersion_;
  bool running_ = false;
  std::uint64_t generation_ = 0;

  // Shared with the calls queued to the UI thread.
  struct Sync {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
  };
  std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
  std::thread thread_;
  THttpGet http_;
};
