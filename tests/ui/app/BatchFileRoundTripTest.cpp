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

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

struct RunOutcome {
  int code = -1;
  QString errors;
};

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
