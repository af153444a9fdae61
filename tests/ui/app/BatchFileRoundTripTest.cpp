// A batch file as the export writes it, run by sh where there is no display
// at all (as from cron or ssh): it runs to its end by itself and gives, byte
// for byte, what the same batch gives run directly. Its values are the
// hostile ones: texts that equal option names, that start with '-', '=' or
// '/', that hold line breaks and quotes, in every option the command line
// carries, and picture names of the same kind in the list file.
#include "core/common/opacity.h"
#include "core/settings/BatchScript.h"
#include "core/settings/OptionTable.h"
#include "support/TextLines.h"
#include "tests/ui/app/ProgramFixture.h"

#include "platform/names.h"
#include "ui/main/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class BatchFileRoundTrip : public Program {
 protected:
  // The test's folders as the program's; no display, and no platform chosen
  // unless `offscreen`.
  QProcessEnvironment Environment(bool offscreen) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    if (offscreen) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", Path("data"));
    env.insert("XDG_CONFIG_HOME", Path("config"));
    env.insert("LC_ALL", "C.UTF-8");
    return env;
  }
  RunOutcome Exec(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                  const QString& folder) const {
    return RunToEnd(program, args, env, folder);
  }
  // Every file below `folder`, by its name there, with its bytes.
  static QMap<QString, QByteArray> Files(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      QFile file(f);
      EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
      out.insert(QDir(folder).relativeFilePath(f), file.readAll());
    }
    return out;
  }
  // Runs a program with arguments and a folder given as the system's bytes
  // (a name that is no UTF-8 cannot pass through QProcess).
  RunOutcome ExecBytes(const QByteArray& program, const QList<QByteArray>& args, const QProcessEnvironment& env,
                       const QByteArray& folder) const {
    RunOutcome o;
    std::vector<QByteArray> keep{program};
    for (const QByteArray& a : args) keep.push_back(a);
    std::vector<char*> argv;
    for (QByteArray& a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envKeep;
    for (const QString& e : env.toStringList()) envKeep.push_back(plat::SystemName(e));
    std::vector<char*> envp;
    for (QByteArray& e : envKeep) envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray errors = plat::SystemName(Path("errors.txt"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << program.constData();
      return o;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) o.errors = QStringLiteral("signal %1\n").arg(WTERMSIG(status));
    QFile f(Path("errors.txt"));
    if (f.open(QIODevice::ReadOnly)) o.errors += QString::fromUtf8(f.readAll());
    return o;
  }
  // Every file of a folder by its name's bytes, with its bytes.
  static QMap<QByteArray, QByteArray> ByteFiles(const QString& folder) {
    QMap<QByteArray, QByteArray> out;
    const QByteArray dir = plat::SystemName(folder);
    DIR* d = ::opendir(dir.constData());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = ::open((dir + '/' + e->d_name).constData(), O_RDONLY | O_CLOEXEC);
      EXPECT_GE(fd, 0) << e->d_name;
      QByteArray bytes;
      char buffer[65536];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
      if (fd >= 0) ::close(fd);
      out.insert(QByteArray(e->d_name), bytes);
    }
    ::closedir(d);
    return out;
  }
  static void EmptyBytes(const QString& folder) {
    const QByteArray dir = plat::SystemName(folder);
    for (const QByteArray& name : ByteFiles(folder).keys()) ::unlink((dir + '/' + name).constData());
  }
  static void Empty(const QString& folder) {
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
      QFile::remove(fi.filePath());
  }
};

TEST_F(BatchFileRoundTrip, TheScriptRunsWithoutADisplayAndGivesWhatTheDirectRunGives) {
  // Pictures whose names a shell or the option reader would take apart.
  const QString pics = Path("pics");
  const QStringList names = {"-run.jpg", "=w=5.jpg", "line\nbreak.jpg", "q'uo\"te.png", "Sepia.jpg"};
  QStringList files;
  for (qsizetype i = 0; i < names.size(); ++i) {
    files << pics + u'/' + names[i];
    WritePicture(files.last(), 160 + 40 * int(i), 120, QColor(40 * int(i), 90, 200 - 30 * int(i)));
  }
  // A profile named like an option.
  WriteFile(Path("data/Qel/resizer_profiles.ini"),
            "[Sepia]\r\nWidth=50\r\nHeight=50\r\nResUnit=0\r\nFiltering=0\r\nFormat=1\r\nQuality=10\r\n"
            "FilenameMask=%F profile\r\n");
  const QString logo = Path("-WmFile=run\n'x'.png");
  WritePicture(logo, 24, 12, QColor(255, 255, 255));
  const QString dest = Path("=-dest\n\"out\" 'co'");
  ASSERT_TRUE(QDir().mkpath(dest));

  std::vector<std::pair<TBatchOptions, TBatchProfile>> table;
  {
    TBatchOptions a;
    a.Width = "120";
    a.Height = "90";
    a.Filtering = fqMedium;
    a.Format = ofJpeg;
    a.Quality = 77;
    a.AdjustPortrait = true;
    a.CopyExif = false;
    // A mask takes no quote, line break or '/'; the file names bring those.
    a.FilenameMask = QStringLiteral("-run=%F 'q' =x -co");
    a.UseWatermark = true;
    a.Watermark.Mode = wmText;
    a.Watermark.Text = QStringLiteral("-- preview --\n=\"quoted\" 'single' /slash\nsepia");
    a.Watermark.Font = QFont("DejaVu Sans");
    a.Watermark.Font.setPointSize(9);
    a.Watermark.Background = 0x203040;
    a.Watermark.ReduceFont = false;
    a.Watermark.Alpha = 200;  // no whole per cent
    a.Watermark.Position = wpTopLeft;
    a.Watermark.OffsetX = 3;
    a.Watermark.OffsetY = 4;
    a.SetSepia(true);
    a.AddBorder = true;
    a.Border.SetValues(2, 3, 4, 5, 0x102030);
    a.ResizeMode = rpPadSmaller;
    a.PadColor = 0x00FF00;
    a.Action = baCreateCopies;
    a.DestinationKind = dkFolder;
    a.Destination = dest;
    a.Threads = 2;
    table.push_back({a, TBatchProfile{2, "Sepia"}});
  }
  {
    TBatchOptions b;
    b.Width = "";
    b.Height = "40";
    b.ResUnit = ruPercent;
    b.Format = ofPng;
    b.FilenameMask = QStringLiteral("=%F run");
    b.UseWatermark = true;
    b.Watermark.Mode = wmImage;
    b.Watermark.FileName = logo;
    b.Watermark.Alpha = AlphaFromPercent(37) + 1;
    b.Watermark.Position = wpBottomRight;
    b.Watermark.OffsetX = 0;
    b.Watermark.OffsetY = 7;
    b.InvertColors = true;
    b.SetGrayscale(true);
    b.Action = baCreateCopies;
    b.DestinationKind = dkFolder;
    b.Destination = dest;
    table.push_back({b, TBatchProfile{-1, {}}});
  }
  {
    // The desktop's resolution, as the window had it when the batch was
    // made: the script keeps that size wherever it runs.
    TBatchOptions c;
    c.Width = "100";
    c.Height = "100";
    c.Format = ofBmp;
    c.FilenameMask = QStringLiteral("%F desktop");
    c.Action = baCreateCopies;
    c.DestinationKind = dkFolder;
    c.Destination = dest;
    table.push_back({c, TBatchProfile{0, "<Desktop Resolution>"}});
  }

  const QString folder = Path("batch");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList listLines;
  for (const QString& f : files) listLines << ListFileLine(f);
  ASSERT_TRUE(WriteUtf16LeLines(folder + u'/' + kBatchListFileName, listLines));
  int n = 0;
  for (const auto& [options, profile] : table) {
    SCOPED_TRACE(n++);
    const QStringList args = BatchCommandArguments(options, profile, kBatchListFileName);
    const std::optional<QByteArray> script = BatchScriptText(binDir_ + "/Resize", args);
    ASSERT_TRUE(script);
    WriteFile(folder + "/Go.sh", *script);

    Empty(dest);
    const RunOutcome direct = Exec(binDir_ + "/Resize", args, Environment(true), folder);
    ASSERT_EQ(direct.code, 0) << direct.errors.toStdString();
    const QMap<QString, QByteArray> expected = Files(dest);
    ASSERT_EQ(expected.size(), files.size()) << direct.errors.toStdString();

    Empty(dest);
    const RunOutcome viaScript = Exec("/bin/sh", {folder + "/Go.sh"}, Environment(false), Root());
    ASSERT_EQ(viaScript.code, 0) << viaScript.errors.toStdString();
    const QMap<QString, QByteArray> got = Files(dest);
    EXPECT_EQ(got.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_TRUE(got.value(it.key()) == it.value()) << it.key().toStdString();
  }
  // Every picture was named as the mask says, line break and all.
  EXPECT_TRUE(QFileInfo::exists(dest + "/line\nbreak desktop.bmp"));
}

// Exported by the window itself: a destination whose name is no UTF-8, a
// picture of such a name, the script in a folder whose name ends in a line
// break, run through a link from another folder, and the desktop's entry
// with the default mask. Each run, without a display, gives byte for byte
// what the direct run gives, with the names the window's run gives.
TEST_F(BatchFileRoundTrip, ExportedByTheWindowTheScriptRunsFromAnywhere) {
  WritePicture(Path("pics/a.jpg"), 200, 150, QColor(30, 140, 200));
  WritePicture(Path("pics/tmp.jpg"), 180, 120, QColor(200, 40, 90));
  const QByteArray pics = plat::SystemName(Path("pics"));
  ASSERT_EQ(::rename((pics + "/tmp.jpg").constData(), (pics + "/caf\xe9.jpg").constData()), 0);
  const QByteArray destBytes = plat::SystemName(Root()) + "/out\xe9 dest";
  ASSERT_EQ(::mkdir(destBytes.constData(), 0755), 0);
  const QString dest = plat::NameFromSystem(destBytes);
  const QString batch = Path("batch\n");
  ASSERT_TRUE(QDir().mkpath(batch));
  ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
  ASSERT_TRUE(QFile::link(batch + "/Go.sh", Path("elsewhere/Go-link.sh")));

  TfrmMain w({Path("pics")});
  w.SetUiServices(&ui_);
  w.PrepareStart();
  w.SetInitialised(true);
  ASSERT_TRUE(w.CollectStartImages());
  w.FinishImageList();
  ASSERT_EQ(w.FileList().size(), 2);
  {
    const QSignalBlocker block(w.cbProfile);
    w.cbProfile->setCurrentIndex(0);
  }
  w.cbProfileChange();
  TBatchOptions o = w.Options();
  o.DestinationKind = dkFolder;
  o.Destination = dest;
  w.ShowOptions(o, {opDestination});
  ASSERT_EQ(w.Options().FilenameMask, "%F [%P]");
  // The name the window's own run gives the profile tag.
  ASSERT_EQ(w.CollectSettings().ProfileName, "Desktop Resolution");

  ui_.saveFile = batch + "/Go.sh";
  w.mnuExportBatch->trigger();
  ASSERT_TRUE(ui_.messages.empty()) << ui_.MessageTexts().join(" | ").toStdString();
  QFile script(batch + "/Go.sh");
  ASSERT_TRUE(script.open(QIODevice::ReadWrite));
  QByteArray text = script.readAll();
  EXPECT_TRUE(text.contains("out\xe9 dest")) << "the destination's bytes as they are";
  // The script runs the program that wrote it: here the test itself, in
  // whose place the real program goes.
  const QByteArray self = plat::SystemName(ShellQuote(QCoreApplication::applicationFilePath()));
  ASSERT_TRUE(text.contains(self));
  text.replace(self, plat::SystemName(ShellQuote(binDir_ + "/Resize")));
  ASSERT_TRUE(script.resize(0));
  ASSERT_EQ(script.write(text), text.size());
  script.close();

  const QStringList args =
      BatchCommandArguments(w.Options(), TBatchProfile{0, w.cbProfile->currentText()}, kBatchListFileName);
  QList<QByteArray> argBytes;
  for (const QString& a : args) argBytes << plat::SystemName(a);
  const RunOutcome direct = ExecBytes(plat::SystemName(binDir_ + "/Resize"), argBytes, Environment(true),
                                      plat::SystemName(batch));
  ASSERT_EQ(direct.code, 0) << direct.errors.toStdString();
  const QMap<QByteArray, QByteArray> expected = ByteFiles(dest);
  EXPECT_EQ(expected.keys(), QList<QByteArray>({"a [Desktop Resolution].jpg", "caf\xe9 [Desktop Resolution].jpg"}));

  struct Way {
    const char* what;
    QString script;
    QString folder;
  } const ways[] = {
      {"from another folder", batch + "/Go.sh", Root()},
      {"through a link", "Go-link.sh", Path("elsewhere")},
      {"through a link by its full name", Path("elsewhere/Go-link.sh"), Path("pics")},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    EmptyBytes(dest);
    const RunOutcome run =
        ExecBytes("/bin/sh", {plat::SystemName(way.script)}, Environment(false), plat::SystemName(way.folder));
    ASSERT_EQ(run.code, 0) << run.errors.toStdString() << QFile(batch + "/Go.sh").exists();
    const QMap<QByteArray, QByteArray> got = ByteFiles(dest);
    EXPECT_EQ(got.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_TRUE(got.value(it.key()) == it.value()) << it.key().toStdString();
  }
}

// Started where there is no display and no platform is named, the program
// runs headless by itself; there the desktop's resolution is no size, and a
// batch that would take its size from it is refused with a message.
TEST_F(BatchFileRoundTrip, WithoutADisplayTheDesktopResolutionGivesNoSize) {
  WritePicture(Path("pics/a.jpg"), 320, 240);
  ASSERT_TRUE(QDir().mkpath(Path("out")));
  struct Case {
    const char* what;
    QStringList args;
    int code;
  } const cases[] = {
      {"sizes given", {"-run", "-w=100", "-h=100", "-mask=%F_s", "-dest=out", "pics"}, 0},
      {"run alone", {"-run", "-mask=%F_t", "-dest=out", "pics"}, 1},
      {"the desktop entry, one side", {"-run", "-profile=desktop", "-w=100", "-mask=%F_u", "-dest=out", "pics"}, 1},
      {"the original resolution", {"-run", "-profile=original", "-mask=%F_v", "-dest=out", "pics"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome o = Exec(binDir_ + "/Resize", c.args, Environment(false), Root());
    EXPECT_EQ(o.code, c.code) << o.errors.toStdString();
    EXPECT_EQ(o.errors.contains("There is no screen, so \"<Desktop Resolution>\" gives no size"), c.code == 1)
        << o.errors.toStdString();
    EXPECT_FALSE(o.errors.contains("could not connect to display")) << o.errors.toStdString();
  }
  EXPECT_EQ(PictureSize(Path("out/a_s.jpg")), QSize(100, 75));
  EXPECT_EQ(PictureSize(Path("out/a_v.jpg")), QSize(320, 240));
  EXPECT_FALSE(QFileInfo::exists(Path("out/a_t.jpg")));
}

}  // namespace
