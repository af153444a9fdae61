// The program's side of the update check: the question and its stored
// answers, the result boxes and the link they open, and whole checks
// against a loopback server, every box on the UI thread.
#include "tests/support/LoopbackHttpServer.h"
#include "tests/ui/main/UiTestSupport.h"

#include "core/common/registry_access.h"
#include "platform/registry.h"
#include "support/TextStorage.h"
#include "ui/main/MainTexts.h"
#include "ui/main/MainWindow.h"
#include "ui/update/UpdateCheck.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

// Records on which thread each box and question came.
class TThreadCheckingUi : public TFakeUi {
 public:
  int ShowMessage(const TMessageBox& box) override {
    if (QThread::currentThread() != qApp->thread()) ++offUiThread;
    return TFakeUi::ShowMessage(box);
  }
  TTaskAnswer AskTask(const TTaskQuestion& question) override {
    if (QThread::currentThread() != qApp->thread()) ++offUiThread;
    return TFakeUi::AskTask(question);
  }
  int offUiThread = 0;
};

bool ServeEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 120000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class UpdateCheck : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    qputenv("NO_PROXY", "*");
    qputenv("no_proxy", "*");
  }
  void TearDown() override {
    check_.reset();
    UiTest::TearDown();
  }
  TUpdateCheck& NewCheck() {
    // As the main window's link store: asked for the download page, which
    // only a pack may add.
    tsLinks_.SetMissingTextsExpected(true);
    check_ = std::make_unique<TUpdateCheck>(ui_, &ts_, &tsLinks_);
    check_->Updater().SetCurrentVersion(QStringLiteral("1.0.0.1"));
    check_->Updater().Settings().StartDelayMs = 0;
    return *check_;
  }
  // Runs one background check to its end.
  void RunCheck() {
    check_->Start();
    ASSERT_TRUE(check_->Updater().Running());
    ASSERT_TRUE(ServeEventsUntil([this] { return !check_->Updater().Running(); })) << "the check did not end";
  }
  static bool Stored(const QString& name, bool def) { return RegReadBool(kSettingsKey, name, def); }
  static bool IsStored(const QString& name) {
    return plat::Registry::ValueExists(plat::RegRoot::CurrentUser, kSettingsKey, name);
  }

  TThreadCheckingUi ui_;
  TTextStorage ts_{QStringLiteral("Ts"), nullptr, MainTsTexts()};
  TTextStorage tsLinks_{QStringLiteral("TsLinks"), nullptr, MainTsLinksTexts()};
  std::unique_ptr<TUpdateCheck> check_;
};

TEST_F(UpdateCheck, ProgramSettings) {
  TUpdateCheck& c = NewCheck();
  const TNetUpdaterSettings& s = c.Updater().Settings();
  EXPECT_EQ(s.ControlFile, "pictavo.htm");
  EXPECT_EQ(s.DaysBetweenCheck, 3);
  EXPECT_EQ(s.SaveKey, "Software\\Qel\\Pictavo\\NetUpdate");
  EXPECT_EQ(s.WebBaseForUpdateFiles, kDefaultUpdateAddress);
  EXPECT_TRUE(kDefaultUpdateAddress.startsWith("https://"));
  EXPECT_TRUE(QUrl(kDefaultUpdateAddress).host().endsWith(".example"));
  // The address is a setting of the registry store.
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "https://updates.test/pictavo");
  EXPECT_EQ(NewCheck().Updater().Settings().WebBaseForUpdateFiles, "https://updates.test/pictavo");
  // An empty address switches the check off.
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "");
  EXPECT_FALSE(NewCheck().Updater().CheckForUpdate(true));
}

TEST_F(UpdateCheck, QuestionAndItsStoredAnswer) {
  using A = TTaskAnswer;
  struct Case {
    const char* what;
    int noPrompt;     // stored "NoUpdatePrompt": -1 missing, else 0/1
    int updateCheck;  // stored "UpdateCheck": -1 missing, else 0/1
    std::optional<A> answer;  // the question's answer; nothing: it must not be asked
    bool can;
    int storedCheck;     // "UpdateCheck" afterwards (-1 missing)
    int storedNoPrompt;  // "NoUpdatePrompt" afterwards (-1 missing)
  } const cases[] = {
      {"first time, Yes", -1, -1, A{A::Accepted, false}, true, 1, 0},
      {"first time, No and do not ask again", -1, -1, A{A::Rejected, true}, false, 0, 1},
      {"first time, Yes and do not ask again", -1, -1, A{A::Accepted, true}, true, 1, 1},
      {"closed with Escape", -1, -1, A{A::Cancelled, false}, false, 0, 0},
      {"asking is on even with a stored No", 0, 0, A{A::Accepted, false}, true, 1, 0},
      {"not asked: the stored No holds", 1, 0, std::nullopt, false, 0, 1},
      {"not asked: the stored Yes holds", 1, 1, std::nullopt, true, 1, 1},
      {"not asked: no stored answer is Yes", 1, -1, std::nullopt, true, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Registry::DeleteKey(plat::RegRoot::CurrentUser, kSettingsKey);
    if (c.noPrompt >= 0) RegWriteBool(kSettingsKey, "NoUpdatePrompt", c.noPrompt == 1);
    if (c.updateCheck >= 0) RegWriteBool(kSettingsKey, "UpdateCheck", c.updateCheck == 1);
    ui_.tasks.clear();
    if (c.answer) ui_.taskAnswers = {*c.answer};
    TUpdateCheck& check = NewCheck();
    bool can = true;
    check.Request(can);
    EXPECT_EQ(can, c.can);
    EXPECT_EQ(ui_.tasks.size(), c.answer ? 1u : 0u);
    EXPECT_EQ(check.UpdateAnswered(), c.answer && c.can);
    EXPECT_EQ(IsStored("UpdateCheck") ? int(Stored("UpdateCheck", false)) : -1, c.storedCheck);
    EXPECT_EQ(IsStored("NoUpdatePrompt") ? int(Stored("NoUpdatePrompt", false)) : -1, c.storedNoPrompt);
  }
  // The question as it is shown.
  ui_.taskAnswers = {A{A::Rejected, false}};
  plat::Registry::DeleteKey(plat::RegRoot::CurrentUser, kSettingsKey);
  bool can = true;
  NewCheck().Request(can);
  ASSERT_EQ(ui_.tasks.size(), 1u);
  const TTaskQuestion& q = ui_.tasks[0];
  EXPECT_EQ(q.owner, nullptr);
  EXPECT_EQ(q.title, "Check for Update");
  EXPECT_EQ(q.instruction, "Do you want to check the internet for an updated version?");
  EXPECT_EQ(q.acceptText, "&Yes");
  EXPECT_EQ(q.rejectText, "&No");
  EXPECT_EQ(q.verificationText, "Do not ask again");
}

TEST_F(UpdateCheck, ResultBoxesAndTheLink) {
  struct Case {
    const char* what;
    bool avail;
    bool answered;  // the user asked for this check
    int boxAnswer;
    const char* link;   // the web site's address as "TsLinks" holds it
    const char* box;    // the box shown, nullptr: none
    const char* opened; // the address opened, nullptr: none
  } const cases[] = {
      {"newer, Yes", true, false, mbYes, nullptr, "A new version is available. Do you want to visit the website?",
       "https://www.qel-pictavo.example/"},
      {"newer, No", true, true, mbNo, nullptr, "A new version is available. Do you want to visit the website?",
       nullptr},
      {"newer, a translated address", true, false, mbYes, "http://www.qel-pictavo.example/fr/",
       "A new version is available. Do you want to visit the website?", "http://www.qel-pictavo.example/fr/"},
      {"newer, an address that is no web page", true, false, mbYes, "file:///etc/passwd",
       "A new version is available. Do you want to visit the website?", nullptr},
      {"newer, a script address", true, false, mbYes, "javascript:alert(1)",
       "A new version is available. Do you want to visit the website?", nullptr},
      {"newer, a command", true, false, mbYes, "xdg-open /etc/passwd; rm -rf ~",
       "A new version is available. Do you want to visit the website?", nullptr},
      {"up to date, asked for", false, true, mbOK, nullptr, "Your version is up to date.", nullptr},
      {"up to date, not asked for", false, false, mbOK, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.messages.clear();
    ui_.urls.clear();
    ui_.answers = {c.boxAnswer};
    tsLinks_.SetItems(c.link ? QStringList{QString::fromUtf8(c.link)} : MainTsLinksTexts());
    TUpdateCheck& check = NewCheck();
    if (c.answered) {
      ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Accepted, false}};
      bool can = false;
      check.Request(can);
    }
    check.Report(c.avail);
    if (c.box) {
      ASSERT_EQ(ui_.messages.size(), 1u);
      const TMessageBox& b = ui_.messages[0];
      EXPECT_EQ(b.text, c.box);
      EXPECT_EQ(b.title, "QEL Pictavo");
      EXPECT_EQ(b.owner, nullptr);
      EXPECT_EQ(b.icon, TMsgIcon::Question);
      EXPECT_EQ(b.buttons, c.avail ? (mbYes | mbNo) : mbOK);
    } else {
      EXPECT_TRUE(ui_.messages.empty());
    }
    EXPECT_EQ(ui_.urls, c.opened ? QStringList{QString::fromUtf8(c.opened)} : QStringList());
  }
  // Without a browser to open it, the address is named in a box of its own.
  ui_.messages.clear();
  ui_.answers = {mbYes};
  ui_.browser = false;
  tsLinks_.SetItems(MainTsLinksTexts());
  NewCheck().Report(true);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"A new version is available. Do you want to visit the website?",
                                             "No program was found to open \"" + kHomePageLink + "\"."}));
  // Failures are silent.
  ui_.messages.clear();
  NewCheck().Failure("Tx error: Irrelevant update data", 100);
  EXPECT_TRUE(ui_.messages.empty());
}

// Translated result texts come from the main window's store.
TEST_F(UpdateCheck, TranslatedResult) {
  QStringList items = ts_.DesignItems();
  items[items.indexOf("Your version is up to date.")] = "Votre version est à jour.";
  ts_.SetItems(items);
  TUpdateCheck& check = NewCheck();
  ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Accepted, false}};
  bool can = false;
  check.Request(can);
  check.Report(false);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"Votre version est à jour."}));
}

// ---- whole checks against a loopback server ---------------------------------------

TEST_F(UpdateCheck, AskedCheckFindsANewerVersion) {
  TLoopbackHttpServer server;
  server.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "1.0.0.2\t2024/05/01 10:00:00\r\n"));
  // An address without a scheme, as a user may type it.
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, server.HostPort() + "/update");
  NewCheck();
  ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Accepted, false}};
  ui_.answers = {mbYes};
  RunCheck();
  EXPECT_EQ(ui_.tasks.size(), 1u);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"A new version is available. Do you want to visit the website?"}));
  EXPECT_EQ(ui_.urls, QStringList({kHomePageLink}));
  EXPECT_EQ(ui_.offUiThread, 0);
  ASSERT_EQ(server.Requests().size(), 1);
  EXPECT_TRUE(server.Requests()[0].startsWith("GET /update/pictavo.htm HTTP/1.0\r\n"));
  // Done for three days: the next start neither asks nor sends.
  ui_.tasks.clear();
  ui_.messages.clear();
  NewCheck();
  RunCheck();
  EXPECT_TRUE(ui_.tasks.empty());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(UpdateCheck, AskedCheckWhenUpToDate) {
  TLoopbackHttpServer server;
  server.SetAnswer(TLoopbackHttpServer::Reply(200, "OK", "1.0.0.1\t2024/05/01 10:00:00\r\n"));
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server.HostPort() + "/update");
  NewCheck();
  ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Accepted, false}};
  RunCheck();
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"Your version is up to date."}));
  EXPECT_EQ(ui_.offUiThread, 0);
}

// Not prompted ("NoUpdatePrompt" with "UpdateCheck"): the check runs
// silently, and an answer that is no control file shows nothing.
TEST_F(UpdateCheck, UnpromptedChecksAreQuiet) {
  TLoopbackHttpServer server;
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server.HostPort() + "/update");
  RegWriteBool(kSettingsKey, "NoUpdatePrompt", true);
  RegWriteBool(kSettingsKey, "UpdateCheck", true);
  for (const auto& answer : {TLoopbackHttpServer::Reply(200, "OK", "1.0.0.1\r\n"),
                             TLoopbackHttpServer::Reply(200, "OK", "<html>Sign in to the network</html>"),
                             TLoopbackHttpServer::Reply(503, "Service Unavailable", "")}) {
    plat::Registry::DeleteKey(plat::RegRoot::CurrentUser, kNetUpdateKey);
    RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server.HostPort() + "/update");
    server.SetAnswer(answer);
    NewCheck();
    RunCheck();
  }
  EXPECT_EQ(server.Requests().size(), 3);
  EXPECT_TRUE(ui_.tasks.empty());
  EXPECT_TRUE(ui_.messages.empty());
  // With "UpdateCheck" off nothing is sent at all.
  RegWriteBool(kSettingsKey, "UpdateCheck", false);
  plat::Registry::DeleteKey(plat::RegRoot::CurrentUser, kNetUpdateKey);
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server.HostPort() + "/update");
  NewCheck();
  RunCheck();
  EXPECT_EQ(server.Requests().size(), 3);
}

// Closing the program during a stalled request ends it at once (the time-outs
// are far longer than the test may run) and shows nothing.
TEST_F(UpdateCheck, ClosingAbortsAStalledCheck) {
  TLoopbackHttpServer server;
  server.SetAnswer(TLoopbackHttpServer::Stall());
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server.HostPort() + "/update");
  TUpdateCheck& check = NewCheck();
  check.Updater().Settings().ConnectTimeoutMs = 3600000;
  check.Updater().Settings().TotalTimeoutMs = 3600000;
  ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Accepted, false}};
  check.Start();
  ASSERT_TRUE(ServeEventsUntil([this] { return !ui_.tasks.empty(); }));
  ASSERT_TRUE(server.WaitForRequests(1));
  check_.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui_.messages.empty());
}

// ---- the option "co" ----------------------------------------------------------------------

TEST_F(UpdateCheck, ControlFileOfARelease) {
  // The test program has no version record: its version is empty, which is
  // never newer than anything.
  const QString folder = Path("release");
  EXPECT_TRUE(WriteUpdateControlFile(ui_, folder));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text,
            "Current version () is lower or equal to the latest version stored in the update file () - Update file "
            "not modified");
  EXPECT_EQ(ui_.messages[0].title, "QEL Pictavo");
  EXPECT_FALSE(QFile::exists(folder + "/pictavo.htm"));

  // A file that cannot be written is reported, not passed over.
  ui_.messages.clear();
  QDir().mkpath(Path("blocked/pictavo.htm"));
  EXPECT_FALSE(WriteUpdateControlFile(ui_, Path("blocked")));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(ui_.messages[0].text.startsWith("The update file \"" + Path("blocked/pictavo.htm") +
                                              "\" cannot be written: "))
      << ui_.messages[0].text.toStdString();
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Error);
}

}  // namespace
