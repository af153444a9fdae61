// The update checker against a loopback HTTP server: what it sends, when a
// check is due, how it reads the answer, how it ends (time-out, shut-down,
// an answer too long), and that every outcome reaches the UI thread.
#include "support/NetUpdater.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/QtApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Lets gtest print QString and QStringList values in failure messages, as quoted text and as a
// braced list.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }

namespace {

// The settings key under which the updater keeps the time of its last check and the version it
// ran; since the registry root is a fresh temporary folder per test, these values start absent.
const QString kSaveKey = QStringLiteral("Software\\Qel\\Pictavo\\NetUpdate");
// The version the updater reports as its own; remote and stored versions are compared against it.
const QString kCurrent = QStringLiteral("2.0.1.5");

class NetUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(dir_.isValid());
    // Registry reads and writes go to a folder inside this test's temporary directory.
    plat::Registry::SetRootFolderForTests(dir_.path() + QStringLiteral("/registry"));
    // The loopback server is reached directly, whatever proxy the machine has.
    qputenv("NO_PROXY", "*");
    qputenv("no_proxy", "*");
    // Listening is false when the server could not set up its loopback socket.
    ASSERT_TRUE(server_.Listening());
  }
  void TearDown() override {
    // The updater goes first, while the registry still points at the test folder.
    updater_.reset();
    plat::Registry::SetRootFolderForTests(QString());
  }

  // A fresh updater aimed at the loopback server, without its start delay,
  // whose events are recorded.
  TNetUpdater& NewUpdater() {
    updater_ = std::make_unique<TNetUpdater>();
    TNetUpdater& u = *updater_;
    u.SetCurrentVersion(kCurrent);
    TNetUpdaterSettings& s = u.Settings();
    s.ControlFile = QStringLiteral("pictavo.htm");
    s.SaveKey = kSaveKey;
    // The base points at the server's /update path, so the request asks for /update/pictavo.htm.
    s.WebBaseForUpdateFiles = QStringLiteral("http://") + server_.HostPort() + QStringLiteral("/update");
    s.StartDelayMs = 0;
    // answer_ decides whether the check is allowed; each handler notes its event so a test can
    // compare the whole sequence.
    u.OnUpdateCheckRequest = [this](bool& can) {
      Note(QStringLiteral("request"));
      can = answer_;
    };
    // Reports are noted as "report newer" or "report same", failures as "failure <code>" with the
    // reason kept apart in reasons_.
    u.OnUpdateCheckReport = [this](bool avail) { Note(QStringLiteral("report %1").arg(avail ? "newer" : "same")); };
    u.OnUpdateCheckFailure = [this](const QString& reason, int code) {
      Note(QStringLiteral("failure %1").arg(code));
      reasons_ << reason;
    };
    return u;
  }
  void Note(const QString& event) {
    events_ << event;
    // An event delivered off the UI thread is also listed in offUiThread_, which the tests expect
    // to stay empty.
    if (QThread::currentThread() != TestApp()->thread()) offUiThread_ << event;
  }
  // Runs one check to its end (the updater's CheckEnded); the events it
  // delivered, in order.
  QStringList Check(bool force) {
    events_.clear();
    reasons_.clear();
    // CheckForUpdate must accept the call even when the check is not due; the events then stay
    // empty and CheckEnded still fires.
    EXPECT_TRUE(updater_->CheckForUpdate(force));
    bool ended = false;
    // CheckEnded is connected after the start, so it has to arrive through the event loop for this
    // wait to see it.
    QObject::connect(updater_.get(), &TNetUpdater::CheckEnded, [&ended] { ended = true; });
    // Waits at most 120 seconds for the end of the check.
    EXPECT_TRUE(ProcessEventsUntil([&ended] { return ended; }, 120000)) << "the check did not end";
    EXPECT_FALSE(updater_->Running());
    return events_;
  }
  // Reads the stored last-check value back as the updater decodes it; empty when absent or not a
  // valid time.
  std::optional<TDateTime> StoredLastCheck() const {
    return DecodeLastCheck(plat::Registry::ReadValue(plat::RegRoot::CurrentUser, kSaveKey,
                                                     QString::fromUtf16(kNetUpdateLastCheck)));
  }
  QString StoredLastVersion() const {
    return plat::Registry::ReadString(plat::RegRoot::CurrentUser, kSaveKey, QString::fromUtf16(kNetUpdateLastVersion));
  }
  // Writes both values the way a finished check leaves them, so a test can start from a recent
  // check.
  void StoreLastCheck(TDateTime t, const QString& version) {
    ASSERT_TRUE(plat::Registry::WriteValue(plat::RegRoot::CurrentUser, kSaveKey,
                                           QString::fromUtf16(kNetUpdateLastCheck),
                                           plat::RegValue::FromBinary(EncodeLastCheck(t))));
    ASSERT_TRUE(plat::Registry::WriteString(plat::RegRoot::CurrentUser, kSaveKey,
                                            QString::fromUtf16(kNetUpdateLastVersion), version));
  }

  QTemporaryDir dir_;
  TLoopbackHttpServer server_;
  std::unique_ptr<TNetUpdater> updater_;
  bool answer_ = true;
  QStringList events_;
  QStringList reasons_;
  QStringList offUiThread_;
};

// ---- the request -------------------------------------------------------------

TEST_F(NetUpdaterTest, SendsOneHttp10GetWithoutCookies) {
  // The answer sets a cookie, which a second updater must not send back.
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\t2024/05/01 10:00:00\r\n", true,
                                               "Set-Cookie: session=abc; Path=/\r\n"));
  NewUpdater();
  EXPECT_EQ(Check(true), QStringList({"request", "report newer"}));
  // A second check, by a second updater as on the next start, sends no
  // cookie either.
  NewUpdater();
  Check(true);
  const QList<QByteArray> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2);
  for (const QByteArray& head : requests) {
    // The head is split on LF and each line trimmed, which also drops the CR of each CR LF.
    const QList<QByteArray> lines = head.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // A plain HTTP/1.0 GET of the control file under the base path, with a Host header and a
    // User-Agent carrying the current version.
    EXPECT_EQ(lines[0].trimmed(), "GET /update/pictavo.htm HTTP/1.0");
    QStringList headers;
    for (qsizetype i = 1; i < lines.size(); ++i) headers << QString::fromLatin1(lines[i].trimmed());
    EXPECT_TRUE(headers.contains("Host: " + server_.HostPort())) << headers.join(" | ").toStdString();
    EXPECT_TRUE(headers.contains("User-Agent: Pictavo/2.0.1.5")) << headers.join(" | ").toStdString();
    for (const QString& h : headers) EXPECT_FALSE(h.startsWith("Cookie", Qt::CaseInsensitive)) << h.toStdString();
  }
  EXPECT_TRUE(offUiThread_.isEmpty()) << offUiThread_.join(" | ").toStdString();
}

TEST_F(NetUpdaterTest, ControlFileAddress) {
  const QString f = QStringLiteral("pictavo.htm");
  struct Case {
    const char* base;
    const char* address;  // nullptr: refused
  } const cases[] = {
      {"http://example.org/update", "http://example.org/update/pictavo.htm"},
      {"http://example.org/update/", "http://example.org/update/pictavo.htm"},
      // No scheme: plain http, also with a port.
      {"example.org/update", "http://example.org/update/pictavo.htm"},
      {"localhost:8080/update", "http://localhost:8080/update/pictavo.htm"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/pictavo.htm"},
      // Secure and upper-case schemes are kept as they are.
      {"https://example.org/update", "https://example.org/update/pictavo.htm"},
      {"HTTPS://example.org/update", "HTTPS://example.org/update/pictavo.htm"},
      {"Http://example.org", "Http://example.org/pictavo.htm"},
      // "http://" elsewhere in the text does not make it a web address.
      {"ftp://example.org/http://x", nullptr},
      {"file:///etc", nullptr},
      {"gopher://example.org/", nullptr},
      {"  https://example.org/u  ", "https://example.org/u/pictavo.htm"},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::optional<QString> a = UpdateFileAddress(QString::fromUtf8(c.base), f);
    if (c.address) {
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(*a, QString::fromUtf8(c.address));
    } else {
      EXPECT_FALSE(a.has_value()) << a->toStdString();
    }
  }
  // An empty file name is refused as well.
  EXPECT_FALSE(UpdateFileAddress(QStringLiteral("http://example.org"), QString()).has_value());

  // A refused address starts no check at all: nothing is asked or sent.
  TNetUpdater& u = NewUpdater();
  // Each refused base makes CheckForUpdate return false with nothing left running.
  for (const char* base : {"file:///etc/passwd", "ftp://127.0.0.1/update", ""}) {
    u.Settings().WebBaseForUpdateFiles = QString::fromUtf8(base);
    EXPECT_FALSE(u.CheckForUpdate(true)) << base;
    EXPECT_FALSE(u.Running());
  }
  u.Settings().WebBaseForUpdateFiles = QStringLiteral("http://") + server_.HostPort();
  // A valid address with an empty save key is refused too, and no request ever reaches the server.
  u.Settings().SaveKey.clear();
  EXPECT_FALSE(u.CheckForUpdate(true));
  EXPECT_TRUE(server_.Requests().isEmpty());
}

// ---- when a check is due --------------------------------------------------------

TEST_F(NetUpdaterTest, DueDateTable) {
  const TDateTime now = 45000.5;  // 13 March 2023, noon
  const TNetUpdaterSettings defaults;  // 3 days, on first launch, on version change
  TNetUpdaterSettings notFirst;
  notFirst.CheckOnFirstLaunch = false;
  TNetUpdaterSettings noVersion;
  noVersion.CheckIfVersionChange = false;
  const double nan = std::nan("");
  auto binary = [](const QByteArray& b) { return std::optional<plat::RegValue>(plat::RegValue::FromBinary(b)); };
  // stored wraps a time in the binary form the updater writes; binary wraps raw bytes of any
  // length.
  auto stored = [&](double t) { return binary(EncodeLastCheck(t)); };
  struct Case {
    const char* what;
    std::optional<plat::RegValue> value;
    const char* lastVersion;
    const TNetUpdaterSettings* settings;
    bool due;
  } const cases[] = {
      {"first start", std::nullopt, "", &defaults, true},
      {"first start, not on first launch", std::nullopt, "", &notFirst, false},
      {"two days ago, same version", stored(now - 2), "2.0.1.5", &defaults, false},
      {"two days ago, program updated since", stored(now - 2), "2.0.1.4", &defaults, true},
      {"two days ago, updated, version change not watched", stored(now - 2), "2.0.1.4", &noVersion, false},
      {"2.99 days ago", stored(now - 2.99), "2.0.1.5", &defaults, false},
      {"exactly three days ago", stored(now - 3), "2.0.1.5", &defaults, true},
      {"a year ago", stored(now - 365), "2.0.1.5", &defaults, true},
      {"the version text compares exactly", stored(now - 1), "2.0.1.5 ", &defaults, true},
      // A time in the future (clock set back, damaged value) is no check.
      {"one hour in the future", stored(now + 1.0 / 24), "2.0.1.5", &defaults, true},
      {"ten days in the future", stored(now + 10), "2.0.1.5", &defaults, true},
      {"in the future, not on first launch", stored(now + 10), "2.0.1.5", &notFirst, false},
      // Values that are no date-time count as never checked.
      {"not a number", stored(nan), "2.0.1.5", &defaults, true},
      {"infinite", stored(INFINITY), "2.0.1.5", &defaults, true},
      {"four bytes", binary(QByteArray(4, '\0')), "2.0.1.5", &defaults, true},
      {"nine bytes", binary(EncodeLastCheck(now - 1) + '\0'), "2.0.1.5", &defaults, true},
      {"a number value", plat::RegValue::FromDWord(45000), "2.0.1.5", &defaults, true},
      {"a text value", plat::RegValue::FromString("45000"), "2.0.1.5", &defaults, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Due when no valid time is stored and CheckOnFirstLaunch is set, when the stored version text
    // differs and CheckIfVersionChange is set, or when at least three days have passed; a future
    // time counts as none. Without a valid time only CheckOnFirstLaunch decides, even though the
    // empty stored version differs. For example now - 3 is exactly 3 days and due, now - 2.99 is
    // not. Only a binary value of exactly eight bytes holding a finite number is read as a time.
    EXPECT_EQ(UpdateCheckDue(DecodeLastCheck(c.value), QString::fromUtf8(c.lastVersion), kCurrent, now, *c.settings),
              c.due);
  }
  // The stored form: eight little-endian bytes of the double.
  EXPECT_EQ(EncodeLastCheck(1.0), QByteArray::fromHex("000000000000f03f"));
  // Decoding reads the same eight-byte form back into a double.
  EXPECT_EQ(DecodeLastCheck(plat::RegValue::FromBinary(QByteArray::fromHex("0000000000e0e540"))), 44800.0);
}

TEST_F(NetUpdaterTest, ACheckThatIsNotDueAsksAndSendsNothing) {
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "9.0\r\n"));
  // A check one day ago with the current version is not due, so the unforced check delivers no
  // events.
  StoreLastCheck(NowDateTime() - 1, kCurrent);
  NewUpdater();
  EXPECT_EQ(Check(false), QStringList());
  EXPECT_TRUE(server_.Requests().isEmpty());
  // Forced, it runs regardless.
  EXPECT_EQ(Check(true), QStringList({"request", "report newer"}));
}

TEST_F(NetUpdaterTest, BookkeepingOnlyAfterAVersionWasRead) {
  NewUpdater();
  // Declined: nothing is sent, nothing recorded; the next start asks again.
  answer_ = false;
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\r\n"));
  EXPECT_EQ(Check(false), QStringList({"request"}));
  EXPECT_TRUE(server_.Requests().isEmpty());
  EXPECT_FALSE(StoredLastCheck().has_value());

  // A failed check records nothing either.
  answer_ = true;
  server_.SetAnswer(TLoopbackHttpServer::Reply(404, "Not Found", "gone"));
  EXPECT_EQ(Check(false), QStringList({"request", "failure 404"}));
  EXPECT_FALSE(StoredLastCheck().has_value());

  // A version read: the time of the check and the current version.
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\r\n"));
  // before and after bracket the stored time, which must be taken during the check.
  const TDateTime before = NowDateTime();
  EXPECT_EQ(Check(false), QStringList({"request", "report newer"}));
  const TDateTime after = NowDateTime();
  ASSERT_TRUE(StoredLastCheck().has_value());
  EXPECT_GE(*StoredLastCheck(), before);
  EXPECT_LE(*StoredLastCheck(), after);
  // The stored version is the program's own, not the remote one.
  EXPECT_EQ(StoredLastVersion(), kCurrent);
  EXPECT_TRUE(updater_->UpdateAvail());
  EXPECT_EQ(updater_->RemoteVersion(), "2.0.1.6");

  // Now it is not due until the days have passed or the program changed.
  EXPECT_EQ(Check(false), QStringList());
  updater_->SetCurrentVersion(QStringLiteral("2.0.1.6"));
  EXPECT_EQ(Check(false), QStringList({"request", "report same"}));
  EXPECT_EQ(StoredLastVersion(), "2.0.1.6");
  EXPECT_TRUE(offUiThread_.isEmpty()) << offUiThread_.join(" | ").toStdString();
}

// ---- the answer -------------------------------------------------------------------

TEST_F(NetUpdaterTest, AnswerParsingTable) {
  // An answer served with 200 that holds no version ends as a failure with code 100.
  const QByteArray irrelevant = "failure 100";
  const QByteArray padding(64 * 1024 - 9, ' ');
  struct Case {
    const char* what;
    TLoopbackHttpServer::Answer answer;
    const char* outcome;
    const char* remote;  // the version read; nullptr: none (nothing recorded)
  } const cases[] = {
      {"version and date", TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\t2024/05/01 10:00:00\r\n"), "report newer",
       "2.0.1.6"},
      {"the same version", TLoopbackHttpServer::Reply(200, "OK", "2.0.1.5\t2024/05/01 10:00:00\r\n"), "report same",
       "2.0.1.5"},
      {"an older version", TLoopbackHttpServer::Reply(200, "OK", "2.0.0.9\t2020/01/01 10:00:00\r\n"), "report same",
       "2.0.0.9"},
      {"a version alone, no line break", TLoopbackHttpServer::Reply(200, "OK", "2.0.10"), "report newer", "2.0.10"},
      {"blank lines first, blanks around", TLoopbackHttpServer::Reply(200, "OK", "\r\n \t\r\n\n  2.1 \t 2024/05/01\n1.0\n"),
       "report newer", "2.1"},
      {"CR line ends, only the first line counts", TLoopbackHttpServer::Reply(200, "OK", "1.0\r9.9.9.9\r"),
       "report same", "1.0"},
      {"packed hexadecimal form", TLoopbackHttpServer::Reply(200, "OK", " 0200040A =2.0.1.10\r\n"), "report newer",
       "2.0.1.10"},
      {"packed form, not hexadecimal", TLoopbackHttpServer::Reply(200, "OK", "zz=1\r\n"), irrelevant, nullptr},
      // Served as a success, none of these is a control file: the check
      // failed, nothing is recorded and nothing is offered.
      {"an error page with a number",
       TLoopbackHttpServer::Reply(200, "OK", "<title>Error 503 Service Unavailable</title>\n2.0.1.6"), irrelevant,
       nullptr},
      {"HTML with an attribute", TLoopbackHttpServer::Reply(200, "OK", "<html lang=\"en\">\n<p>9.9</p>"), irrelevant,
       nullptr},
      {"random bytes", TLoopbackHttpServer::Reply(200, "OK", QByteArray::fromHex("8f033dfeff37098099")),
       irrelevant, nullptr},
      {"a version with words", TLoopbackHttpServer::Reply(200, "OK", "Version 9.0 is out\r\n"), irrelevant, nullptr},
      {"no body", TLoopbackHttpServer::Reply(200, "OK", ""), irrelevant, nullptr},
      {"only empty lines", TLoopbackHttpServer::Reply(200, "OK", "\r\n  \r\n\t\n"), irrelevant, nullptr},
      {"an error page", TLoopbackHttpServer::Reply(200, "OK", "<!DOCTYPE html>\n<html><body>Welcome</body></html>"),
       irrelevant, nullptr},
      {"not found", TLoopbackHttpServer::Reply(404, "Not Found", "2.0.1.6"), "failure 404", nullptr},
      {"server error", TLoopbackHttpServer::Reply(500, "Internal Server Error", ""), "failure 500", nullptr},
      {"a redirect is not followed",
       TLoopbackHttpServer::Reply(302, "Found", "", true, "Location: http://127.0.0.1:1/elsewhere\r\n"),
       "failure 302", nullptr},
      {"64 KiB exactly", TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\r\n" + padding), "report newer", "2.0.1.6"},
      {"one byte more than 64 KiB", TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\r\n" + padding + ' '),
       "failure 0", nullptr},
      {"too long, without a length", TLoopbackHttpServer::Reply(200, "OK", "2.0.1.6\r\n" + padding + padding, false),
       "failure 0", nullptr},
      {"not HTTP at all", {"garbage\r\n\r\n", false}, "failure 0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with the save key removed, so every unforced check is due; a version read
    // must leave a stored time, any failure none.
    plat::Registry::DeleteKey(plat::RegRoot::CurrentUser, kSaveKey);
    server_.SetAnswer(c.answer);
    NewUpdater();
    // Over 65536 bytes, whether or not a length is sent, and for a reply that is not HTTP, the
    // failure code is 0.
    EXPECT_EQ(Check(false), QStringList({"request", c.outcome}));
    if (c.remote) {
      EXPECT_EQ(updater_->RemoteVersion(), c.remote);
      EXPECT_TRUE(StoredLastCheck().has_value());
    } else {
      EXPECT_FALSE(StoredLastCheck().has_value());
    }
  }
  EXPECT_TRUE(offUiThread_.isEmpty()) << offUiThread_.join(" | ").toStdString();
}

TEST_F(NetUpdaterTest, FailureReasons) {
  NewUpdater();
  server_.SetAnswer(TLoopbackHttpServer::Reply(404, "Not Found", ""));
  Check(true);
  EXPECT_EQ(reasons_, QStringList({"HTTP/1.0 404 Not Found"}));
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "\r\n"));
  Check(true);
  EXPECT_EQ(reasons_, QStringList({"Tx error: Irrelevant update data"}));
  // 70000 bytes are more than the 65536-byte limit.
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", QByteArray(70000, '1')));
  Check(true);
  EXPECT_EQ(reasons_, QStringList({"The answer is longer than 65536 bytes."}));
}

// A server that cannot be reached: the failure (code 0) still arrives on the
// UI thread.
TEST_F(NetUpdaterTest, NoConnection) {
  quint16 closedPort = 0;
  {
    // The server is destroyed at once, leaving a port whose listener has been closed.
    TLoopbackHttpServer gone;
    closedPort = gone.Port();
  }
  TNetUpdater& u = NewUpdater();
  // Given without a scheme, the base is read as plain http, as in the address table.
  u.Settings().WebBaseForUpdateFiles = QStringLiteral("127.0.0.1:%1/update").arg(closedPort);
  EXPECT_EQ(Check(true), QStringList({"request", "failure 0"}));
  ASSERT_EQ(reasons_.size(), 1);
  EXPECT_FALSE(reasons_[0].isEmpty());
  EXPECT_TRUE(offUiThread_.isEmpty()) << offUiThread_.join(" | ").toStdString();
  EXPECT_FALSE(StoredLastCheck().has_value());
}

// ---- how a check ends --------------------------------------------------------------

TEST_F(NetUpdaterTest, AStalledServerEndsByTheTimeOut) {
  // The stalled server keeps the connection open without answering, so only the 300 ms time-outs
  // can end the check.
  server_.SetAnswer(TLoopbackHttpServer::Stall());
  TNetUpdater& u = NewUpdater();
  u.Settings().ConnectTimeoutMs = 300;
  u.Settings().TotalTimeoutMs = 300;
  EXPECT_EQ(Check(true), QStringList({"request", "failure 0"}));
  ASSERT_EQ(reasons_.size(), 1);
  EXPECT_TRUE(reasons_[0].contains("timed out", Qt::CaseInsensitive)) << reasons_[0].toStdString();
  // The server may read the request only after the client gave up on it.
  EXPECT_TRUE(server_.WaitForRequests(1));
  EXPECT_TRUE(offUiThread_.isEmpty()) << offUiThread_.join(" | ").toStdString();
}

// The time-outs here are far longer than the test may run: only the abort
// can end these checks.
TEST_F(NetUpdaterTest, ShutDownAbortsAStalledRequestAtOnce) {
  server_.SetAnswer(TLoopbackHttpServer::Stall());
  TNetUpdater& u = NewUpdater();
  u.Settings().ConnectTimeoutMs = 3600000;
  u.Settings().TotalTimeoutMs = 3600000;
  ASSERT_TRUE(u.CheckForUpdate(true));
  // Waits for the request event, so the check is past the question and its request is on the way.
  ASSERT_TRUE(ProcessEventsUntil([this] { return !events_.isEmpty(); }, 120000));  // the question
  ASSERT_TRUE(server_.WaitForRequests(1));
  // Destroying the updater must abort the open request; a failure event would show up in events_
  // after processEvents.
  updater_.reset();  // the program closes
  QCoreApplication::processEvents();
  EXPECT_EQ(events_, QStringList({"request"}));  // no failure for an abort
  EXPECT_FALSE(StoredLastCheck().has_value());
}

TEST_F(NetUpdaterTest, ShutDownDuringTheStartDelay) {
  TNetUpdater& u = NewUpdater();
  u.Settings().StartDelayMs = 3600000;
  ASSERT_TRUE(u.CheckForUpdate(false));
  EXPECT_TRUE(u.Running());
  // Stop during the start delay ends the check before the question is asked and leaves the updater
  // able to start again.
  u.Stop();
  EXPECT_FALSE(u.Running());
  QCoreApplication::processEvents();
  EXPECT_TRUE(events_.isEmpty());
  // Stopped, it may be started again.
  u.Settings().StartDelayMs = 0;
  server_.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "2.0.1.5\r\n"));
  EXPECT_EQ(Check(false), QStringList({"request", "report same"}));
}

// The program closes while the question is on the screen: the check ends
// without sending anything, and the answer given afterwards is dropped.
TEST_F(NetUpdaterTest, ShutDownWhileTheQuestionIsOpen) {
  TNetUpdater& u = NewUpdater();
  // The handler stops the updater while answering yes, as a close during the question would; the
  // yes must then be ignored.
  u.OnUpdateCheckRequest = [this, &u](bool& can) {
    Note(QStringLiteral("request"));
    u.Stop();
    can = true;
  };
  ASSERT_TRUE(u.CheckForUpdate(true));
  ASSERT_TRUE(ProcessEventsUntil([this] { return !events_.isEmpty(); }, 120000));
  EXPECT_FALSE(u.Running());
  QCoreApplication::processEvents();
  EXPECT_EQ(events_, QStringList({"request"}));
  EXPECT_TRUE(server_.Requests().isEmpty());
}

// Without handlers nobody is asked, so nothing goes out.
TEST_F(NetUpdaterTest, WithoutHandlersNothingIsFetched) {
  TNetUpdater& u = NewUpdater();
  // Check still runs to CheckEnded without a request handler.
  u.OnUpdateCheckRequest = nullptr;
  Check(true);
  EXPECT_TRUE(server_.Requests().isEmpty());
}

// ---- the control file -----------------------------------------------------------------

TEST(UpdateControlFile, VersionOfTheFirstNonEmptyLine) {
  struct Case {
    const char* bytes;
    const char* version;
  } const cases[] = {
      {"2.0.1.6\t2024/05/01 10:00:00\r\n2.0.1.5\t2023/01/01 10:00:00\r\n", "2.0.1.6"},
      {"\n\n   \n\x01\x02\n2.0.1.6", "2.0.1.6"},
      {"0200040A=", "2.0.1.10"},
      {"FFFFFFFF=x", "255.255.63.1023"},
      {"2.0.1.6\tdate=today", "2.0.1.6"},
      // Counted only when the whole line is one of the two forms.
      {"2.0 beta 3\t2024/05/01", ""},
      {"1.0=2.0", ""},  // "1.0" is no hexadecimal number
      {"=", ""},
      {"123456789=", ""},  // more than 32 bits
      {"2..0", ""},
      {".2.0", ""},
      {"<title>Error 503</title>", ""},
      {"<html lang=\"en\">", ""},
      {"version one\r\n2.0", ""},
      {"\t\r\n", ""},
      {"", ""},
  };
  // The first line that is not blank counts, and a line of only the bytes 1 and 2 is skipped as
  // blank. It gives a version only when the whole line is a dotted number, optionally with blanks
  // around it and a tab with more text after it, or a hexadecimal number of at most 32 bits
  // followed by "=" and anything; otherwise the result is an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ControlFileVersion(QByteArray(c.bytes)), QString::fromUtf8(c.version));
  }
}

// Writes and reads control files in a temporary folder, with a fixed release time and the C
// locale.
class ControlFileWrite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.path() + u'/' + name; }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir dir_;
  const TDateTime when_ = ToDateTime(QDateTime(QDate(2024, 5, 1), QTime(13, 4, 5)));
  const QLocale c_ = QLocale::c();
};

TEST_F(ControlFileWrite, ReleaseLine) {
  // A release line is the version, a tab and the time as yyyy/MM/dd HH:mm:ss.
  EXPECT_EQ(ControlFileReleaseLine(kCurrent, when_, c_), "2.0.1.5\t2024/05/01 13:04:05");
}

TEST_F(ControlFileWrite, NewLineOnTopOfTheOlderOnes) {
  // Older lines keep their bytes, whatever their encoding; each ends in CR LF.
  const QByteArray old = "2.0.1.4\t2023/01/01 10:00:00\n\nnotes: caf\xE9\r1.0";
  Write(Path("pictavo.htm"), old);
  // The new line goes first, every older line ending (LF, CR or CR LF) becomes CR LF, and
  // fileVersion reports the version the file named before.
  const TControlFileWrite w = WriteControlFile(Path("pictavo.htm"), kCurrent, when_, c_);
  EXPECT_EQ(w.outcome, TControlFileWrite::Written) << w.error.toStdString();
  EXPECT_EQ(w.fileVersion, "2.0.1.4");
  EXPECT_EQ(Read(Path("pictavo.htm")),
            "2.0.1.5\t2024/05/01 13:04:05\r\n2.0.1.4\t2023/01/01 10:00:00\r\n\r\nnotes: caf\xE9\r\n1.0\r\n");
  // What the check reads from it is the version just written.
  EXPECT_EQ(ControlFileVersion(Read(Path("pictavo.htm"))), kCurrent);
}

TEST_F(ControlFileWrite, AFileThatAlreadyNamesThisVersionOrANewerOne) {
  // The file is left as it is when its first version, dotted or packed, is equal to or newer than
  // the current one; 2.1 is newer than 2.0.1.5.
  for (const QByteArray& old : {QByteArray("2.0.1.5\t2024/01/01 00:00:00\r\n"), QByteArray("\r\n2.1\r\n"),
                               QByteArray("02010000=\r\n")}) {
    SCOPED_TRACE(old.toStdString());
    Write(Path("pictavo.htm"), old);
    const TControlFileWrite w = WriteControlFile(Path("pictavo.htm"), kCurrent, when_, c_);
    EXPECT_EQ(w.outcome, TControlFileWrite::NotModified);
    EXPECT_EQ(Read(Path("pictavo.htm")), old);
  }
}

TEST_F(ControlFileWrite, NoFileYetAndAMissingFolder) {
  // Missing folders are created, and an empty fileVersion stands for a file that did not exist.
  const TControlFileWrite w = WriteControlFile(Path("sub/dir/pictavo.htm"), kCurrent, when_, c_);
  EXPECT_EQ(w.outcome, TControlFileWrite::Written) << w.error.toStdString();
  EXPECT_EQ(w.fileVersion, "");
  EXPECT_EQ(Read(Path("sub/dir/pictavo.htm")), "2.0.1.5\t2024/05/01 13:04:05\r\n");
}

// A control file that cannot be read is not replaced by the one new line.
TEST_F(ControlFileWrite, UnreadableFileIsLeftAlone) {
  ASSERT_TRUE(QDir().mkpath(Path("pictavo.htm")));  // a folder where the file should be
  const TControlFileWrite w = WriteControlFile(Path("pictavo.htm"), kCurrent, when_, c_);
  EXPECT_EQ(w.outcome, TControlFileWrite::Failed);
  EXPECT_FALSE(w.error.isEmpty());
  EXPECT_TRUE(QFileInfo(Path("pictavo.htm")).isDir());
}

TEST_F(ControlFileWrite, ThroughTheUpdater) {
  TestApp();
  TNetUpdater u;
  u.SetCurrentVersion(kCurrent);
  u.Settings().ControlFile = QStringLiteral("pictavo.htm");
  Write(Path("pictavo.htm"), "2.0.1.5\t2024/01/01 00:00:00\r\n");
  // The updater's WriteControlFile takes a folder and writes its own control file name there with
  // its current version.
  const TControlFileWrite w = u.WriteControlFile(dir_.path());
  EXPECT_EQ(w.outcome, TControlFileWrite::NotModified);
  // NotModifiedMessage puts the current version and the file's version into a fixed message.
  EXPECT_EQ(u.NotModifiedMessage(w.fileVersion),
            "Current version (2.0.1.5) is lower or equal to the latest version stored in the update file (2.0.1.5) - "
            "Update file not modified");
}

}  // namespace
