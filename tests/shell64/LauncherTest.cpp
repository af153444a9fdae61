// End to end, with real processes: the registration tool installs the
// integration, a file manager's menu entry runs the launcher with two
// pictures, the launcher loads the extension, and the real program resizes
// them headless; the list file is gone afterwards.
#include "tests/shell64/ShellTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    bin_ = qEnvironmentVariable("PTV_BIN_DIR");
    ASSERT_FALSE(bin_.isEmpty());
    // The deliverables side by side, as installed; "Resize" is the real
    // program, started with the batch options a user would pick in its
    // window (headless, nobody can), and noting when it has ended.
    QDir().mkpath(Path("app"));
    for (const char* name : {"libPtvShell64.so", "ptvshell64-launch", "ptvshell64-regsvr"})
      ASSERT_TRUE(QFile::copy(bin_ + "/" + name, Path("app/") + name)) << name;
    WriteFile(Path("app/Resize"),
              "#!/bin/sh\n"
              "\"$PTV_REAL_RESIZE\" -run -w=320 -h=240 -mask=%F_small \"-dest=$PTV_DEST\" -autoclose \"$@\"\n"
              "echo $? > \"$PTV_DEST/.done-\"\n"
              "mv \"$PTV_DEST/.done-\" \"$PTV_DEST/.done\"\n",
              true);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_DATA_HOME", Path("da ta"));
    env_.insert("XDG_CONFIG_HOME", Path("config"));
    env_.insert("XDG_CONFIG_DIRS", Path("etc-xdg"));
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("PTV_REAL_RESIZE", bin_ + "/Resize");
    env_.remove("DISPLAY");
    env_.remove("WAYLAND_DISPLAY");
  }
  QString Path(const QString& rel) const { return dir_.path() + u'/' + rel; }

  // Runs a program; answers its exit code (-1 when it did not end).
  int Run(const QString& program, const QStringList& args, const QString& dest = {},
          const QString& folder = {}) {
    QProcess p;
    QProcessEnvironment env = env_;
    if (!dest.isEmpty()) env.insert("PTV_DEST", dest);
    p.setProcessEnvironment(env);
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return -1;
    output_ = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  // The program's exit code once the batch it was started for has ended.
  QString WaitForProgram(const QString& dest) {
    WaitForFolder(dest, [&] { return QFileInfo::exists(dest + "/.done"); }, 120000);
    return QString::fromUtf8(ReadFile(dest + "/.done")).trimmed();
  }
  QStringList ListFiles() const { return QDir(Path("da ta/Qel")).entryList({"Images-*.fl"}, QDir::Files); }

  QTemporaryDir dir_;
  QString bin_;
  QProcessEnvironment env_;
  QString output_;
};

TEST_F(Launcher, PickFromTheFileManagerRunsARealBatch) {
  ASSERT_EQ(Run(Path("app/ptvshell64-regsvr"), {}), 0) << output_.toStdString();
  const QString serviceMenu = Path("da ta/kio/servicemenus/qel-pictavo-resize.desktop");
  ASSERT_TRUE(QFileInfo::exists(serviceMenu));

  const QString a = Path("pics/-dash 'quoted' \"pic\".jpg");
  const QString b = Path("pics/sp ace.png");
  WritePicture(a, 640, 480);
  WritePicture(b, 300, 500);

  // Dolphin: the service menu's command with the two paths.
  QDir().mkpath(Path("out1"));
  QStringList argv = ExpandDesktopExec(ReadKeyFile(serviceMenu)["Desktop Action PictavoResize"]["Exec"], {a, b});
  ASSERT_EQ(Run(argv.takeFirst(), argv, Path("out1")), 0) << output_.toStdString();
  EXPECT_EQ(WaitForProgram(Path("out1")), "0");
  EXPECT_EQ(PictureSize(Path("out1/-dash 'quoted' \"pic\"_small.jpg")), QSize(320, 240));
  EXPECT_EQ(PictureSize(Path("out1/sp ace_small.png")), QSize(144, 240));
  EXPECT_TRUE(ListFiles().isEmpty()) << "the program removes the list it read";

  // Nautilus: the script, in the pictures' folder, with their names.
  QDir().mkpath(Path("out2"));
  ASSERT_EQ(Run(Path("da ta/nautilus/scripts/QEL Pictavo"), {"-dash 'quoted' \"pic\".jpg", "sp ace.png"},
                Path("out2"), Path("pics")),
            0)
      << output_.toStdString();
  EXPECT_EQ(WaitForProgram(Path("out2")), "0");
  EXPECT_EQ(PictureSize(Path("out2/-dash 'quoted' \"pic\"_small.jpg")), QSize(320, 240));
  EXPECT_EQ(PictureSize(Path("out2/sp ace_small.png")), QSize(144, 240));
  EXPECT_TRUE(ListFiles().isEmpty());

  // No picture and no folder selected: no entry, nothing written or started.
  WriteFile(Path("pics/notes.txt"), "x");
  EXPECT_EQ(Run(Path("da ta/Qel/shell/ptvshell64-launch"), {Path("pics/notes.txt")}, Path("out3")), 1);
  EXPECT_TRUE(output_.contains("None of the selected items is a picture or a folder.")) << output_.toStdString();
  EXPECT_TRUE(ListFiles().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path("out3/.done")));

  // Removal: every file of the integration is gone.
  ASSERT_EQ(Run(Path("app/ptvshell64-regsvr"), {"-u"}), 0) << output_.toStdString();
  for (const QString& f : {serviceMenu, Path("da ta/nautilus/scripts/QEL Pictavo"),
                           Path("da ta/applications/qel-pictavo.desktop"), Path("da ta/Qel/shell"),
                           Path("config/Thunar/uca.xml"), Path("da ta/nemo")})
    EXPECT_FALSE(QFileInfo::exists(f) || QFileInfo(f).isSymLink()) << f.toStdString();

  // Unregistered, the launcher says so.
  EXPECT_EQ(Run(Path("app/ptvshell64-launch"), {a}), 1);
  EXPECT_TRUE(output_.contains("not registered")) << output_.toStdString();
}

}  // namespace
