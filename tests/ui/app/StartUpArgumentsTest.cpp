// The real executable's start-up, as a power user drives it from scripts,
// cron and ssh: what each argument means (a value is never a picture
// source, an unknown option is named, a profile number is wholly a number),
// what the lines of a list file may name, and a display that cannot be
// opened.
#include "platform/names.h"
#include "tests/ui/app/ProgramFixture.h"

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

class StartUp : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    WritePicture(Path("photos/a.jpg"), 320, 240);
    WritePicture(Path("out/o.jpg"), 320, 240);
    ASSERT_TRUE(QDir().mkpath(Path("a")));
  }
  // The test's folders as the program's, no display; `extra` adds or
  // (with an empty value) removes variables.
  QProcessEnvironment Environment(const QMap<QString, QString>& extra = {}) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert("XDG_DATA_HOME", Path("data"));
    env.insert("XDG_CONFIG_HOME", Path("config"));
    env.insert("LC_ALL", "C.UTF-8");
    for (auto it = extra.begin(); it != extra.end(); ++it) {
      if (it.value().isEmpty()) env.remove(it.key());
      else env.insert(it.key(), it.value());
    }
    return env;
  }
  RunOutcome Run(const QStringList& args, const QProcessEnvironment& env) const {
    return RunToEnd(binDir_ + "/Resize", args, env, Root());
  }
  // The names in a folder as the system has them, bytes and all.
  QList<QByteArray> ByteNames(const QString& folder) const {
    QList<QByteArray> names;
    DIR* d = ::opendir(plat::SystemName(folder).constData());
    if (!d) return names;
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names << QByteArray(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  QStringList Outputs(const QString& folder) const {
    return QDir(Path(folder)).entryList(QDir::Files, QDir::Name);
  }
};

// Each command line with what it must make of its arguments, through the
// real start-up and batch.
TEST_F(StartUp, EveryArgumentMeansWhatItSays) {
  // A name that is no UTF-8 beside a plain one.
  WritePicture(Path("bytes/plain.jpg"), 320, 240);
  WritePicture(Path("bytes/tmp.jpg"), 320, 240);
  ASSERT_EQ(::rename(plat::SystemName(Path("bytes/tmp.jpg")).constData(),
                     (plat::SystemName(Path("bytes")) + "/caf\xe9.jpg").constData()),
            0);
  WriteFile(Path("data/Qel/resizer_profiles.ini"),
            "[Huge]\nWidth=9\nHeight=0x7fffffff\n"
            "[Hand]\nWidth=40px\nHeight= 30 \n"
            "[Odd]\nWidth=40\nHeight=30\nQuality=9O\n");

  struct Case {
    const char* what;
    QStringList args;
    int code;
    QString folder;         // where the outputs are looked for
    QStringList outputs;    // what that folder holds afterwards
    QStringList saidOnce;   // each said exactly once on the error output
  } const cases[] = {
      {"values given as the next argument", {"-run", "-w", "100", "-h", "100", "-mask=%F_s", "-dest", "out", "photos"},
       0, "out", {"a_s.jpg", "o.jpg"}, {}},
      {"an unknown option whose text names a folder",
       {"-run", "-w=100", "-h=100", "-mask=%F_x", "-dest=out", "-xyz=a/.."}, 1, "out", {"o.jpg"},
       {"Unknown option \"xyz\": it is ignored.", "No pictures to process"}},
      {"unknown options are named and the run goes on",
       {"-qualty=5", "-run", "-widht=300", "-w=100", "-h=100", "-mask=%F_q", "-dest=out", "photos"}, 0, "out",
       {"a_q.jpg", "o.jpg"},
       {"Unknown option \"qualty\": it is ignored.", "Unknown option \"widht\": it is ignored."}},
      {"a refused value is said once", {"-run", "-w=abc", "-h=100", "-dest=out", "photos"}, 1, "out", {"o.jpg"},
       {"Invalid parameter or value: w=abc"}},
      {"a profile number that is not wholly a number",
       {"-run", "-profile=Huge", "-mask=%F_h", "-dest=out", "photos"}, 1, "out", {"o.jpg"},
       {"The value \"0x7fffffff\" of \"Height\" in the profile \"Huge\" is not a number: it is not used."}},
      {"a quality that is not wholly a number", {"-run", "-profile=Odd", "-mask=%F_o", "-dest=out", "photos"}, 1,
       "out", {"o.jpg"}, {"The value \"9O\" of \"Quality\" in the profile \"Odd\" is not a number"}},
      {"a profile size with its unit", {"-run", "-profile=Hand", "-mask=%F_p", "-dest=out", "photos"}, 0, "out",
       {"a_p.jpg", "o.jpg"}, {}},
      {"the default mask whatever the name's bytes", {"-run", "-w=100", "-h=100", "-dest=out2", "bytes"}, 0, "", {},
       {}},
      {"an option given twice keeps its first value and says so",
       {"-run", "-w=50", "-W=70", "-h=100", "-mask=%F_a", "-mask=%F_b", "-dest=out", "-dest=photos",
        "-format=png", "-format=jpg", "photos"},
       0, "out", {"a_a.png", "o.jpg"},
       {"The option \"w\" is given more than once; its first value, \"50\", is used.",
        "The option \"mask\" is given more than once; its first value, \"%F_a\", is used.",
        "The option \"dest\" is given more than once; its first value, \"out\", is used.",
        "The option \"format\" is given more than once; its first value, \"png\", is used."}},
      {"a name not found before the one taken", {"-run", "-w=100", "-h=100", "-mask=%F_n", "-dest=out", "nope.jpg",
       "photos"}, 2, "out", {"a_n.jpg", "o.jpg"}, {"File or folder \"nope.jpg\" not found."}},
      {"a pattern in a folder that is not there", {"-run", "-w=100", "-h=100", "-mask=%F_t", "-dest=out",
       "none/*.jpg", "photos"}, 2, "out", {"a_t.jpg", "o.jpg"}, {"File or folder \"none/*.jpg\" not found."}},
      {"a folder as the list file", {"-run", "-w=100", "-h=100", "-dest=out", "-fl=a"}, 1, "out", {"o.jpg"},
       {"\"a\" is a folder, not a list file."}},
  };
  ASSERT_TRUE(QDir().mkpath(Path("out2")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& f : Outputs("out"))
      if (f != "o.jpg") QFile::remove(Path("out/" + f));
    const RunOutcome o = Run(c.args, Environment());
    EXPECT_EQ(o.code, c.code) << o.errors.toStdString();
    if (!c.folder.isEmpty()) {
      EXPECT_EQ(Outputs(c.folder), c.outputs) << o.errors.toStdString();
    }
    for (const QString& said : c.saidOnce) {
      EXPECT_EQ(o.errors.count(said), 1) << said.toStdString() << "\n" << o.errors.toStdString();
      // What is said is in the session's log too.
      if (said.startsWith("Unknown option") || said.startsWith("The option") || said.startsWith("File or folder") ||
          said.endsWith("not a list file.")) {
        const QStringList log = SessionLog();
        EXPECT_TRUE(log.contains(said)) << log.join('\n').toStdString();
      }
    }
    if (c.outputs.contains("a_p.jpg")) {
      EXPECT_EQ(PictureSize(Path("out/a_p.jpg")), QSize(40, 30));
    }
    if (c.outputs.contains("a_a.png")) {
      EXPECT_EQ(PictureSize(Path("out/a_a.png")), QSize(50, 38));
    }
  }
  // No "[%P]" left in any name, and the bytes of the odd name kept.
  EXPECT_EQ(ByteNames(Path("out2")), QList<QByteArray>({"caf\xe9.jpg", "plain.jpg"}));
}

// A list file's lines are judged by the path they name: an encoded NUL in
// a file URI, a broken escape and a line too long to hold are refused with a
// message that says which, and never widen what is processed. Each line left
// out is in the session's log, and the exit code says that pictures were
// left out: a cron job that drops the error output learns it all the same.
TEST_F(StartUp, ListLinesNeverWidenWhatIsProcessed) {
  WritePicture(Path("base/pics/b.jpg"), 320, 240);
  WritePicture(Path("base/other.jpg"), 320, 240);
  QString dots;
  for (int i = 0; i < 40000; ++i) dots += "./";
  struct Case {
    const char* what;
    QString line;
    int code;
    QStringList outputs;
    QString said;  // the line's message, said once and logged; empty: none
  } const cases[] = {
      {"an encoded NUL before the root", "file:///%00/tmp", 2, {"a_l.jpg", "o.jpg"},
       "Line 1 of the list file \"" + Path("list.txt") + "\" holds a NUL character: it is damaged and skipped."},
      {"an encoded NUL before a folder", "file:///%00" + Path("base"), 2, {"a_l.jpg", "o.jpg"},
       "holds a NUL character"},
      {"a line longer than any path", Path("base/") + dots + "pics/b.jpg", 2, {"a_l.jpg", "o.jpg"},
       "is longer than"},
      {"a lone percent sign", "file://" + Path("base/%"), 2, {"a_l.jpg", "o.jpg"},
       "Line 1 of the list file \"" + Path("list.txt") + "\" is no valid address of a file on this computer: it is "
       "skipped."},
      {"an escape that is no hexadecimal", "file://" + Path("base/%zz.jpg"), 2, {"a_l.jpg", "o.jpg"},
       "is no valid address of a file on this computer"},
      {"a name that is not there", Path("base/gone.jpg"), 2, {"a_l.jpg", "o.jpg"},
       "File or folder \"" + Path("base/gone.jpg") + "\" not found."},
      {"this computer by its name", "file://localhost" + Path("base/other.jpg"), 0,
       {"a_l.jpg", "o.jpg", "other_l.jpg"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& f : Outputs("out"))
      if (f != "o.jpg") QFile::remove(Path("out/" + f));
    QFile::remove(Path("data/Qel/Pictavo.log"));
    WriteFile(Path("list.txt"), (c.line + "\n" + Path("photos/a.jpg") + "\n").toUtf8());
    const RunOutcome o = Run({"-fl=list.txt", "-run", "-w=50", "-h=50", "-mask=%F_l", "-dest=out"}, Environment());
    EXPECT_EQ(o.code, c.code) << o.errors.toStdString();
    EXPECT_EQ(Outputs("out"), c.outputs) << o.errors.toStdString();
    if (c.said.isEmpty()) {
      EXPECT_FALSE(o.errors.contains("Warning")) << o.errors.toStdString();
      continue;
    }
    EXPECT_EQ(o.errors.count(c.said), 1) << o.errors.toStdString();
    const QStringList log = SessionLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.contains(c.said); }))
        << log.join('\n').toStdString();
  }
}

// Millions of lines naming "/" were told one by one: 84 s and 1.8 GB on the
// error output. Each kind of refused line is named for the first ten and
// then counted in one line, on the error output and in the log alike.
TEST_F(StartUp, RefusedListLinesAreNamedTenTimesThenCounted) {
  QByteArray list;
  for (int i = 0; i < 5000; ++i) list += "/\n";
  for (int i = 0; i < 3000; ++i) list += QByteArray("/x\0y\n", 5);
  list += (Path("photos/a.jpg") + "\n").toUtf8();
  WriteFile(Path("list.txt"), list);
  const RunOutcome o = Run({"-fl=list.txt", "-run", "-w=50", "-h=50", "-mask=%F_c", "-dest=out"}, Environment());
  EXPECT_EQ(o.code, 2) << o.errors.left(4000).toStdString();
  EXPECT_EQ(Outputs("out"), QStringList({"a_c.jpg", "o.jpg"}));
  const QString list0 = "the list file \"" + Path("list.txt") + "\"";
  const QString roots = "The list file \"" + Path("list.txt") +
                        "\" holds 5000 lines naming the root folder \"/\", none scanned; the first 10 are named above.";
  const QString nuls = "The list file \"" + Path("list.txt") +
                       "\" holds 3000 lines with a NUL character, all skipped; the first 10 are named above.";
  EXPECT_EQ(o.errors.count("names the root folder \"/\": it is not scanned."), 10);
  EXPECT_EQ(o.errors.count("holds a NUL character: it is damaged and skipped."), 10);
  EXPECT_EQ(o.errors.count(roots), 1) << o.errors.left(4000).toStdString();
  EXPECT_EQ(o.errors.count(nuls), 1) << o.errors.left(4000).toStdString();
  EXPECT_LT(o.errors.count(list0), 30);
  const QStringList log = SessionLog();
  EXPECT_TRUE(log.contains(roots));
  EXPECT_TRUE(log.contains(nuls));
  EXPECT_LT(log.size(), 100);
}

// The log says why a batch without a display stopped: the output was there
// and nobody could be asked, not that a user cancelled; in the language in
// use, as every other line of it.
TEST_F(StartUp, ABatchStoppedByAnExistingOutputSaysWhy) {
  struct Case {
    const char* locale;
    QString said;
  } const cases[] = {
      {"C.UTF-8", "\"" + Path("out/a_r.jpg") + "\" already exists; there is no display to ask, so the batch stops."},
      {"de_DE.UTF-8", "\"" + Path("out/a_r.jpg") +
                          "\" existiert bereits; es gibt keinen Bildschirm für die Rückfrage, daher endet der Stapel."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // The language is the locale's at the first start only.
    QDir(Path("config")).removeRecursively();
    QFile::remove(Path("data/Qel/Pictavo.log"));
    WritePicture(Path("out/a_r.jpg"), 20, 20);
    const RunOutcome o = Run({"-run", "-w=100", "-h=100", "-mask=%F_r", "-dest=out", "photos"},
                             Environment({{"LC_ALL", QString::fromLatin1(c.locale)}}));
    EXPECT_EQ(o.code, 2) << o.errors.toStdString();
    EXPECT_EQ(o.errors.count(c.said), 1) << o.errors.toStdString();
    EXPECT_EQ(PictureSize(Path("out/a_r.jpg")), QSize(20, 20));
    const QStringList log = SessionLog();
    EXPECT_TRUE(log.contains(c.said)) << log.join('\n').toStdString();
    for (const char* cancelled : {"Operation cancelled by user", "Vom Benutzer abgebrochen"})
      EXPECT_FALSE(log.contains(QString::fromLatin1(cancelled))) << log.join('\n').toStdString();
  }
}

// ".." in a path is the system's: after a link it leaves the folder the
// link leads to, and after a folder that is not there it names nothing. A
// move must take the pictures "ls" shows there, and no others.
TEST_F(StartUp, DotLevelsInAPathAreResolvedAsTheSystemDoes) {
  WritePicture(Path("far/pics/f.jpg"), 320, 240);
  WritePicture(Path("far/g.jpg"), 320, 240);
  WritePicture(Path("here/h.jpg"), 320, 240);
  ASSERT_TRUE(QFile::link(Path("far/pics"), Path("here/L")));
  RunOutcome o = Run({"-run", "-w=40", "-h=40", "-action=move", "-mask=%F_m", "-dest=out", "here/L/.."},
                     Environment());
  EXPECT_EQ(o.code, 0) << o.errors.toStdString();
  EXPECT_EQ(Outputs("out"), QStringList({"g_m.jpg", "o.jpg"})) << o.errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Path("far/g.jpg")));
  EXPECT_TRUE(QFileInfo::exists(Path("here/h.jpg")));
  EXPECT_TRUE(QFileInfo::exists(Path("far/pics/f.jpg")));

  o = Run({"-run", "-w=40", "-h=40", "-action=move", "-mask=%F_n", "-dest=out", "here/nonexist/.."}, Environment());
  EXPECT_EQ(o.code, 1) << o.errors.toStdString();
  EXPECT_EQ(o.errors.count("File or folder \"here/nonexist/..\" not found."), 1) << o.errors.toStdString();
  EXPECT_EQ(Outputs("out"), QStringList({"g_m.jpg", "o.jpg"}));
  EXPECT_TRUE(QFileInfo::exists(Path("here/h.jpg")));
}

// Cron and ssh sessions inherit a DISPLAY whose server is gone, and often
// no XDG_RUNTIME_DIR: the program runs as it does without a display, says
// so once, and says nothing of the runtime folder.
TEST_F(StartUp, AnUnreachableDisplayRunsHeadless) {
  const RunOutcome o = Run({"-run", "-w=100", "-h=100", "-mask=%F_d", "-dest=out", "photos"},
                           Environment({{"DISPLAY", ":9999"}, {"XDG_RUNTIME_DIR", ""}}));
  EXPECT_EQ(o.code, 0) << o.errors.toStdString();
  EXPECT_EQ(Outputs("out"), QStringList({"a_d.jpg", "o.jpg"})) << o.errors.toStdString();
  EXPECT_EQ(o.errors.count("the display (DISPLAY=:9999) cannot be opened; running without a display."), 1)
      << o.errors.toStdString();
  EXPECT_FALSE(o.errors.contains("could not connect to display")) << o.errors.toStdString();
  EXPECT_FALSE(o.errors.contains("XDG_RUNTIME_DIR")) << o.errors.toStdString();
  EXPECT_EQ(PictureSize(Path("out/a_d.jpg")), QSize(100, 75));
}

// A display server that takes connections and never answers: a frozen X
// server, a forwarded display whose far end has stopped. Its socket only
// listens; the kernel completes the connections.
class SilentDisplay {
 public:
  // An X server on 127.0.0.1, display number 60 to 99 (TCP port 6000 + n).
  bool ListenAsX11() {
    for (int n = 60; n < 100; ++n) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(6000 + n));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0) {
        Name = QStringLiteral("127.0.0.1:%1").arg(n);
        return true;
      }
      ::close(fd_);
    }
    fd_ = -1;
    return false;
  }
  // A Wayland compositor's socket at `path`.
  bool ListenAsWayland(const QString& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    if (size_t(bytes.size()) >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, bytes.constData(), size_t(bytes.size()));
    Name = path;
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0;
  }
  // Waits until a client has connected (and keeps it, unanswered).
  bool WaitForClient() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 120000) != 1) return false;
    client_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  ~SilentDisplay() {
    if (client_ >= 0) ::close(client_);
    if (fd_ >= 0) ::close(fd_);
  }
  QString Name;

 private:
  int fd_ = -1;
  int client_ = -1;
};

// A display that takes the connection and never answers held the start-up
// for ever. The program waits a few seconds, then runs as it does without a
// display, and says so once.
TEST_F(StartUp, ADisplayThatNeverAnswersRunsHeadless) {
  SilentDisplay x11, wayland;
  ASSERT_TRUE(x11.ListenAsX11());
  ASSERT_TRUE(wayland.ListenAsWayland(Path("wayland-silent")));
  struct Case {
    QString variable, value;
  } const cases[] = {{"DISPLAY", x11.Name}, {"WAYLAND_DISPLAY", wayland.Name}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.toStdString());
    for (const QString& f : Outputs("out"))
      if (f != "o.jpg") QFile::remove(Path("out/" + f));
    const RunOutcome o = Run({"-run", "-w=100", "-h=100", "-mask=%F_d", "-dest=out", "photos"},
                             Environment({{c.variable, c.value}}));
    EXPECT_EQ(o.code, 0) << o.errors.toStdString();
    EXPECT_EQ(Outputs("out"), QStringList({"a_d.jpg", "o.jpg"})) << o.errors.toStdString();
    EXPECT_EQ(o.errors.count("the display (" + c.variable + "=" + c.value +
                             ") does not answer; running without a display."),
              1)
        << o.errors.toStdString();
  }
}

// SIGTERM and SIGINT end the program at any moment of its start-up, also
// while it waits for a display: nothing has begun that a stop would keep.
TEST_F(StartUp, AStopSignalEndsTheStartUpAtOnce) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    SilentDisplay x11;
    ASSERT_TRUE(x11.ListenAsX11());
    QProcess p;
    p.setProcessEnvironment(Environment({{"DISPLAY", x11.Name}}));
    p.setWorkingDirectory(Root());
    p.start(binDir_ + "/Resize", {"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=out", "photos"});
    ASSERT_TRUE(p.waitForStarted(60000));
    // The probe is waiting for the display's answer.
    ASSERT_TRUE(x11.WaitForClient());
    ASSERT_EQ(::kill(pid_t(p.processId()), sig), 0);
    ASSERT_TRUE(p.waitForFinished(180000)) << "the start-up did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    // Ended then, not once the display had been given up.
    EXPECT_FALSE(errors.contains("running without a display")) << errors.toStdString();
    EXPECT_EQ(Outputs("out"), QStringList({"o.jpg"}));
  }
}

}  // namespace
