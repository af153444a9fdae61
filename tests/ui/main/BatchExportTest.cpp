// The batch-file export: the script, run by a shell, hands the program the
// arguments that the command-line reader turns back into the same options;
// the list file is the one the list-file reader reads.
#include "core/common/opacity.h"
#include "core/common/unicode_text.h"
#include "core/settings/BatchScript.h"
#include "core/settings/OptionStores.h"
#include "support/TextLines.h"
#include "ui/main/CmdLine.h"
#include "ui/main/ImageList.h"
#include "ui/main/MainWindow.h"

#include "tests/ui/main/MainWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// A program that records the arguments it was started with, one per NUL.
QString WriteStub(const QString& path, const QString& record) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\n").arg(record).toUtf8());
  f.close();
  f.setPermissions(f.permissions() | QFile::ExeOwner);
  return path;
}

QStringList RunScript(const QString& script, const QString& record) {
  QFile::remove(record);
  QProcess sh;
  sh.start(QStringLiteral("/bin/sh"), {script});
  EXPECT_TRUE(sh.waitForFinished(10000));
  EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
  QFile f(record);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList args;
  for (const QByteArray& a : f.readAll().split('\0')) args << QString::fromUtf8(a);
  if (!args.isEmpty() && args.last().isEmpty()) args.removeLast();
  return args;
}

class BatchExport : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    odd_ = QStringLiteral("odd 'q' \"dq\" $HOME `id` \u00fc\u65e5\u672c %%");
    ASSERT_TRUE(QDir().mkpath(Path(odd_ + "/out")));
    QFile logo(Path(odd_ + "/logo.png"));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write("x");
  }

  // Settings that use every option, with values a shell would mangle.
  std::vector<TBatchOptions> Table() const {
    std::vector<TBatchOptions> table;
    TBatchOptions a;
    a.Width = "1024";
    a.Height = "";
    a.ResUnit = ruPixels;
    a.Filtering = fqMedium;
    a.Format = ofAsOriginal;
    a.Quality = 77;
    a.KeepAspectRatio = true;
    a.AdjustPortrait = true;
    a.CopyExif = false;
    a.FilenameMask = QStringLiteral("%F 'it''s' \"q\" $x `y` %% \u00e9");
    a.UseWatermark = true;
    a.Watermark.Mode = wmText;
    a.Watermark.Text = QStringLiteral("\u00a9 'me' $USER `whoami` 100%");
    a.Watermark.Font = QFont("DejaVu Sans");
    a.Watermark.Font.setPointSize(14);
    a.Watermark.Font.setItalic(true);
    a.Watermark.FontColor = 0x00FF00;
    a.Watermark.Background = kNoBackground;
    a.Watermark.ReduceFont = false;
    a.Watermark.Alpha = AlphaFromPercent(37);
    a.Watermark.Position = wpTopRight;
    a.Watermark.OffsetX = 12;
    a.Watermark.OffsetY = 0;
    a.InvertColors = true;
    a.SetSepia(true);
    a.AddBorder = true;
    a.Border.SetValues(5, 6, 7, 8, 0x102030);
    a.AutoEnhance = true;
    a.ResizeMode = rpPadSmaller;
    a.PadColor = 0xFEDCBA;
    a.KeepFileDate = true;
    a.Action = baMove;
    a.DestinationKind = dkFolder;
    a.Destination = Path(odd_ + "/out");
    table.push_back(a);

    TBatchOptions b;
    b.Width = "";
    b.Height = "50";
    b.ResUnit = ruPercent;
    b.Format = ofJpeg;
    b.Quality = 100;
    b.UseWatermark = true;
    b.Watermark.Mode = wmImage;
    b.Watermark.FileName = Path(odd_ + "/logo.png");
    b.Watermark.Alpha = 255;
    b.Watermark.Position = wpCenter;
    b.SetGrayscale(true);
    b.Action = baCreateCopies;
    b.DestinationKind = dkDesktop;
    table.push_back(b);

    TBatchOptions c;
    c.Width = "640";
    c.Height = "480";
    c.Format = ofTiff;
    c.Action = baResizeOriginal;
    c.FilenameMask = "%F";
    table.push_back(c);
    return table;
  }

  QString odd_;
};

TEST_F(BatchExport, TheScriptReadsBackToTheSameOptions) {
  const QString record = Path("args.bin");
  const QString stub = WriteStub(Path(odd_ + "/Resize stub"), record);
  int n = 0;
  for (const TBatchOptions& sample : Table()) {
    SCOPED_TRACE(n++);
    const QStringList args = BatchCommandArguments(sample, {}, kBatchListFileName);
    const std::optional<QByteArray> text = BatchScriptText(stub, args);
    ASSERT_TRUE(text);
    const QString script = Path(odd_ + "/Go.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*text);
    f.close();

    const QStringList received = RunScript(script, record);
    EXPECT_EQ(received, args);
    const TCmdLine cmd(received);
    EXPECT_TRUE(cmd.HasOption("run"));
    EXPECT_EQ(cmd.OptionValue("fl"), kBatchListFileName);
    TBatchOptions read;
    const TCommandLineOutcome out = ApplyCommandLineOptions(read, cmd, {});
    EXPECT_TRUE(out.Refused.isEmpty()) << out.Refused.toStdString();
    for (const TOptionInfo& row : OptionTable()) {
      if (row.Id == opProfile) continue;
      // Not written: a text watermark names no file, and resizing the
      // originals has no destination.
      if (row.Id == opWatermarkFile && !(sample.UseWatermark && sample.Watermark.Mode == wmImage)) continue;
      if (row.Id == opDestination && sample.Action == baResizeOriginal) continue;
      EXPECT_EQ(GetOption(read, row.Id), GetOption(sample, row.Id)) << row.Name;
    }
  }
}

TEST_F(BatchExport, ALineBreakInAValueIsRefused) {
  TBatchOptions o;
  o.FilenameMask = "%F\nrm -rf ~";
  QString refused;
  EXPECT_FALSE(BatchScriptText("/bin/Resize", BatchCommandArguments(o, {}, kBatchListFileName), &refused));
  EXPECT_EQ(refused, "-mask=%F\nrm -rf ~");
}

TEST_F(BatchExport, ProfilesAndSizes) {
  TBatchOptions o;
  o.Width = "800";
  o.Height = "600";
  auto has = [](const QStringList& args, const char* a) { return args.contains(QString::fromUtf8(a)); };
  const QStringList desktop = BatchCommandArguments(o, {0, "<Desktop Resolution>"}, {});
  EXPECT_TRUE(has(desktop, "-profile=desktop"));
  EXPECT_FALSE(has(desktop, "-w=800"));
  const QStringList original = BatchCommandArguments(o, {1, "<Original Resolution>"}, {});
  EXPECT_TRUE(has(original, "-profile=original"));
  // A named profile, then its sizes as the window shows them now.
  const QStringList named = BatchCommandArguments(o, {2, "Web 'small'"}, {});
  EXPECT_TRUE(has(named, "-profile=Web 'small'"));
  EXPECT_TRUE(has(named, "-w=800"));
  EXPECT_TRUE(has(named, "-h=600"));
  EXPECT_TRUE(has(named, "-unit=pixels"));
  EXPECT_FALSE(named.join(' ').contains("-fl="));
  EXPECT_EQ(named.last(), "-run");
}

TEST_F(BatchExport, TheWindowWritesAnExecutableScriptAndTheListFile) {
  TfrmMain& w = Start({Path(odd_ + "/logo.png")});
  ASSERT_TRUE(w.CollectStartImages());
  ui_.saveFile = Path("export/Go.sh");
  QDir().mkpath(Path("export"));
  w.mnuExportBatch->trigger();
  ASSERT_EQ(ui_.saveRequests.size(), 1u);
  EXPECT_EQ(ui_.saveRequests[0].fileName, "Go.sh");
  const QFileInfo script(Path("export/Go.sh"));
  ASSERT_TRUE(script.exists());
  EXPECT_TRUE(script.isExecutable());
  QFile list(Path("export/Filelist.txt"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QByteArray bytes = list.readAll();
  EXPECT_EQ(bytes.size(), 2 + 2 * Path(odd_ + "/logo.png").size());
  QStringList read;
  ASSERT_TRUE(ReadUnicodeLines(Path("export/Filelist.txt"), &read));
  EXPECT_EQ(read, QStringList{Path(odd_ + "/logo.png")});

  // A cancelled dialog writes nothing.
  ui_.saveFile.reset();
  QFile::remove(Path("export/Go.sh"));
  w.mnuExportBatch->trigger();
  EXPECT_FALSE(QFileInfo::exists(Path("export/Go.sh")));
}

}  // namespace
