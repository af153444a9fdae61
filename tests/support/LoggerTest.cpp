/*
 * Tests of TLog built through the LogTest fixture: each test gets its log from NewLog, so the
 * clock starts at a fixed time and moves one second per entry, or stands still while now_ is set.
 * They cover the entry order (newest at index 0 with rising sequence numbers), the session banners
 * and their translation, the helper formats, the view and close signals, the time column, entries
 * posted from another thread, and the command line and system lines. Each test turns autosave off
 * before its log is closed or destroyed.
 */
#include "tests/support/LogFixture.h"

#include <QThread>

namespace {

using Logger = LogTest;

// A fresh log holds one entry, the start banner with sequence 0. Each new entry takes index 0 and
// the next sequence number, so after two more the newest has sequence 2 and the warning sits at
// index 1.
TEST_F(Logger, FirstEntryIsTheStartBannerAndNewestComesFirst) {
  TLog& log = NewLog();
  ASSERT_EQ(log.Count(), 1);
  EXPECT_EQ(log.GetEvent(0).Text, QString::fromUtf16(kSessionStartedBanner));
  EXPECT_EQ(log.GetEvent(0).Sequence, 0);
  log.LogWarning(QStringLiteral("w"));
  log.LogEntry(EVT_FILE, QStringLiteral("f"));
  EXPECT_EQ(log.Count(), 3);
  EXPECT_EQ(log.GetEvent(0).Text, QStringLiteral("f"));
  EXPECT_EQ(log.GetEvent(0).Sequence, 2);
  EXPECT_EQ(log.GetEvent(1).Severity, EVT_WARNING);
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("f"));
  EXPECT_EQ(log.LastLogSeverity(), EVT_FILE);
  EXPECT_EQ(log.GetEvent(3).Text, QString());  // out of range: an empty entry
  EXPECT_EQ(log.GetEvent(-1).Text, QString());
  log.SetAutosave(false);
  // Closing adds the closing banner as the newest entry.
  log.Close();
  EXPECT_EQ(log.GetEvent(0).Text, QString::fromUtf16(kSessionClosedBanner));
}

// The log's own words follow the language in use; the closing banner keeps
// its form of 64 characters, in English the very banner of old.
TEST_F(Logger, TheClosingBannerSpeaksTheLanguageInUse) {
  // SessionBanner centres the words in stars to 64 characters; the two English phrases give
  // exactly the stored banner constants.
  EXPECT_EQ(SessionBanner(QStringLiteral("Report session started")), QString::fromUtf16(kSessionStartedBanner));
  EXPECT_EQ(SessionBanner(QStringLiteral("Report session closed")), QString::fromUtf16(kSessionClosedBanner));
  // With 24 characters of words the banner is 20 stars, a space, the words, a space and 18 stars:
  // 20 + 1 + 24 + 1 + 18 = 64.
  const QString german = SessionBanner(QStringLiteral("Protokollsitzung beendet"));
  EXPECT_EQ(german, QStringLiteral("******************** Protokollsitzung beendet ******************"));
  EXPECT_EQ(german.size(), 64);
  // Words too long for the width still end with a star.
  EXPECT_TRUE(SessionBanner(QString(60, u'x')).endsWith(QStringLiteral("x *")));

  TLog& log = NewLog();
  QStringList asked;
  // The text source is asked for the log's own words; Close asks it once, only for the closing
  // phrase, and puts the returned text into the banner.
  log.SetTextSource([&asked](const QString& text) {
    asked << text;
    return text == u"Report session closed" ? QStringLiteral("Protokollsitzung beendet") : text;
  });
  log.SetAutosave(false);
  log.Close();
  EXPECT_EQ(log.GetEvent(0).Text, german);
  EXPECT_EQ(asked, QStringList{QStringLiteral("Report session closed")});
}

TEST_F(Logger, EntryHelpers) {
  TLog& log = NewLog();
  log.LogCheckState(QStringLiteral("Keep EXIF"), true);
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("[X] Keep EXIF"));
  log.LogCheckState(QStringLiteral("Sepia"), false);
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("[ ] Sepia"));
  // The Fmt helpers fill %s and %d from the list in order; with an empty list the pattern is
  // logged as it stands and the helper's severity still applies.
  log.LogInfoFmt(QStringLiteral("Resizing \"%s\" from %dx%d"), {QStringLiteral("a.jpg"), 640, 480});
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("Resizing \"a.jpg\" from 640x480"));
  log.LogErrorFmt(QStringLiteral("Version %s"), {});
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("Version %s"));
  EXPECT_EQ(log.LastLogSeverity(), EVT_ERROR);

  const int before = log.Count();
  // Debug entries are dropped until SetDebugInfo(true); after that they are logged as info with a
  // "*** DEBUG: " prefix.
  log.LogDebug(QStringLiteral("hidden"));
  EXPECT_EQ(log.Count(), before);
  log.SetDebugInfo(true);
  log.LogDebug(QStringLiteral("Load begin"));
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("*** DEBUG: Load begin"));
  EXPECT_EQ(log.LastLogSeverity(), EVT_INFO);
  log.SetAutosave(false);
}

TEST_F(Logger, SignalsForTheViewAndTheCloseEvents) {
  TLog& log = NewLog();
  QStringList added;
  int filter = 0, info = 0, warning = 0, error = 0, critical = 0;
  QObject::connect(&log, &TLog::LogEntryAdded, [&](TSeverity, const QString& t) { added << t; });
  QObject::connect(&log, &TLog::FilterChanged, [&] { ++filter; });
  QObject::connect(&log, &TLog::CloseWithInfo, [&] { ++info; });
  QObject::connect(&log, &TLog::CloseWithWarning, [&] { ++warning; });
  QObject::connect(&log, &TLog::CloseWithError, [&] { ++error; });
  QObject::connect(&log, &TLog::CloseWithCritical, [&] { ++critical; });

  // The filter only chooses what the view shows: setting it emits FilterChanged once, while an
  // entry outside it is still stored and announced through LogEntryAdded.
  log.SetFilter(SeverityBit(EVT_ERROR));
  EXPECT_EQ(filter, 1);
  log.LogEntry(EVT_FILE, QStringLiteral("not in the filter"));  // still kept and announced
  EXPECT_EQ(added, QStringList{QStringLiteral("not in the filter")});
  EXPECT_EQ(log.Count(), 2);
  log.LogError(QStringLiteral("e"));

  log.SetAutosave(false);
  // Close emits one signal for each severity found among the entries: info for the banners, error
  // for the logged error, none for warning or critical.
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(info, 1);  // the banners are info entries
  EXPECT_EQ(warning, 0);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(critical, 0);  // EVT_FILE sets no flag

  // Closed: nothing more is added and nothing fires again.
  log.LogInfo(QStringLiteral("late"));
  EXPECT_EQ(log.LastLogEntry(), QString::fromUtf16(kSessionClosedBanner));
  log.Close();
  EXPECT_EQ(error, 1);
}

TEST_F(Logger, FormatsTheTimeColumn) {
  TLog& log = NewLog();
  // The default format shows only the time of day; "ddddd hh:nn:ss" adds the date in the short
  // en_GB form the fixture sets. An event whose time is zero formats as an empty string.
  EXPECT_EQ(log.FormatTime(log.GetEvent(0)), QStringLiteral("21:15:38"));
  log.SetDateFormat(QStringLiteral("ddddd hh:nn:ss"));
  EXPECT_EQ(log.FormatTime(log.GetEvent(0)), QStringLiteral("12/12/2026 21:15:38"));
  TLoggedEvent zero;
  EXPECT_EQ(log.FormatTime(zero), QString());
  log.SetAutosave(false);
}

TEST_F(Logger, EntriesFromAWorkerThreadArriveInOrderWithTheirArrivalTime) {
  TLog& log = NewLog();
  constexpr int kPosted = 2000;
  // With now_ set, the clock stands still at 1000 while the worker posts its entries.
  now_ = 1000.0;

  // The worker posts 2000 entries: a warning for each i with i % 500 == 7 (7, 507, 1007, 1507),
  // info for the rest.
  QThread* worker = QThread::create([&log] {
    for (int i = 0; i < kPosted; ++i) log.LogEntry(i % 500 == 7 ? EVT_WARNING : EVT_INFO, QString::number(i));
  });
  worker->start();
  ASSERT_TRUE(worker->wait(30000));
  delete worker;
  // Nothing is added until the owner thread runs its event loop.
  EXPECT_EQ(log.Count(), 1);

  // Moving the clock to 2000 before the events are processed shows that each entry is stamped when
  // the owner thread adds it, not when it was posted.
  now_ = 2000.0;
  ASSERT_TRUE(ProcessEventsUntil([&log] { return log.Count() == 1 + kPosted; }));
  for (int i = 0; i < kPosted; ++i) {
    // Index 0 is the newest, so posted entry i sits at index 1999 - i; its sequence is i + 1
    // because the start banner holds 0.
    const TLoggedEvent e = log.GetEvent(kPosted - 1 - i);  // oldest posted first
    ASSERT_EQ(e.Text, QString::number(i));
    EXPECT_EQ(e.Severity, i % 500 == 7 ? EVT_WARNING : EVT_INFO);
    EXPECT_EQ(e.Time, 2000.0);
    EXPECT_EQ(e.Sequence, i + 1);
  }
  log.SetAutosave(false);
}

TEST_F(Logger, EntriesStillQueuedWhenTheLogGoesAreDropped) {
  // The worker's entries wait in the owner thread's event queue, and the log is destroyed before
  // they are processed.
  NewLog().SetAutosave(false);
  TLog* log = log_.get();
  QThread* worker = QThread::create([log] {
    for (int i = 0; i < 100; ++i) log->LogInfo(QStringLiteral("queued"));
  });
  worker->start();
  ASSERT_TRUE(worker->wait(30000));
  delete worker;
  log_.reset();
  QCoreApplication::processEvents();  // must not touch the destroyed log
  SUCCEED();
}

TEST_F(Logger, CommandLineAndSystemBanner) {
  TLog& log = NewLog();
  // Only two lines follow the banner, ParamStr 0 at index 1 and ParamStr 2 at index 0, so the
  // "-RegKey=1" argument adds no entry here.
  log.LogCommandLine(true, {QStringLiteral("/opt/Resize"), QStringLiteral("-RegKey=1"), QStringLiteral("x y")});
  EXPECT_EQ(log.GetEvent(1).Text, QStringLiteral("ParamStr 0 = \"/opt/Resize\""));
  EXPECT_EQ(log.GetEvent(0).Text, QStringLiteral("ParamStr 2 = \"x y\""));

  // The five lines arrive in the listed order, so OS ends at index 4 and the user default language
  // at index 0; that newest line also holds " - ".
  log.LogSystemInfo();
  const QStringList starts = {"OS : ", "ExeName : \"", "Version ", "System default language : ",
                              "User default language : "};
  for (int i = 0; i < starts.size(); ++i) {
    EXPECT_TRUE(log.GetEvent(4 - i).Text.startsWith(starts[i])) << log.GetEvent(4 - i).Text.toStdString();
  }
  EXPECT_TRUE(log.GetEvent(0).Text.contains(QStringLiteral(" - ")));
  log.SetAutosave(false);
}

}  // namespace
