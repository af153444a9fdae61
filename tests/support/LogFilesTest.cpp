/*
 * Drives TLog through the fixture's log, data folder and working folder. The tests cover file
 * names, the session log's bytes, the crash log kept beside a running session and the batching of
 * its rewrites, falling back to the current folder, incremental and size-limited saving, and
 * whole-file replacement through WriteUtf16LeLines. Each entry's time is one second after the one
 * before, starting with the session-start banner at 21:15:38, which is what Line builds.
 */
#include "tests/support/LogFixture.h"

#include "platform/folders.h"
#include "support/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/resource.h>

namespace {

using LogFiles = LogTest;

// Line(2, ...) gives 21:15:40, the third entry of a session.
QString Line(int second, const char* severity, const QString& text) {
  return QStringLiteral("12/12/2026 21:15:%1\t%2\t%3").arg(38 + second).arg(QString::fromUtf8(severity), text);
}

TEST_F(LogFiles, NamesFollowTheProgramFile) {
  TLog& log = NewLog();
  const QString program = QFileInfo(plat::ProgramFile()).fileName();  // no extension on Linux
  EXPECT_EQ(log.CrashLogFileName(), Data() + "/" + program + "_crash.log");
  EXPECT_EQ(log.LogFileName(), Data() + "/" + program + ".log");
  // The session log's default name is fixed and does not follow the program file.
  EXPECT_EQ(TLog::DefaultSessionLogFileName(), Data() + "/Pictavo.log");
  EXPECT_TRUE(QFileInfo(Data()).isDir());
  log.SetAutosave(false);
}

TEST_F(LogFiles, SessionLogBytesAreUtf16WithBomAndCrLfNewestFirst) {
  TLog& log = NewLog();
  log.LogInfo(QStringLiteral("one"));
  log.LogWarning(QString::fromUtf8("zwei \xC3\xA4"));
  const QString path = Data() + "/Pictavo.log";
  ASSERT_TRUE(log.SaveToFile(path));

  // Newest first: the warning at second 2, the info at 1, then the start banner at 0.
  QStringList lines = {Line(2, "warning", QString::fromUtf8("zwei \xC3\xA4")), Line(1, "info", "one"),
                       Line(0, "info", QString::fromUtf16(kSessionStartedBanner))};
  // The expected bytes are a little-endian BOM followed by each UTF-16 unit low byte first, with
  // CRLF between lines and none after the last.
  QByteArray expected("\xFF\xFE", 2);
  const QString text = lines.join(QStringLiteral("\r\n"));
  for (QChar c : text) {
    expected.append(static_cast<char>(c.unicode() & 0xFF));
    expected.append(static_cast<char>(c.unicode() >> 8));
  }
  EXPECT_EQ(ReadAll(path), expected);
  // Written, so the crash log is gone.
  EXPECT_FALSE(QFile::exists(log.CrashLogFileName()));
  log.SetAutosave(false);
}

TEST_F(LogFiles, CloseWritesTheSessionLogThenRemovesTheCrashLog) {
  TLog& log = NewLog();
  log.SetLogFileName(TLog::DefaultSessionLogFileName());
  log.LogError(QStringLiteral("bad"));
  // An error reaches the crash log at once, so the file exists before Close.
  ASSERT_TRUE(QFile::exists(log.CrashLogFileName()));
  ASSERT_TRUE(log.Close());
  const QStringList lines = FileLines(Data() + "/Pictavo.log");
  ASSERT_EQ(lines.size(), 3);
  // Close adds the closed banner as the newest entry before writing, giving three lines.
  EXPECT_EQ(lines.first(), Line(2, "info", QString::fromUtf16(kSessionClosedBanner)));
  EXPECT_EQ(lines.last(), Line(0, "info", QString::fromUtf16(kSessionStartedBanner)));
  EXPECT_FALSE(QFile::exists(log.CrashLogFileName()));
}

TEST_F(LogFiles, FailedSessionLogKeepsTheCrashLogWithTheWholeSession) {
  // A folder where the log file should be makes both attempts fail.
  QDir().mkpath(Data() + "/Pictavo.log");
  QDir().mkpath(Cwd() + "/Pictavo.log");
  {
    TLog& log = NewLog();
    log.SetLogFileName(TLog::DefaultSessionLogFileName());
    log.LogInfo(QStringLiteral("work"));
    QString error;
    // Close returns false with an error text, and the crash log keeps the whole session, closed
    // banner included.
    EXPECT_FALSE(log.Close(&error));
    EXPECT_FALSE(error.isEmpty());
    const QStringList crash = FileLines(log.CrashLogFileName());
    ASSERT_EQ(crash.size(), 3);
    EXPECT_EQ(crash.first(), Line(2, "info", QString::fromUtf16(kSessionClosedBanner)));
    EXPECT_EQ(crash.at(1), Line(1, "info", "work"));
  }
  log_.reset();  // destruction after a failed write must not throw
}

TEST_F(LogFiles, DestructionWritesTheSessionLog) {
  // NewLog returns the log held in log_, so resetting log_ destroys it, and destruction alone
  // writes the three session lines.
  NewLog().SetLogFileName(Data() + "/Pictavo.log");
  log_->LogInfo(QStringLiteral("x"));
  log_.reset();
  EXPECT_EQ(FileLines(Data() + "/Pictavo.log").size(), 3);
}

TEST_F(LogFiles, CrashLogLeavesDebugEntriesOut) {
  TLog& log = NewLog();
  log.LogInfo(QStringLiteral("a"));
  log.LogEntry(EVT_DEBUG, QStringLiteral("dbg"));
  log.LogInfo(QStringLiteral("b"));
  log.SaveCrashLog();
  const QStringList lines = FileLines(log.CrashLogFileName());
  ASSERT_EQ(lines.size(), 3);
  // The debug entry still takes second 2, so b sits at second 3, yet only banner, a and b reach
  // the file.
  EXPECT_EQ(lines.at(0), Line(3, "info", "b"));
  EXPECT_EQ(lines.at(1), Line(1, "info", "a"));
  log.SetAutosave(false);
}

TEST_F(LogFiles, CrashLogRewritesAreGatheredButWarningsGoToDiskAtOnce) {
  TLog& log = NewLog();
  for (int i = 0; i < 500; ++i) log.LogInfo(QStringLiteral("plain %1").arg(i));
  // Plain info entries only mark the crash log for the timer.
  EXPECT_EQ(log.CrashLogWrites(), 0);  // gathered for the timer

  log.LogError(QStringLiteral("disk full"));
  EXPECT_EQ(log.CrashLogWrites(), 1);
  QStringList lines = FileLines(log.CrashLogFileName());
  // The error forces a rewrite holding the banner, 500 entries and itself: 502 lines.
  ASSERT_EQ(lines.size(), 502);
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral("\terror\tdisk full")));

  for (int i = 0; i < 500; ++i) log.LogInfo(QStringLiteral("more %1").arg(i));
  EXPECT_EQ(log.CrashLogWrites(), 1);
  // The 500 new entries reach disk only when the timer runs in the event loop, giving 502 + 500 =
  // 1002 lines.
  ASSERT_TRUE(ProcessEventsUntil([&log] { return log.CrashLogWrites() >= 2; }));
  EXPECT_EQ(log.CrashLogWrites(), 2);
  lines = FileLines(log.CrashLogFileName());
  EXPECT_EQ(lines.size(), 1002);
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral("\tmore 499")));
  log.SetAutosave(false);
}

// A batch where every file fails logs a warning per file: the first goes to
// disk at once, the rest of the burst is gathered, and the file still ends
// up with every entry.
TEST_F(LogFiles, ABurstOfWarningsCostsOneRewriteNotOneEach) {
  TLog& log = NewLog();
  log.LogWarning(QStringLiteral("first"));
  EXPECT_EQ(log.CrashLogWrites(), 1);
  const qsizetype before = FileLines(log.CrashLogFileName()).size();
  ASSERT_GE(before, 1);
  for (int i = 0; i < 500; ++i) {
    log.LogInfo(QStringLiteral("Processing %1").arg(i));
    log.LogWarning(QStringLiteral("Error loading %1").arg(i));
  }
  EXPECT_LE(log.CrashLogWrites(), 3);  // a slow machine may cross the window once or twice
  ASSERT_TRUE(ProcessEventsUntil([&log] { return !FileLines(log.CrashLogFileName()).isEmpty() &&
                                                 FileLines(log.CrashLogFileName()).first().endsWith("Error loading 499"); }));
  // After the gathered rewrite, every one of the 1000 entries is in the file.
  EXPECT_EQ(FileLines(log.CrashLogFileName()).size(), before + 1000);
  // A critical entry is never held back.
  const int writes = log.CrashLogWrites();
  log.LogWarning(QStringLiteral("held"));
  log.LogEntry(EVT_CRITICAL, QStringLiteral("going down"));
  EXPECT_GE(log.CrashLogWrites(), writes + 1);
  EXPECT_TRUE(FileLines(log.CrashLogFileName()).first().endsWith("\tgoing down"));
  log.SetAutosave(false);
}

TEST_F(LogFiles, CrashLogFailureIsReportedOnceAndStopsTheRewrites) {
  TLog& log = NewLog();
  // A folder in the crash log's place makes the first write fail.
  QDir().mkpath(log.CrashLogFileName());  // a folder in its place
  log.LogWarning(QStringLiteral("w1"));
  EXPECT_EQ(log.CrashLogWrites(), 1);
  // The failure becomes an error entry naming the path, and CrashLogWrites counts the attempt.
  EXPECT_EQ(log.LastLogSeverity(), EVT_ERROR);
  EXPECT_EQ(log.LastLogEntry(),
            QStringLiteral("Log file can't be saved on disk. Please select a different location - Current \"%1\"")
                .arg(log.CrashLogFileName()));
  log.LogWarning(QStringLiteral("w2"));
  log.SaveCrashLog();
  // After one failure, neither later warnings nor an explicit SaveCrashLog tries again, and the
  // failure note is not repeated.
  EXPECT_EQ(log.CrashLogWrites(), 1);
  EXPECT_EQ(log.LastLogEntry(), QStringLiteral("w2"));
  log.SetAutosave(false);
}

TEST_F(LogFiles, CrashLogSwitchedOff) {
  TLog& log = NewLog();
  log.SetCrashLog(false);
  log.LogError(QStringLiteral("e"));
  // With the crash log off, even an error writes no file.
  EXPECT_FALSE(QFile::exists(log.CrashLogFileName()));
  log.SetAutosave(false);
}

TEST_F(LogFiles, IncrementalModePutsTheNewSessionOnTop) {
  const QString path = Data() + "/Pictavo.log";
  {
    TLog& log = NewLog();
    log.SetLogFileMode(LFM_INCREMENTAL);
    log.LogInfo(QStringLiteral("first session"));
    ASSERT_TRUE(log.SaveToFile(path));
    EXPECT_EQ(FileLines(path, true), (QStringList{Line(1, "info", "first session"),
                                            Line(0, "info", QString::fromUtf16(kSessionStartedBanner)), "", ""}));
    log.SetAutosave(false);
  }
  TLog& log = NewLog();
  log.SetLogFileMode(LFM_INCREMENTAL);
  log.LogInfo(QStringLiteral("second session"));
  ASSERT_TRUE(log.SaveToFile(path));
  // The first session's trailing empty lines read back as one: a final
  // line break ends a line rather than starting one.
  const QStringList lines = FileLines(path, true);
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines.at(0), Line(1, "info", "second session"));
  EXPECT_EQ(lines.at(2), QString());
  EXPECT_EQ(lines.at(3), QString());
  EXPECT_EQ(lines.at(4), Line(1, "info", "first session"));
  EXPECT_EQ(lines.at(6), QString());
  log.SetAutosave(false);
}

TEST_F(LogFiles, LineLimitCutsOldLinesButNeverTheSession) {
  const QString path = Data() + "/Pictavo.log";
  QStringList old;
  for (int i = 0; i < 20; ++i) old << QStringLiteral("old %1").arg(i);
  QDir().mkpath(Data());
  ASSERT_TRUE(WriteUtf16LeLines(path, old));

  TLog& log = NewLog();
  log.SetLogFileMode(LFM_INCREMENTAL);
  log.SetLogFileSize(10);
  for (int i = 0; i < 3; ++i) log.LogInfo(QStringLiteral("new %1").arg(i));
  ASSERT_TRUE(log.SaveToFile(path));
  const QStringList lines = FileLines(path);
  // A ten-line limit keeps the four session lines, the two empty lines and old 0 to old 3, cutting
  // the oldest lines from the bottom.
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines.at(0), Line(3, "info", "new 2"));
  EXPECT_EQ(lines.at(4), QString());
  EXPECT_EQ(lines.at(6), QStringLiteral("old 0"));
  EXPECT_EQ(lines.at(9), QStringLiteral("old 3"));

  // A limit below the session's size cuts nothing of it.
  log.SetLogFileMode(LFM_NORMAL);
  log.SetLogFileSize(2);
  ASSERT_TRUE(log.SaveToFile(path));
  // In normal mode the file holds only the session, and a limit of 2 still keeps all four of its
  // lines.
  EXPECT_EQ(FileLines(path).size(), 4);
  log.SetAutosave(false);
}

TEST_F(LogFiles, DecoratedNameCarriesTheTime) {
  TLog& log = NewLog();
  log.SetLogFileMode(LFM_DECORELOGFILE);
  ASSERT_TRUE(log.SaveToFile(Data() + "/Pictavo.log"));
  // The stamp follows the fixture clock, one second after the banner, and no undecorated file is
  // written.
  EXPECT_TRUE(QFile::exists(Data() + "/Pictavo_12-12-26_21-15-39.log"));
  EXPECT_FALSE(QFile::exists(Data() + "/Pictavo.log"));
  log.SetAutosave(false);
}

TEST_F(LogFiles, NameWithoutFolderGoesToTheDataFolderAndEmptyNameWritesNothing) {
  TLog& log = NewLog();
  log.LogError(QStringLiteral("keeps the crash log"));
  // An empty name counts as success but writes nothing, so the crash log stays.
  EXPECT_TRUE(log.SaveToFile(QString()));
  EXPECT_TRUE(QFile::exists(log.CrashLogFileName()));
  ASSERT_TRUE(log.SaveToFile(QStringLiteral("Bare.log")));
  EXPECT_TRUE(QFile::exists(Data() + "/Bare.log"));
  // A bare name is placed in the data folder, not the current folder.
  EXPECT_FALSE(QFile::exists(Cwd() + "/Bare.log"));
  log.SetAutosave(false);
}

TEST_F(LogFiles, SecondAttemptWritesToTheCurrentFolder) {
  QDir().mkpath(Data() + "/Pictavo.log");  // the first target is blocked
  TLog& log = NewLog();
  ASSERT_TRUE(log.SaveToFile(Data() + "/Pictavo.log"));
  // The fallback file holds only the banner, and since the session reached disk, the crash log is
  // removed.
  EXPECT_EQ(FileLines(Cwd() + "/Pictavo.log").size(), 1);
  EXPECT_FALSE(QFile::exists(log.CrashLogFileName()));
  log.SetAutosave(false);
}

// A log written elsewhere is looked for in vain unless the user is told:
// once, on the error output and in the log's own entries (the windows).
TEST_F(LogFiles, LogWrittenElsewhereIsToldOnceWithBothPlaces) {
  struct Case {
    const char* name;
    bool closeInstead;  // the end of the run, when the windows are gone
  } const cases[] = {{"while open", false}, {"at close", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Data() + "/Pictavo.log").removeRecursively();
    QFile::remove(Cwd() + "/Pictavo.log");
    QDir().mkpath(Data() + "/Pictavo.log");  // a folder where the log belongs
    TLog& log = NewLog();
    log.SetLogFileName(Data() + "/Pictavo.log");
    ::testing::internal::CaptureStderr();
    if (c.closeInstead) {
      // At close the fallback still counts as success.
      EXPECT_TRUE(log.Close());
    } else {
      ASSERT_TRUE(log.SaveToFile(Data() + "/Pictavo.log"));
      // Saving twice checks that the note is not repeated on the second save.
      ASSERT_TRUE(log.SaveToFile(Data() + "/Pictavo.log"));
      EXPECT_EQ(log.LastLogSeverity(), EVT_WARNING);
      EXPECT_TRUE(log.LastLogEntry().contains(Cwd() + "/Pictavo.log")) << log.LastLogEntry().toStdString();
      int told = 0;
      for (const TLoggedEvent& e : log.Events()) told += e.Text.contains(QStringLiteral("could not be written"));
      EXPECT_EQ(told, 1);
      log.SetAutosave(false);
    }
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // The error output names both the intended path and the one written.
    EXPECT_EQ(err.count(QStringLiteral("could not be written")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(Data() + "/Pictavo.log")) << err.toStdString();
    EXPECT_TRUE(err.contains(Cwd() + "/Pictavo.log")) << err.toStdString();
    EXPECT_TRUE(QFile::exists(Cwd() + "/Pictavo.log"));
    log_.reset();
  }
}

// The note on where the log went is in the language in use.
TEST_F(LogFiles, TheNoteOnTheLogsPlaceIsTranslated) {
  QDir().mkpath(Data() + "/Pictavo.log");  // a folder where the log belongs
  TLog& log = NewLog();
  // The text source maps a source text to its translation, and the two placeholders are filled
  // with the intended path, then the path written.
  log.SetTextSource([](const QString& text) {
    return text.startsWith(u"The log could not be written where it belongs (%s); it was written to")
               ? QStringLiteral("Das Protokoll konnte nicht an seinem Ort gespeichert werden (%s); es wurde "
                                "stattdessen in \"%s\" gespeichert.")
               : text;
  });
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(log.SaveToFile(Data() + "/Pictavo.log"));
  const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.LastLogEntry().startsWith(QStringLiteral("Das Protokoll konnte nicht an seinem Ort gespeichert")))
      << log.LastLogEntry().toStdString();
  EXPECT_TRUE(log.LastLogEntry().endsWith(QStringLiteral("in \"") + Cwd() + QStringLiteral("/Pictavo.log\" gespeichert.")))
      << log.LastLogEntry().toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("Das Protokoll"))) << err.toStdString();
  log.SetAutosave(false);
  log_.reset();
}

TEST_F(LogFiles, BuildLinesPutsTheSessionAboveWhatTheListHeld) {
  TLog& log = NewLog();
  log.LogInfo(QStringLiteral("a"));
  log.LogEntry(EVT_DEBUG, QStringLiteral("d"));
  QStringList lines = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
  // The severity set leaves the debug entry out, so 2 session lines are added, and the limit of 4
  // then drops z.
  EXPECT_EQ(log.BuildLines(lines, NoDebugSeverities, 4, 1), 2);  // oldest first
  EXPECT_EQ(lines, (QStringList{Line(0, "info", QString::fromUtf16(kSessionStartedBanner)), Line(1, "info", "a"),
                                QStringLiteral("x"), QStringLiteral("y")}));
  log.SetAutosave(false);
}

}  // namespace

namespace {

// A log that cannot be written whole (a full disk; a file size limit stands
// in for one) is a failure, and the old log stays as it was with no partial
// file beside it. A log that is a link stays a link to the file it names.
TEST_F(LogFiles, AShortWriteFailsAndKeepsTheOldLogAndALinkStaysALink) {
  const QString folder = dir_.path() + "/logs";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString real = folder + "/real.log";
  const QString link = folder + "/pictavo.log";
  ASSERT_TRUE(WriteUtf16LeLines(real, {"old"}));
  ASSERT_TRUE(QFile::link(real, link));
  // Owner-only permissions on the target let the last check show they survive a rewrite.
  ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));

  QStringList big;
  for (int i = 0; i < 2000; ++i) big << QStringLiteral("line %1 of a long session").arg(i);
  rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, exceeding the size limit makes the write fail instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 2000 lines of UTF-16 text far exceed 8192 bytes, so the write is cut short.
  small.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error;
  const bool written = WriteUtf16LeLines(link, big, &error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.isEmpty());
  QStringList lines;
  ASSERT_TRUE(ReadTextLines(link, &lines));
  EXPECT_EQ(lines, QStringList{"old"});
  // Only the link and its target remain, so no partial file is left beside them.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"pictavo.log", "real.log"}));

  ASSERT_TRUE(WriteUtf16LeLines(link, {"new"}));
  // A successful write goes through the link to its target and leaves the link in place.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  ASSERT_TRUE(ReadTextLines(real, &lines));
  EXPECT_EQ(lines, QStringList{"new"});
  // Its permissions are the old file's.
  EXPECT_FALSE(QFile::permissions(real) & (QFile::ReadGroup | QFile::ReadOther));
}

}  // namespace
