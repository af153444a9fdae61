// The real executable, headless, tried as an attacker and a careless user
// would: signals in the middle of a batch, a closed error output, two
// copies writing into one folder, batches that fail.
#include "tests/ui/app/ProgramFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  QProcess::ExitStatus status = QProcess::CrashExit;
  int code = -1;
  QString errors;  // the error output, UTF-8
};

class HostileProgram : public Program {
 protected:
  // Starts the executable with these arguments; `asNobody` runs it as an
  // unprivileged user when the tests run as root (permissions mean nothing
  // to root), with the folders it needs opened up.
  void Start(QProcess& p, const QStringList& args, bool asNobody = false) {
    PrepareProcess(p);
    if (asNobody && ::geteuid() == 0) {
      OpenUpForNobody();
      p.setChildProcessModifier([] {
        ::setgroups(0, nullptr);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      });
    }
    p.start(binDir_ + "/Resize", args);
    ASSERT_TRUE(p.waitForStarted(60000));
  }
  Outcome Finish(QProcess& p) {
    Outcome o;
    EXPECT_TRUE(p.waitForFinished(180000));
    o.status = p.exitStatus();
    o.code = p.exitCode();
    o.errors = QString::fromUtf8(p.readAllStandardError());
    return o;
  }
  Outcome RunProcess(const QStringList& args, bool asNobody = false) {
    QProcess p;
    Start(p, args, asNobody);
    return Finish(p);
  }
  // The test's folders, searchable by all; data, config and out writable.
  void OpenUpForNobody() {
    for (const QString& f : {QString("data"), QString("config"), QString("out")}) QDir().mkpath(Path(f));
    ::chmod(QFile::encodeName(Root()).constData(), 0755);
    for (const QString& f : {QString("data"), QString("config"), QString("out")}) ChmodTree(Path(f), 0777, 0666);
  }
  static void ChmodTree(const QString& folder, mode_t dirMode, mode_t fileMode) {
    ::chmod(QFile::encodeName(folder).constData(), dirMode);
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      if (fi.isDir()) ChmodTree(fi.filePath(), dirMode, fileMode);
      else ::chmod(QFile::encodeName(fi.filePath()).constData(), fileMode);
    }
  }
  // Every entry of a folder, hidden ones included.
  QStringList Entries(const QString& folder) const {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  // Waits (serving nothing) until `folder` holds at least `count` visible
  // files, looking again whenever a file comes into it: false when the
  // process ends first, or after two minutes (a failure's bound).
  bool WaitForOutputs(QProcess& p, const QString& folder, int count) {
    const int changes = ::inotify_init1(IN_CLOEXEC);
    const int ended = int(::syscall(SYS_pidfd_open, pid_t(p.processId()), 0));
    if (changes >= 0) ::inotify_add_watch(changes, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    QDeadlineTimer bound(120000);
    bool found;
    while (!(found = QDir(folder).entryList(QDir::Files).size() >= count) && !bound.hasExpired()) {
      pollfd events[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
      if (::poll(events, 2, int(bound.remainingTime())) <= 0) continue;
      if (events[1].revents) {
        found = QDir(folder).entryList(QDir::Files).size() >= count;
        break;
      }
      char buffer[4096];
      [[maybe_unused]] const ssize_t n = ::read(changes, buffer, sizeof buffer);
    }
    if (changes >= 0) ::close(changes);
    if (ended >= 0) ::close(ended);
    return found;
  }
  void Pictures(const QString& folder, int count, int width = 1200, int height = 900) {
    for (int i = 0; i < count; ++i)
      WritePicture(Path(QStringLiteral("%1/p%2.jpg").arg(folder).arg(i, 2, 10, QChar('0'))), width, height,
                   QColor(40 + i * 5, 120, 200 - i * 3));
  }
};

// The kill test: SIGTERM in the middle of a batch stops it as a cancel that
// keeps what was done. The log is written, the exit code is 2, no
// temporary file stays, and every output is complete or absent.
TEST_F(HostileProgram, TerminatedMidBatchEndsCleanly) {
  Pictures("pics", 24);
  QDir().mkpath(Path("out"));
  QProcess p;
  Start(p, {"-run", "-w=2400", "-h=2400", "-quality=95", "-mask=%F_big", "-dest=out", "-autoclose", "pics"});
  ASSERT_TRUE(WaitForOutputs(p, Path("out"), 1)) << p.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
  const Outcome o = Finish(p);
  EXPECT_EQ(o.status, QProcess::NormalExit);
  EXPECT_EQ(o.code, 2) << o.errors.toStdString();
  const QStringList outputs = Entries(Path("out"));
  EXPECT_GE(outputs.size(), 1);
  EXPECT_LT(outputs.size(), 24);  // it stopped mid-batch
  for (const QString& name : outputs) {
    EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    EXPECT_EQ(PictureSize(Path("out/" + name)), QSize(2400, 1800)) << name.toStdString();
  }
  const QStringList log = SessionLog();
  EXPECT_TRUE(log.contains("Stopped by SIGTERM: the batch ends after the current picture")) << o.errors.toStdString();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) {
    return l.startsWith(QStringLiteral("%1 images processed").arg(outputs.size())) ||
           l.startsWith(QStringLiteral("%1 image processed").arg(outputs.size()));
  })) << log.join('\n').toStdString();
  EXPECT_TRUE(o.errors.contains("Stopped by SIGTERM"));
}

// SIGINT and SIGHUP are stops too; a second signal ends the program at once
// and still leaves no temporary file behind.
TEST_F(HostileProgram, SecondSignalEndsAtOnceWithoutTemporaryFiles) {
  Pictures("pics", 24);
  for (const int sig : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    QDir(Path("out")).removeRecursively();
    QDir().mkpath(Path("out"));
    QProcess p;
    Start(p, {"-run", "-w=4000", "-h=4000", "-quality=95", "-mask=%F_big", "-dest=out", "-autoclose", "pics"});
    ASSERT_TRUE(WaitForOutputs(p, Path("out"), 1));
    ::kill(pid_t(p.processId()), sig);
    ::kill(pid_t(p.processId()), sig);
    const Outcome o = Finish(p);
    EXPECT_TRUE(o.status == QProcess::CrashExit || o.code == 2) << o.code;
    for (const QString& name : Entries(Path("out"))) {
      EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
      EXPECT_EQ(PictureSize(Path("out/" + name)), QSize(4000, 3000)) << name.toStdString();
    }
  }
}

// An error output whose reader is gone ("Resize ... 2>&1 | (exit 0)") makes
// writes to it fail; it must not end the program.
TEST_F(HostileProgram, AClosedErrorOutputDoesNotEndTheProgram) {
  Pictures("pics", 2, 320, 240);
  WriteFile(Path("pics/broken.jpg"), "no picture");  // a warning for the error output
  QDir().mkpath(Path("out"));
  QProcess p;
  PrepareProcess(p);
  p.setChildProcessModifier([] {
    ::signal(SIGPIPE, SIG_DFL);
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(98);
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
  });
  p.start(binDir_ + "/Resize", {"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=out", "-autoclose", "pics"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 2);  // the broken picture
  EXPECT_EQ(PictureSize(Path("out/p00_s.jpg")), QSize(100, 75));
  EXPECT_EQ(PictureSize(Path("out/p01_s.jpg")), QSize(100, 75));
  const QStringList log = SessionLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const QString& l) { return l.startsWith("2 images processed (1 skipped)"); }));
}

// Two copies of the program writing the same name into one folder: the
// output is written by one of them only, and its content is the one that
// copy logged as saved; the other leaves it alone. Each output takes a
// while to encode after its existence check, so both copies check before
// either renames its output into place. Repeated, as it is a race.
TEST_F(HostileProgram, TwoInstancesNeverReplaceEachOthersOutputs) {
  WritePicture(Path("pics/a.jpg"), 1600, 1200);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    QDir(Path("out")).removeRecursively();
    QDir().mkpath(Path("out"));
    // Different sizes tell whose output the file is.
    const int widths[2] = {4000, 3600};
    QProcess p[2];
    for (int i = 0; i < 2; ++i) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("XDG_DATA_HOME", Path(QStringLiteral("data%1").arg(i)));
      env.insert("XDG_CONFIG_HOME", Path(QStringLiteral("config%1").arg(i)));
      env.insert("QT_QPA_PLATFORM", "offscreen");
      env.insert("LC_ALL", "C.UTF-8");
      p[i].setProcessEnvironment(env);
      p[i].setWorkingDirectory(Root());
    }
    for (int i = 0; i < 2; ++i)
      p[i].start(binDir_ + "/Resize", {"-run", QStringLiteral("-w=%1").arg(widths[i]), "-h=4000", "-quality=100",
                                       "-mask=%F", "-dest=out", "-autoclose", "pics"});
    for (QProcess& q : p) ASSERT_TRUE(q.waitForFinished(180000));

    int saved[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      QFile f(Path(QStringLiteral("data%1/Qel/Pictavo.log").arg(i)));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray bytes = f.readAll().mid(2);
      const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
      for (const QString& line : text.split("\r\n"))
        if (line.section('\t', 2) == QStringLiteral("Saved as \"%1\"").arg(Path("out/a.jpg"))) ++saved[i];
    }
    ASSERT_EQ(saved[0] + saved[1], 1) << "saved by both, or by none";
    EXPECT_EQ(Entries(Path("out")), QStringList{"a.jpg"});
    EXPECT_EQ(PictureSize(Path("out/a.jpg")).width(), widths[saved[0] ? 0 : 1]) << "the output was replaced";
    // The other one stopped at the conflict and said so.
    EXPECT_EQ(p[saved[0] ? 1 : 0].exitCode(), 2);
  }
}

// Without a display a batch that fails says so on its error output, as
// UTF-8 lines: each warning and error as it comes, and the summary.
TEST_F(HostileProgram, AFailingHeadlessBatchSaysWhyOnItsErrorOutput) {
  Pictures("pics", 1, 320, 240);
  WriteFile(Path("pics/broken.jpg"), "no picture at all");
  QDir().mkpath(Path("out"));
  Outcome o = RunProcess({"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=out", "-autoclose", "pics"});
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(o.errors.contains(QStringLiteral("QEL Pictavo: warning: ")) && o.errors.contains("broken.jpg"))
      << o.errors.toStdString();
  EXPECT_TRUE(o.errors.contains("QEL Pictavo: 1 image processed (1 skipped) in ")) << o.errors.toStdString();
  EXPECT_TRUE(o.errors.contains("QEL Pictavo: There were errors, check details for more information."));

  // A destination that takes no file: found once, before any picture is
  // read, not once per picture after decoding it.
  Pictures("many", 6, 320, 240);
  QDir().mkpath(Path("shut"));
  OpenUpForNobody();
  ::chmod(QFile::encodeName(Path("shut")).constData(), 0555);
  o = RunProcess({"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=shut", "-autoclose", "many"}, true);
  EXPECT_EQ(o.code, 2) << o.errors.toStdString();
  EXPECT_EQ(o.errors.count(QStringLiteral("No file can be written into \"%1\"").arg(Path("shut"))), 1)
      << o.errors.toStdString();
  EXPECT_FALSE(o.errors.contains("Error saving")) << o.errors.toStdString();
  EXPECT_TRUE(o.errors.contains("QEL Pictavo: 0 images processed (6 skipped) in ")) << o.errors.toStdString();
  EXPECT_TRUE(Entries(Path("shut")).isEmpty());
}

// A move whose source cannot be deleted (a read-only source folder) left
// the picture where it was: the batch failed at that, and says so.
TEST_F(HostileProgram, AMoveThatLeavesItsSourceIsAnError) {
  Pictures("pics", 2, 320, 240);
  QDir().mkpath(Path("out"));
  OpenUpForNobody();
  ChmodTree(Path("pics"), 0555, 0444);
  const Outcome o =
      RunProcess({"-run", "-w=100", "-h=100", "-action=move", "-dest=out", "-autoclose", "pics"}, true);
  ::chmod(QFile::encodeName(Path("pics")).constData(), 0755);
  EXPECT_EQ(o.code, 2) << o.errors.toStdString();
  EXPECT_TRUE(o.errors.contains(QStringLiteral("error: Unable to delete \"%1\"").arg(Path("pics/p00.jpg"))))
      << o.errors.toStdString();
  EXPECT_TRUE(QFile::exists(Path("pics/p00.jpg")));
  EXPECT_EQ(PictureSize(Path("out/p00.jpg")), QSize(100, 75));
}

// Options and no path: the program ends with 1 and says why.
TEST_F(HostileProgram, OptionsWithoutAPathSayWhy) {
  const Outcome o = RunProcess({"-run", "-w=100", "-h=100"});
  EXPECT_EQ(o.code, 1);
  EXPECT_TRUE(o.errors.contains("QEL Pictavo: No pictures to process: the command line names no file, folder or "
                                "pattern."))
      << o.errors.toStdString();
}

// FIFOs where the settings, the profiles and the logs belong: the program
// neither waits on them nor replaces them, and does its work.
TEST_F(HostileProgram, FifosAtTheSettingsPathsDoNotHangTheProgram) {
  Pictures("pics", 1, 320, 240);
  QDir().mkpath(Path("out"));
  QDir().mkpath(Path("config/Qel"));
  QDir().mkpath(Path("data/Qel"));
  const QStringList fifos = {Path("config/Qel/registry"), Path("data/Qel/resizer_profiles.ini"),
                             Path("data/Qel/Pictavo.log"), Path("list.fl")};
  for (const QString& f : fifos) ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0);
  Outcome o = RunProcess({"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=out", "-autoclose", "pics"});
  EXPECT_EQ(o.status, QProcess::NormalExit);
  EXPECT_EQ(o.code, 0) << o.errors.toStdString();
  EXPECT_EQ(PictureSize(Path("out/p00_s.jpg")), QSize(100, 75));
  // A list file that is a FIFO names nothing.
  o = RunProcess({"-run", "-fl", "list.fl"});
  EXPECT_EQ(o.status, QProcess::NormalExit);
  EXPECT_EQ(o.code, 1) << o.errors.toStdString();
  for (const QString& f : fifos) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f.toStdString();
  }
}

// A damaged registry store is set aside when the program writes its
// settings, and the session log says so with the kept copy's name.
TEST_F(HostileProgram, ADamagedStoreIsSetAsideWithALogLine) {
  Pictures("pics", 1, 320, 240);
  QDir().mkpath(Path("out"));
  WriteFile(Path("config/Qel/registry"), "\x01\x02 not a registry \xff\n");
  const Outcome o = RunProcess({"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=out", "-autoclose", "pics"});
  EXPECT_EQ(o.code, 0) << o.errors.toStdString();
  EXPECT_TRUE(QFile::exists(Path("config/Qel/registry.damaged")));
  const QString line = QStringLiteral("\"%1\" was damaged; it has been kept as \"%2\" and is written anew")
                           .arg(Path("config/Qel/registry"), Path("config/Qel/registry.damaged"));
  EXPECT_TRUE(SessionLog().contains(line)) << SessionLog().join('\n').toStdString();
  EXPECT_TRUE(o.errors.contains(line));
}

// Runs the executable with arguments as raw bytes (QProcess would encode
// them as text), headless, with the test's folders; its exit code.
int RunRaw(const QString& program, const QString& root, const std::vector<QByteArray>& args) {
  std::vector<QByteArray> store{QFile::encodeName(program)};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (QByteArray& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envStore;
  for (char** e = environ; *e; ++e) {
    const QByteArray v(*e);
    if (!v.startsWith("XDG_DATA_HOME=") && !v.startsWith("XDG_CONFIG_HOME=") && !v.startsWith("QT_QPA_PLATFORM=") &&
        !v.startsWith("LC_ALL="))
      envStore.push_back(v);
  }
  // English log lines, whatever language the machine speaks.
  envStore.push_back("LC_ALL=C.UTF-8");
  envStore.push_back("XDG_DATA_HOME=" + QFile::encodeName(root + "/data"));
  envStore.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(root + "/config"));
  envStore.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (QByteArray& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(root).constData());
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file whose name is no valid UTF-8 ("bad\xffname.jpg") is found by a
// folder scan, by an argument and by a list file, and its output is written
// beside it under the same bytes; the log shows the name with a
// replacement mark.
TEST_F(HostileProgram, NamesThatAreNoUtf8AreCarriedByteForByte) {
  WritePicture(Path("pics/ok.jpg"), 320, 240);
  const QByteArray folder = QFile::encodeName(Path("pics")) + '/';
  const QByteArray bad = folder + "bad\xffname.jpg";
  // Qt cannot remove what it cannot name: the test cleans up itself.
  struct Cleanup {
    QByteArray folder;
    ~Cleanup() {
      for (const char* name :
           {"bad\xffname.jpg", "bad\xffname_scan.jpg", "bad\xffname_arg.jpg", "bad\xffname_list.jpg"})
        ::unlink((folder + name).constData());
    }
  } cleanup{folder};
  ASSERT_EQ(::rename(QFile::encodeName(Path("pics/ok.jpg")).constData(), bad.constData()), 0);
  // A list file of 8-bit text naming it.
  {
    const int fd = ::open(QFile::encodeName(Path("list.txt")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray line = bad + "\n";
    ASSERT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
    ::close(fd);
  }
  struct Case {
    const char* tag;
    std::vector<QByteArray> source;
  } const cases[] = {
      {"scan", {QFile::encodeName(Path("pics"))}},
      {"arg", {bad}},
      {"list", {"-fl", QFile::encodeName(Path("list.txt"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::vector<QByteArray> args = {"-run", "-w=100", "-h=100", QByteArray("-mask=%F_") + c.tag, "-dest=same",
                                    "-autoclose"};
    args.insert(args.end(), c.source.begin(), c.source.end());
    EXPECT_EQ(RunRaw(binDir_ + "/Resize", Root(), args), 0);
    const QByteArray output = folder + "bad\xffname_" + c.tag + ".jpg";
    struct stat st {};
    ASSERT_EQ(::stat(output.constData(), &st), 0) << output.toStdString();
    // Looked at under a name the picture reader can take.
    const QString copy = Path(QStringLiteral("check_%1.jpg").arg(c.tag));
    ASSERT_EQ(::link(output.constData(), QFile::encodeName(copy).constData()), 0);
    EXPECT_EQ(PictureSize(copy), QSize(100, 75));
    const QString shown = Path(QStringLiteral("pics/bad\uFFFDname_%1.jpg").arg(c.tag));
    const QStringList log = SessionLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Saved as \"%1\"").arg(shown))) << log.join('\n').toStdString();
  }
}

}  // namespace
