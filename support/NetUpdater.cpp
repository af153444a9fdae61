/*
 * Runs the update check in the background and keeps the release-time helpers. CheckForUpdate
 * checks the settings, builds the address and copies the settings into a Job. It then starts a
 * thread that runs Execute: wait, read the bookkeeping key, decide whether a check is due, ask the
 * UI thread, GET the control file, record, report. Stop, Wait and the queued CallOnUi lambdas
 * share Sync, which holds a mutex, a condition variable and a stop flag, so one Stop releases
 * every wait. A generation counter lets ThreadEnded drop end notices that belong to an earlier
 * thread.
 */
#include "support/NetUpdater.h"

#include "platform/files.h"
#include "support/SafeFormat.h"
#include "support/VersionInfo.h"
#include "support/VersionNumbers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <cstring>

#include <pthread.h>
#include <sched.h>

Q_LOGGING_CATEGORY(lcUpdate, "pictavo.update")

namespace {

// The check must never take time from the program's own work.
void LowerThisThreadsPriority() {
#ifdef SCHED_IDLE
  // Only compiled where SCHED_IDLE is defined; elsewhere the check thread keeps its default
  // policy.
  sched_param p{};
  p.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);  // refused in some sandboxes: then it runs as it is
#endif
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

// An empty path reads the version record of the running module itself; any other path reads that
// file's record.
QString FileVersionOf(const QString& path) {
  TVersionInfo info;
  if (path.isEmpty()) info.UseOwnModule();
  else info.SetFileName(path);
  return info.FileVersion();
}

}  // namespace

std::optional<QString> UpdateFileAddress(const QString& base, const QString& controlFile) {
  QString address = base.trimmed();
  if (address.isEmpty() || controlFile.isEmpty()) return std::nullopt;
  if (!address.endsWith(QLatin1Char('/'))) address += QLatin1Char('/');
  address += controlFile;
  static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
  const QRegularExpressionMatch m = kScheme.match(address);
  if (!m.hasMatch()) return QStringLiteral("http://") + address;
  const QString scheme = m.captured(1);
  if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
      scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
    return address;
  return std::nullopt;
}

std::optional<TDateTime> DecodeLastCheck(const std::optional<plat::RegValue>& value) {
  // Only exactly 8 bytes of binary data are read; a string or a value of any other length counts
  // as no last check.
  if (!value || value->type != plat::RegType::Binary || value->binary.size() != 8) return std::nullopt;
  // The bytes are read little-endian into an integer, and memcpy then reuses the same 64 bits as a
  // double, whatever the host's byte order.
  const quint64 bits = qFromLittleEndian<quint64>(value->binary.constData());
  double t = 0;
  std::memcpy(&t, &bits, sizeof t);
  // NaN and infinities are refused, so a damaged value falls back to the first-launch rule.
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

// The inverse of DecodeLastCheck: the same bit copy, written little-endian, so a stored value
// reads back to the same double.
QByteArray EncodeLastCheck(TDateTime t) {
  quint64 bits = 0;
  std::memcpy(&bits, &t, sizeof bits);
  QByteArray bytes(8, '\0');
  qToLittleEndian<quint64>(bits, bytes.data());
  return bytes;
}

bool UpdateCheckDue(std::optional<TDateTime> lastCheck, const QString& lastVersion, const QString& currentVersion,
                    TDateTime now, const TNetUpdaterSettings& settings) {
  if (!lastCheck || *lastCheck > now) return settings.CheckOnFirstLaunch;
  // The difference is truncated to whole days. With DaysBetweenCheck 3, a difference of 2.9
  // becomes 2, so time alone does not make a check due.
  const double days = std::trunc(now - *lastCheck);
  if (days >= double(settings.DaysBetweenCheck)) return true;
  return settings.CheckIfVersionChange && lastVersion != currentVersion;
}

// ---------------------------------------------------------------------------

TNetUpdater::TNetUpdater(QObject* parent) : QObject(parent) { SetVersionFileName(QString()); }

// Stop joins the thread before any member is destroyed, because the thread lambda uses this.
TNetUpdater::~TNetUpdater() { Stop(); }

void TNetUpdater::SetVersionFileName(const QString& name) {
  versionFileName_ = name;
  if (name.isEmpty()) {
    currentVersion_ = FileVersionOf(QString());
  } else if (QFileInfo(name).isFile()) {
    currentVersion_ = FileVersionOf(name);
  } else {
    // A name that is not an existing file is joined to the program folder and kept that way even
    // when that file is missing too; the version is then empty.
    versionFileName_ = ProgramFolder() + QLatin1Char('/') + name;
    currentVersion_ = QFileInfo(versionFileName_).isFile() ? FileVersionOf(versionFileName_) : QString();
  }
}

bool TNetUpdater::CheckForUpdate(bool force) {
  // Only one check at a time; Running stays true until ThreadEnded or Stop clears it.
  if (running_) return false;
  const TNetUpdaterSettings& s = settings_;
  if (s.WebBaseForUpdateFiles.trimmed().isEmpty() || s.ControlFile.isEmpty() || s.SaveKey.isEmpty()) return false;
  const std::optional<QString> url = UpdateFileAddress(s.WebBaseForUpdateFiles, s.ControlFile);
  if (!url) {
    qCInfo(lcUpdate, "no update check: \"%s\" is not an http or https address",
           qUtf8Printable(s.WebBaseForUpdateFiles));
    return false;
  }
  // The thread may have finished before its queued ThreadEnded ran. It must be joined here,
  // because assigning to a joinable std::thread calls std::terminate.
  if (thread_.joinable()) thread_.join();  // ended, its end not yet taken

  Job job;
  // The thread reads only this copy, never settings_ or currentVersion_, so the UI thread may
  // change those while it runs.
  job.settings = s;
  job.url = *url;
  job.currentVersion = currentVersion_;
  job.force = force;
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    // Clears a stop left by an earlier Stop; otherwise the new check would end in its first Wait.
    sync_->stop = false;
  }
  http_.Reset();
  running_ = true;
  // Each thread carries its own number, so its end notice can be told apart from those of later
  // checks.
  const std::uint64_t generation = ++generation_;
  thread_ = std::thread([this, job = std::move(job), generation] {
    LowerThisThreadsPriority();
    Execute(job);
    // Queued to this object: dropped with it when it is gone.
    QMetaObject::invokeMethod(this, [this, generation] { ThreadEnded(generation); }, Qt::QueuedConnection);
  });
  return true;
}

// The stop flag is set under the mutex before the notify, so Wait and CallOnUi cannot miss it.
// Abort ends a blocked GET, and only then is the thread joined.
void TNetUpdater::Stop() {
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->stop = true;
  }
  sync_->wake.notify_all();
  http_.Abort();
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void TNetUpdater::ThreadEnded(std::uint64_t generation) {
  // Example: check 1 is stopped and check 2 starts (generation 2). Check 1's queued notice arrives
  // with 1 and is dropped, as is any notice arriving after Stop cleared running_.
  if (generation != generation_ || !running_) return;  // stopped meanwhile, or an older check
  if (thread_.joinable()) thread_.join();
  running_ = false;
  emit CheckEnded();
}

bool TNetUpdater::Wait(int ms) {
  Sync& sync = *sync_;
  std::unique_lock<std::mutex> lock(sync.mutex);
  // Negative delays count as 0. The wait ends early only through the stop flag, not on spurious
  // wake-ups.
  sync.wake.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [&sync] { return sync.stop; });
  return !sync.stop;
}

std::optional<bool> TNetUpdater::CallOnUi(std::function<bool()> fn) {
  struct Call {
    bool done = false;
    bool result = false;
  };
  // Shared, so the result slot stays valid for the queued lambda even after this function has
  // returned through a stop.
  auto call = std::make_shared<Call>();
  // The call keeps the wake-up state alive by itself: a handler that runs a
  // nested event loop may outlive the updater's own members.
  QMetaObject::invokeMethod(
      this,
      [sync = sync_, call, fn = std::move(fn)] {
        {
          std::lock_guard<std::mutex> lock(sync->mutex);
          // After a stop fn never runs and done stays false; the waiting side is already released
          // by stop.
          if (sync->stop) return;
        }
        bool result = false;
        // An exception counts as false, yet done is still set below, so the check thread is not
        // left waiting.
        try {
          result = fn();
        } catch (const std::exception& e) {
          qCWarning(lcUpdate, "update check handler failed: %s", e.what());
        } catch (...) {
          qCWarning(lcUpdate, "update check handler failed");
        }
        {
          std::lock_guard<std::mutex> lock(sync->mutex);
          call->result = result;
          call->done = true;
        }
        sync->wake.notify_all();
      },
      Qt::QueuedConnection);
  Sync& sync = *sync_;
  std::unique_lock<std::mutex> lock(sync.mutex);
  // No time-out: only the UI thread's answer or a Stop ends this wait.
  sync.wake.wait(lock, [&] { return call->done || sync.stop; });
  if (!call->done) return std::nullopt;
  return call->result;
}

void TNetUpdater::Fail(const QString& reason, int code) {
  qCInfo(lcUpdate, "update check failed: %d : %s", code, qUtf8Printable(reason));
  // The true returned is only there to fit the bool signature; Fail ignores the result.
  CallOnUi([this, reason, code] {
    if (OnUpdateCheckFailure) OnUpdateCheckFailure(reason, code);
    else DefaultFailure(reason, code);
    return true;
  });
}

void TNetUpdater::Execute(const Job& job) {
  const TNetUpdaterSettings& s = job.settings;
  // The start delay can be cut short by Stop, and then nothing else is done.
  if (!Wait(s.StartDelayMs)) return;

  const std::optional<plat::RegKey> key = plat::RegKey::Create(plat::RegRoot::CurrentUser, s.SaveKey);
  if (!key) {
    qCInfo(lcUpdate, "no update check: the key \"%s\" cannot be opened: %s", qUtf8Printable(s.SaveKey),
           qUtf8Printable(plat::LastErrorText()));
    return;
  }
  const QString lastCheckName = QString::fromUtf16(kNetUpdateLastCheck);
  const QString lastVersionName = QString::fromUtf16(kNetUpdateLastVersion);
  // A missing or malformed last-check value becomes nothing, which UpdateCheckDue treats as never
  // checked.
  const bool due = UpdateCheckDue(DecodeLastCheck(key->ReadValue(lastCheckName)), key->ReadString(lastVersionName),
                                  job.currentVersion, NowDateTime(), s);
  // Force skips only the due decision; the UI is still asked below.
  if (!due && !job.force) return;

  const std::optional<bool> canUpdate = CallOnUi([this] {
    bool can = true;
    if (OnUpdateCheckRequest) OnUpdateCheckRequest(can);
    else DefaultRequest(can);
    return can;
  });
  // A stop (nothing) and a No both end the check without any network traffic.
  if (!canUpdate || !*canUpdate) return;

  THttpRequest request;
  request.url = job.url;
  request.userAgent = job.currentVersion.isEmpty() ? QStringLiteral("Pictavo")
                                                   : QStringLiteral("Pictavo/") + job.currentVersion;
  request.http10 = true;
  request.connectTimeoutMs = s.ConnectTimeoutMs;
  request.totalTimeoutMs = s.TotalTimeoutMs;
  request.maxBodyBytes = s.MaxAnswerBytes;
  const THttpResult answer = http_.Get(request);
  // An aborted GET comes from Stop, so no failure event is raised.
  if (answer.kind == THttpResult::Aborted) return;
  if (answer.kind == THttpResult::Failed) {
    Fail(answer.error, 0);
    return;
  }
  if (answer.status != 200) {
    // Example: a 404 answer reports its status line, or "404" when the line is empty, with code
    // 404; transport failures above use code 0.
    Fail(answer.statusLine.isEmpty() ? QString::number(answer.status) : answer.statusLine, int(answer.status));
    return;
  }
  const QString remote = ControlFileVersion(answer.body);
  // An answer that names no version is a failure with the fixed text and code 100, and the
  // bookkeeping is left untouched.
  if (remote.isEmpty()) {
    Fail(QString::fromUtf16(kIrrelevantData), kIrrelevantDataCode);
    return;
  }
  // Both bookkeeping values are written together, only after a version was read; if that fails, no
  // report is made.
  if (!plat::Registry::WriteValues(plat::RegRoot::CurrentUser, s.SaveKey,
                                   {{lastCheckName, plat::RegValue::FromBinary(EncodeLastCheck(NowDateTime()))},
                                    {lastVersionName, plat::RegValue::FromString(job.currentVersion)}})) {
    Fail(QStringLiteral("The time of the check cannot be recorded: ") + plat::LastErrorText(), 0);
    return;
  }
  // Only a strictly newer remote version counts; an equal or older one reports false.
  const bool avail = CompareVersions(remote, job.currentVersion) > 0;
  CallOnUi([this, remote, avail] {
    // Assigned inside the UI-thread call, so the UI thread never reads these fields while the
    // check thread writes them.
    remoteVersion_ = remote;
    updateAvail_ = avail;
    if (OnUpdateCheckReport) OnUpdateCheckReport(avail);
    else DefaultReport(avail);
    return true;
  });
}

void TNetUpdater::DefaultRequest(bool& canUpdate) {
  // Without a handler there is nobody to ask, and nothing goes out to the
  // network without an answer.
  canUpdate = false;
}

void TNetUpdater::DefaultReport(bool updateAvail) {
  // Only a newer version is logged; "no update" stays silent.
  if (updateAvail)
    qCInfo(lcUpdate, "a newer version (%s) is available", qUtf8Printable(remoteVersion_));
}

void TNetUpdater::DefaultFailure(const QString&, int) {
  // Already logged where it happened.
}

TControlFileWrite TNetUpdater::WriteControlFile(const QString& folder) const {
  // An empty folder means the program's folder; the file name comes from the current settings_.
  const QString base = folder.isEmpty() ? ProgramFolder() : folder;
  return ::WriteControlFile(base + QLatin1Char('/') + settings_.ControlFile, currentVersion_, NowDateTime());
}

QString TNetUpdater::NotModifiedMessage(const QString& fileVersion) const {
  // The current version fills the first %s and the file's version the second.
  return SafeWideFormat(QString::fromUtf16(kNotModifiedText), {currentVersion_, fileVersion});
}
