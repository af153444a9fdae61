// The program and its update check: the check starts after the start-up is
// done and never holds up the start, a batch or the end; the option "co"
// writes the control file beside the program and ends.
#include "tests/support/LoopbackHttpServer.h"
#include "tests/ui/app/ProgramFixture.h"

#include "core/common/registry_access.h"
#include "support/VersionInfo.h"
#include "ui/app/Program.h"
#include "ui/update/UpdateCheck.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <csignal>

namespace {

// Notes what the program had done when the update question came.
class TQuestionUi : public TFakeUi {
 public:
  TTaskAnswer AskTask(const TTaskQuestion& question) override {
    if (program && program->Main()) imagesWhenAsked = int(program->Main()->FileList().size());
    return TFakeUi::AskTask(question);
  }
  TProgram* program = nullptr;
  int imagesWhenAsked = -1;
};

class ProgramUpdate : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    qputenv("NO_PROXY", "*");
    qputenv("no_proxy", "*");
    binDir_ = qEnvironmentVariable("PTV_BIN_DIR");
    ASSERT_FALSE(binDir_.isEmpty());
    ASSERT_TRUE(server_.Listening());
    RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server_.HostPort() + "/update");
  }
  void TearDown() override {
    program_.reset();
    UiTest::TearDown();
  }
  // Starts the program in-process with the update check on and without the
  // check's start delay; `whileRunning` runs every few milliseconds until
  // it closes the program.
  int Run(const QStringList& args, const std::function<void()>& whileRunning = {}) {
    TProgramOptions o;
    o.Arguments = args;
    o.LibraryFolder = binDir_;
    o.Ui = &ui_;
    o.UpdateCheck = true;
    o.ReleaseFolder = Path("release");
    o.ProgramFolder = Path("release");  // "co" writes its language pack below it
    program_ = std::make_unique<TProgram>(o);
    ui_.program = program_.get();
    program_->Start();
    if (TUpdateCheck* check = program_->UpdateCheck()) {
      // A server that hangs is ended only by closing the program here.
      TNetUpdaterSettings& s = check->Updater().Settings();
      s.StartDelayMs = 0;
      s.ConnectTimeoutMs = s.TotalTimeoutMs = 3600000;
    }
    QTimer poll;
    if (whileRunning) {
      QObject::connect(&poll, &QTimer::timeout, whileRunning);
      poll.start(5);
    }
    return ExecUntilEnd(*program_);
  }

  QString binDir_;
  TLoopbackHttpServer server_;
  TQuestionUi ui_;
  std::unique_ptr<TProgram> program_;
};

// The question comes once the main window holds its pictures; a server that
// never answers keeps neither the window nor the end of the program waiting.
TEST_F(ProgramUpdate, TheCheckRunsBehindTheReadyWindow) {
  WritePicture(Path("pics/a.jpg"), 64, 48);
  server_.SetAnswer(TLoopbackHttpServer::Stall());
  ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Accepted, false}};
  bool closed = false;
  const int code = Run({Path("pics")}, [this, &closed] {
    // The window is there and usable while the request hangs: the user
    // closes it.
    if (!closed && !server_.Requests().isEmpty() && program_->Main()->isVisible()) {
      closed = true;
      program_->Main()->close();
    }
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(ui_.tasks.size(), 1u);
  EXPECT_EQ(ui_.tasks[0].title, "Check for Update");
  EXPECT_EQ(ui_.imagesWhenAsked, 1);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_FALSE(program_->UpdateCheck()->Updater().Running());
  program_.reset();
}

// With "run" the batch goes on beside a silent check that hangs, and the
// program ends with the batch.
TEST_F(ProgramUpdate, ABatchIsNotHeldUp) {
  RegWriteBool(kSettingsKey, "NoUpdatePrompt", true);
  RegWriteBool(kSettingsKey, "UpdateCheck", true);
  server_.SetAnswer(TLoopbackHttpServer::Stall());
  WritePicture(Path("pics/a.jpg"), 640, 480);
  WritePicture(Path("pics/b.jpg"), 480, 640);
  QDir().mkpath(Path("out"));
  const int code =
      Run({"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=" + Path("out"), "-autoclose", Path("pics")});
  EXPECT_EQ(code, 0) << ui_.MessageTexts().join(" | ").toStdString();
  EXPECT_EQ(PictureSize(Path("out/a_s.jpg")), QSize(100, 75));
  EXPECT_EQ(PictureSize(Path("out/b_s.jpg")), QSize(75, 100));
  EXPECT_TRUE(ui_.tasks.empty());
  EXPECT_TRUE(ui_.messages.empty());
  program_.reset();
}

// A start that ends early (no pictures) starts no check.
TEST_F(ProgramUpdate, NoCheckAfterAFailedStart) {
  QDir().mkpath(Path("empty"));
  EXPECT_EQ(Run({Path("empty")}), 1);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"No images to process."}));
  EXPECT_FALSE(program_->UpdateCheck()->Updater().Running());
  program_.reset();
  EXPECT_TRUE(server_.Requests().isEmpty());
}

// "co" builds no image list: the release file is written and the program
// ends. The test program carries no version, so the file is left as it is.
TEST_F(ProgramUpdate, ReleaseOptionEndsTheStart) {
  WritePicture(Path("pics/a.jpg"), 64, 48);
  EXPECT_EQ(Run({"-co", Path("pics")}), 0);
  EXPECT_TRUE(ui_.openRequests.empty());
  EXPECT_TRUE(program_->Main()->FileList().isEmpty());
  EXPECT_EQ(ui_.MessageTexts(),
            QStringList({"Current version () is lower or equal to the latest version stored in the update file () "
                         "- Update file not modified"}));
  EXPECT_FALSE(program_->Batch()->Started());
  program_.reset();
  EXPECT_TRUE(server_.Requests().isEmpty());
}

// The deliverable writes the control file beside itself.
TEST_F(ProgramUpdate, TheExecutableWritesTheControlFile) {
  const QString prog = Path("prog");
  QDir().mkpath(prog);
  ASSERT_TRUE(QFile::copy(binDir_ + "/Resize", prog + "/Resize"));
  ASSERT_TRUE(QFile::copy(binDir_ + "/libqelptv.so", prog + "/libqelptv.so"));
  TVersionInfo info;
  info.SetFileName(prog + "/Resize");
  const QString version = info.FileVersion();
  ASSERT_FALSE(version.isEmpty());
  const QByteArray older = "0.9.0.0\t2020/01/01 10:00:00\r\n";
  WriteFile(prog + "/pictavo.htm", older);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", Path("data"));
  env.insert("XDG_CONFIG_HOME", Path("config"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(Root());
  auto read = [&prog] {
    QFile f(prog + "/pictavo.htm");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };

  p.start(prog + "/Resize", {"-co"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QByteArray written = read();
  const QList<QByteArray> lines = written.split('\n');
  ASSERT_EQ(lines.size(), 3);  // the new line, the older one, and nothing after the last CR LF
  EXPECT_TRUE(lines[0].startsWith(version.toUtf8() + '\t')) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith('\r'));
  EXPECT_EQ(lines[1] + '\n', older);

  // Again: the file names this version already.
  p.start(prog + "/Resize", {"-co"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardError().contains(
      QString("Current version (%1) is lower or equal to the latest version stored in the update file (%1) - Update "
              "file not modified")
          .arg(version)
          .toUtf8()));
  EXPECT_EQ(read(), written);
}

}  // namespace

namespace {

// Asks in a real modal dialog, whose own event loop runs while it waits.
class TModalQuestionUi : public TFakeUi {
 public:
  TTaskAnswer AskTask(const TTaskQuestion& question) override {
    tasks.push_back(question);
    QDialog dialog;
    dialog.setModal(true);
    if (whileAsked) QTimer::singleShot(0, &dialog, whileAsked);
    return TTaskAnswer{dialog.exec() == QDialog::Accepted ? TTaskAnswer::Accepted : TTaskAnswer::Rejected, false};
  }
  std::function<void()> whileAsked;
};

// SIGTERM while the update question waits for its answer ends the program
// (it stayed in the question's event loop for ever), and the question,
// never answered, leaves the stored choice as it was.
TEST_F(UiTest, AStopSignalDuringTheUpdateQuestionEndsTheProgram) {
  qputenv("NO_PROXY", "*");
  TLoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  RegWriteString(kNetUpdateKey, kUpdateAddressValue, "http://" + server.HostPort() + "/update");
  WritePicture(Path("pics/a.jpg"), 64, 48);
  TModalQuestionUi ui;
  TProgramOptions o;
  o.Arguments = {Path("pics")};
  o.LibraryFolder = qEnvironmentVariable("PTV_BIN_DIR");
  o.Ui = &ui;
  o.UpdateCheck = true;
  TProgram program(o);
  ui.whileAsked = [&program] { program.StopBySignal(SIGTERM); };
  program.Start();
  program.UpdateCheck()->Updater().Settings().StartDelayMs = 0;
  EXPECT_EQ(ExecUntilEnd(program, 60000), 2);
  EXPECT_EQ(ui.tasks.size(), 1u);
  // A value never stored reads as whatever default is asked.
  const auto stored = [](const char* name) {
    return RegReadBool(kSettingsKey, QLatin1String(name), true) == RegReadBool(kSettingsKey, QLatin1String(name), false);
  };
  EXPECT_FALSE(stored("UpdateCheck"));
  EXPECT_FALSE(stored("NoUpdatePrompt"));
  EXPECT_TRUE(server.Requests().isEmpty());
}

}  // namespace
