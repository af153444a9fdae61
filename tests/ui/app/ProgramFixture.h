#pragma once
// The program from its start to its end: in-process through TProgram, and
// as the real executable (build/bin/Resize), headless, with the test's own
// folders as its data and configuration folders.
#include "tests/ui/batch/BatchFixture.h"

#include "ui/app/Program.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <memory>

// Runs a started program's event loop until the program ends. Should it not
// end by itself within `ms`, the test fails and its open questions and main
// window are closed, so that the run ends all the same.
inline int ExecUntilEnd(TProgram& program, int ms = 120000) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&program] {
    ADD_FAILURE() << "the program did not end";
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) d->reject();
    if (program.Main()) program.Main()->close();
  });
  watchdog.start(ms);
  return program.Exec();
}

// How a program run in a process of its own ended: its exit code (-1 when
// it did not end normally) and what it wrote on its error output.
struct RunOutcome {
  int code = -1;
  QString errors;
};

// Runs `program` in `folder` and waits for its end; a run that does not end
// within three minutes fails the test and is killed.
inline RunOutcome RunToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                           const QString& folder) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.start(program, args);
  RunOutcome o;
  if (!p.waitForFinished(180000)) {
    ADD_FAILURE() << "the run did not end";
    p.kill();
    p.waitForFinished();
    return o;
  }
  o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  o.errors = QString::fromUtf8(p.readAllStandardError());
  return o;
}

class Program : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    binDir_ = qEnvironmentVariable("PTV_BIN_DIR");
    ASSERT_FALSE(binDir_.isEmpty());
  }
  // The real executable, headless, with this test's folders as its own.
  void PrepareProcess(QProcess& p) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", Path("data"));
    env.insert("XDG_CONFIG_HOME", Path("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The program speaks the locale's language when it ships a pack for it:
    // these tests read its English log lines.
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(Root());
  }
  // The program in-process with these arguments, its libraries from
  // `libraryFolder` (default: the build's).
  TProgramOptions Options(const QStringList& args, const QString& libraryFolder = {}) {
    TProgramOptions o;
    o.Arguments = args;
    o.LibraryFolder = libraryFolder.isEmpty() ? binDir_ : libraryFolder;
    o.Ui = &ui_;
    return o;
  }
  // Runs the program in-process with these arguments until it ends.
  int Run(const QStringList& args, const QString& libraryFolder = {}) {
    program_ = std::make_unique<TProgram>(Options(args, libraryFolder));
    program_->Start();
    return ExecUntilEnd(*program_);
  }
  // Starts it, and runs its first activation as the window's first showing
  // would, without an event loop.
  void StartActivated(const QStringList& args, const QString& libraryFolder = {}) {
    program_ = std::make_unique<TProgram>(Options(args, libraryFolder));
    program_->Start();
    program_->FirstActivation();
  }
  // The session log, oldest line first (text column only).
  QStringList SessionLog() const {
    QFile f(Path("data/Qel/Pictavo.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll().mid(2);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    QStringList lines;
    for (const QString& l : text.split("\r\n")) lines.prepend(l.section('\t', 2));
    return lines;
  }
  void TearDown() override {
    program_.reset();
    UiTest::TearDown();
  }

  QString binDir_;
  TFakeUi ui_;
  std::unique_ptr<TProgram> program_;
};
