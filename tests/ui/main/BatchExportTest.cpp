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
#include <QUrl>

#include <functional>

namespace {

// A program that records the arguments it was started with, one per NUL.
QString WriteStub(const QString& path, const QString& record) {
  // Writes a /bin/sh program that prints each argument it gets, followed by a NUL byte, into the
  // record file. Arguments holding blanks, quotes or line breaks therefore stay separable. The
  // path is returned for BatchScriptText, or an empty string if the file cannot be opened.
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\n").arg(record).toUtf8());
  f.close();
  // The owner execute bit lets the stub be started directly as a program, not only through sh.
  f.setPermissions(f.permissions() | QFile::ExeOwner);
  return path;
}

QByteArray ReadFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList RunScript(const QString& script, const QString& record) {
  // The old record is removed first. A stub that never ran then yields an empty list instead of
  // the previous case's arguments.
  QFile::remove(record);
  QProcess sh;
  // The script is passed to /bin/sh as its argument, so the script itself needs no execute bit.
  // The run gets ten seconds, and its stderr is printed if the exit code is not zero.
  sh.start(QStringLiteral("/bin/sh"), {script});
  EXPECT_TRUE(sh.waitForFinished(10000));
  EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
  QFile f(record);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList args;
  // A record ending in NUL splits into one trailing empty piece; for example "a\0b\0" gives "a",
  // "b", "". The next line drops that piece. A real empty last argument survives, because "a\0\0"
  // gives two empty pieces.
  for (const QByteArray& a : f.readAll().split('\0')) args << QString::fromUtf8(a);
  if (!args.isEmpty() && args.last().isEmpty()) args.removeLast();
  return args;
}

// Each test gets a folder whose name holds quotes, $, backticks, % and non-ASCII characters, with
// an out subfolder and a one-byte logo.png in it. Every path in the options and scripts thus
// passes through shell quoting.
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
    // Three option sets. The first fills most fields with text a shell would expand. The second
    // uses a picture watermark, per cent units, JPEG and the desktop as destination. The third
    // resizes the originals to TIFF.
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
    // An alpha made from a whole per cent; the opacity test below also covers alphas that are not.
    a.Watermark.Alpha = AlphaFromPercent(37);
    a.Watermark.Position = wpTopRight;
    a.Watermark.OffsetX = 12;
    a.Watermark.OffsetY = 0;
    a.InvertColors = true;
    a.SetSepia(true);
    a.AddBorder = true;
    // Five distinct numbers, so a pair swapped on the way through the command line shows up in the
    // comparison.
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
    // 255 is the top of the alpha range, written as "100" according to the opacity cases below.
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
    // Resizing the originals writes no destination, so the comparison loop skips opDestination for
    // this sample.
    c.Action = baResizeOriginal;
    c.FilenameMask = "%F";
    table.push_back(c);
    return table;
  }

  QString odd_;
};

TEST_F(BatchExport, TheScriptReadsBackToTheSameOptions) {
  const QString record = Path("args.bin");
  // The record lies outside the odd folder, while the stub sits inside it under a name with a
  // blank. The script must therefore quote the program's path as well as the arguments.
  const QString stub = WriteStub(Path(odd_ + "/Resize stub"), record);
  int n = 0;
  for (const TBatchOptions& sample : Table()) {
    SCOPED_TRACE(n++);
    // An empty second argument passes no profile; the third names the list file the script points
    // at.
    const QStringList args = BatchCommandArguments(sample, {}, kBatchListFileName);
    const std::optional<QByteArray> text = BatchScriptText(stub, args);
    ASSERT_TRUE(text);
    const QString script = Path(odd_ + "/Go.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*text);
    f.close();

    const QStringList received = RunScript(script, record);
    // The shell must deliver exactly the arguments the script was built from, in order, before any
    // parsing is checked.
    EXPECT_EQ(received, args);
    const TCmdLine cmd(received);
    EXPECT_TRUE(cmd.HasOption("run"));
    EXPECT_EQ(cmd.OptionValue("fl"), kBatchListFileName);
    TBatchOptions read;
    // The command-line reader fills a default TBatchOptions from the received arguments. It must
    // refuse nothing, and each option in OptionTable must then equal the sample's value.
    const TCommandLineOutcome out = ApplyCommandLineOptions(read, cmd, {});
    EXPECT_TRUE(out.Refused.isEmpty()) << out.Refused.toStdString();
    for (const TOptionInfo& row : OptionTable()) {
      // No profile was passed, so none is compared.
      if (row.Id == opProfile) continue;
      // Not written: a text watermark names no file, and resizing the
      // originals has no destination.
      if (row.Id == opWatermarkFile && !(sample.UseWatermark && sample.Watermark.Mode == wmImage)) continue;
      if (row.Id == opDestination && sample.Action == baResizeOriginal) continue;
      EXPECT_EQ(GetOption(read, row.Id), GetOption(sample, row.Id)) << row.Name;
    }
  }
}

// Values the old reader mangled or took for options, and line breaks, which
// a quoted sh word holds: each reads back as it was.
TEST_F(BatchExport, HostileValuesReadBackExactly) {
  const QString record = Path("args.bin");
  // The stub lies in a plain folder here; the previous test covers quoting of odd paths.
  const QString stub = WriteStub(Path("stub"), record);
  struct Case {
    const char* what;
    TOptionId id;
    QString text;
  } const cases[] = {
      {"a leading dash", opFilenameMask, "-%F"},
      {"two leading dashes", opWatermarkText, "-- preview --"},
      {"a leading equals sign", opFilenameMask, "=%F=x"},
      {"an option's name", opWatermarkText, "CO"},
      {"an option with a dash", opFilenameMask, "-run"},
      {"an option with its value", opWatermarkText, "-fl=/etc/passwd"},
      {"line breaks", opWatermarkText, "first line\nsecond line\r\nthird\n"},
      {"blanks at both ends", opWatermarkText, "  centred  "},
      {"a slash first", opWatermarkText, "/w=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBatchOptions o;
    o.UseWatermark = true;
    o.Watermark.Mode = wmText;
    // SetOption must accept the text. Each case then takes the same round trip as above, but
    // compares only its own option.
    ASSERT_TRUE(SetOption(o, c.id, c.text));
    const QStringList args = BatchCommandArguments(o, {}, kBatchListFileName);
    const std::optional<QByteArray> text = BatchScriptText(stub, args);
    ASSERT_TRUE(text);
    WriteFile(Path("Go.sh"), *text);
    const QStringList received = RunScript(Path("Go.sh"), record);
    EXPECT_EQ(received, args);
    const TCmdLine cmd(received);
    EXPECT_TRUE(cmd.HasOption("run"));
    // Option names match without case, so the watermark text "CO" must stay a value and not become
    // the option co.
    EXPECT_FALSE(cmd.HasOption("co"));
    EXPECT_EQ(cmd.OptionValue("fl"), kBatchListFileName);
    TBatchOptions read;
    const TCommandLineOutcome out = ApplyCommandLineOptions(read, cmd, {});
    EXPECT_TRUE(out.Refused.isEmpty()) << out.Refused.toStdString();
    EXPECT_EQ(GetOption(read, c.id), c.text);
  }
}

// Every stored opacity, not only whole per cents, comes back as it was.
TEST_F(BatchExport, EveryOpacityReadsBackExactly) {
  // Every alpha from 0 to 255 goes through the per cent form with up to two decimals. For example,
  // 200 is 200/255×100 = 78.431…, written "78.43". Reading that text must give 200 again, not a
  // neighbour.
  for (int alpha = 0; alpha <= 255; ++alpha) {
    TBatchOptions o;
    o.Watermark.Alpha = alpha;
    const QString text = OptionToCommandLine(o, opWatermarkAlpha);
    const std::optional<QVariant> back = OptionFromCommandLine(opWatermarkAlpha, text);
    ASSERT_TRUE(back) << text.toStdString();
    EXPECT_EQ(back->toInt(), alpha) << text.toStdString();
  }
  TBatchOptions o;
  o.Watermark.Alpha = 200;
  EXPECT_EQ(OptionToCommandLine(o, opWatermarkAlpha), "78.43");
  o.Watermark.Alpha = AlphaFromPercent(50);
  // A whole per cent carries no decimals, so AlphaFromPercent(50) is written as "50".
  EXPECT_EQ(OptionToCommandLine(o, opWatermarkAlpha), "50");
  // Per cent stays the unit: a whole per cent reads as before, and what is
  // no per cent is refused.
  struct Case {
    const char* text;
    // The alpha a text must read as, with -1 for a text that must yield no value.
    int alpha;  // -1: refused
  } const cases[] = {{"100", 255}, {"0", 0}, {"50", 128}, {"78.43", 200}, {"78.4", 200}, {"100.00", 255},
                     {"100.01", -1}, {"101", -1}, {"-1", -1}, {"7.", -1}, {".5", -1}, {"1.234", -1},
                     {"1,5", -1}, {"", -1}};
  // "50" reads as 127.5, rounded to 128, and "78.4" reads as 199.92, rounded to 200. Values above
  // 100, a sign, a dot at either end, three decimals, a comma and the empty text all give no
  // value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<QVariant> v = OptionFromCommandLine(opWatermarkAlpha, c.text);
    // A refused text is counted as -1, so one comparison covers both outcomes.
    EXPECT_EQ(v ? v->toInt() : -1, c.alpha);
  }
}

TEST_F(BatchExport, ProfilesAndSizes) {
  TBatchOptions o;
  o.Width = "800";
  o.Height = "600";
  // has() matches a whole argument, not a substring of one.
  auto has = [](const QStringList& args, const char* a) { return args.contains(QString::fromUtf8(a)); };
  // The desktop's size is the one the batch was made with, written out: the
  // script must not take the size of another screen, or of none.
  const QStringList desktop = BatchCommandArguments(o, {0, "<Desktop Resolution>"}, {});
  EXPECT_TRUE(has(desktop, "-profile=desktop"));
  EXPECT_TRUE(has(desktop, "-w=800"));
  EXPECT_TRUE(has(desktop, "-h=600"));
  // Checks that the desktop profile's argument comes before the explicit width.
  EXPECT_LT(desktop.indexOf("-profile=desktop"), desktop.indexOf("-w=800"));
  const QStringList original = BatchCommandArguments(o, {1, "<Original Resolution>"}, {});
  EXPECT_TRUE(has(original, "-profile=original"));
  // The original-size profile writes no width.
  EXPECT_FALSE(has(original, "-w=800"));
  // A named profile, then its sizes as the window shows them now.
  const QStringList named = BatchCommandArguments(o, {2, "Web 'small'"}, {});
  // The profile name with its quotes stays one argument, unquoted.
  EXPECT_TRUE(has(named, "-profile=Web 'small'"));
  EXPECT_TRUE(has(named, "-w=800"));
  EXPECT_TRUE(has(named, "-h=600"));
  EXPECT_TRUE(has(named, "-unit=pixels"));
  // An empty list file name means no -fl argument is written.
  EXPECT_FALSE(named.join(' ').contains("-fl="));
  EXPECT_EQ(named.last(), "-run");
}

TEST_F(BatchExport, TheWindowWritesAnExecutableScriptAndTheListFile) {
  // The start image is the logo inside the odd folder. ui_.saveFile is the answer the save dialog
  // gives.
  TfrmMain& w = Start({Path(odd_ + "/logo.png")});
  ASSERT_TRUE(w.CollectStartImages());
  ui_.saveFile = Path("export/Go.sh");
  QDir().mkpath(Path("export"));
  w.mnuExportBatch->trigger();
  ASSERT_EQ(ui_.saveRequests.size(), 1u);
  // The dialog was asked once, with "Go.sh" proposed as the name.
  EXPECT_EQ(ui_.saveRequests[0].fileName, "Go.sh");
  const QFileInfo script(Path("export/Go.sh"));
  ASSERT_TRUE(script.exists());
  EXPECT_TRUE(script.isExecutable());
  QFile list(Path("export/Filelist.txt"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QByteArray bytes = list.readAll();
  // The list is 2 bytes plus 2 per UTF-16 unit of the path; for example, a 40-unit path gives 82
  // bytes. ReadUnicodeLines must then recover the path whole.
  EXPECT_EQ(bytes.size(), 2 + 2 * Path(odd_ + "/logo.png").size());
  QStringList read;
  ASSERT_TRUE(ReadUnicodeLines(Path("export/Filelist.txt"), &read));
  EXPECT_EQ(read, QStringList{Path(odd_ + "/logo.png")});

  // A cancelled dialog writes nothing.
  ui_.saveFile.reset();
  // The script is removed first, so its absence after the cancelled dialog shows that nothing was
  // written.
  QFile::remove(Path("export/Go.sh"));
  w.mnuExportBatch->trigger();
  EXPECT_FALSE(QFileInfo::exists(Path("export/Go.sh")));
}

// A picture whose name holds a line break goes into the list as a file URI,
// which the list reader takes back to the same file.
TEST_F(BatchExport, ANameWithALineBreakIsExported) {
  // A name holding a line break and a '%' cannot sit on one plain line of the list.
  const QString odd = Path("two\nlines 100%.png");
  const QString plain = Path("plain.png");
  for (const QString& f : {odd, plain}) WriteFile(f, "x");
  // The pattern matches both pictures; the size check guards that.
  TfrmMain& w = Start({Path("*.png")});
  ASSERT_TRUE(w.CollectStartImages());
  ASSERT_EQ(w.FileList().size(), 2);
  ui_.saveFile = Path("Go.sh");
  w.mnuExportBatch->trigger();
  // The export must show no message; any messages shown are printed on failure.
  EXPECT_TRUE(ui_.messages.empty()) << ui_.MessageTexts().join(" | ").toStdString();
  QStringList lines;
  ASSERT_TRUE(ReadUnicodeLines(Path(kBatchListFileName), &lines));
  EXPECT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.contains(plain));
  // The fully encoded URI escapes the line break and the '%', so the entry stays on one line.
  EXPECT_TRUE(lines.contains(QUrl::fromLocalFile(odd).toString(QUrl::FullyEncoded)));
  TImageList read;
  // The list reader must turn the URI back into the path. Both lists are sorted, so the order in
  // the file is not checked.
  ASSERT_TRUE(read.LoadFileList(Path(kBatchListFileName)));
  QStringList back = read.FileList;
  back.sort();
  QStringList want{odd, plain};
  want.sort();
  EXPECT_EQ(back, want);
}

// The export runs the checks of OK first: a script must not carry what its
// run would refuse, far from anyone who could mend it.
TEST_F(BatchExport, WhatOkRefusesIsNotExported) {
  WriteFile(Path("pic.png"), "x");
  TfrmMain& w = Start({Path("pic.png")});
  ASSERT_TRUE(w.CollectStartImages());
  struct Case {
    const char* what;
    std::function<void(TBatchOptions&)> set;
    const char* message;
  } const cases[] = {
      {"a mask holding ';'", [](TBatchOptions& o) { o.FilenameMask = "%F;x"; }, "Specify a valid mask"},
      {"no size", [](TBatchOptions& o) { o.Width = o.Height = ""; }, "Please enter a valid resolution."},
      {"a missing watermark picture",
       [this](TBatchOptions& o) {
         o.UseWatermark = true;
         o.Watermark.Mode = wmImage;
         o.Watermark.FileName = Path("gone.png");
       },
       "Watermark file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a valid size, no watermark and a valid mask. Only the case's own
    // change can then cause the refusal.
    TBatchOptions o = w.Options();
    o.Width = "100";
    o.Height = "100";
    o.UseWatermark = false;
    o.FilenameMask = "%F [%P]";
    c.set(o);
    // The changed options are put into the window before the export is triggered.
    w.ShowOptions(o);
    ui_.messages.clear();
    ui_.saveRequests.clear();
    ui_.saveFile = Path("Go.sh");
    w.mnuExportBatch->trigger();
    // The checks come before the save dialog, so no save request is made. Exactly one message
    // names the problem, and neither file exists afterwards.
    EXPECT_TRUE(ui_.saveRequests.empty());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains(QLatin1String(c.message))) << ui_.messages[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("Go.sh")));
    EXPECT_FALSE(QFileInfo::exists(Path(kBatchListFileName)));
  }
}

// The dialog's answer must be one file; and neither the script nor the list
// file replaces a file that is there without asking.
TEST_F(BatchExport, OneFileNameAndNothingReplacedUnasked) {
  WriteFile(Path("pic.png"), "x");
  TfrmMain& w = Start({Path("pic.png")});
  ASSERT_TRUE(w.CollectStartImages());
  QDir().mkpath(Path("folder"));
  struct Case {
    const char* what;
    QString target;
  } const cases[] = {
      {"several names typed in quotes", "\"" + Path("a.sh") + "\" \"" + Path("b.sh") + "\""},
      {"a folder", Path("folder")},
      {"a folder by its slash", Path("new/")},
      {"the list file itself", Path(kBatchListFileName)},
      {"in a folder that is not there", Path("missing/Go.sh")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.messages.clear();
    // Each target must be refused with a single "is not one file name" message, and no list file
    // may be written beside it.
    ui_.saveFile = c.target;
    w.mnuExportBatch->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains("is not one file name")) << ui_.messages[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(kBatchListFileName)));
  }

  // Someone else's list file beside the script: asked, and kept on No.
  WriteFile(Path(kBatchListFileName), "theirs");
  ui_.messages.clear();
  ui_.saveFile = Path("Go.sh");
  // Replies to the message boxes, consumed in the order they are asked.
  ui_.answers = {mbNo};
  w.mnuExportBatch->trigger();
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The question names the list file. The No answer writes no script and leaves the list file's
  // bytes as they were.
  EXPECT_TRUE(ui_.messages[0].text.contains(Path(kBatchListFileName) + "\" already exists"));
  EXPECT_FALSE(QFileInfo::exists(Path("Go.sh")));
  EXPECT_EQ(ReadFileBytes(Path(kBatchListFileName)), "theirs");

  // Yes replaces it; then the script that is there is asked about too.
  ui_.messages.clear();
  ui_.answers = {mbYes};
  // With Yes, both files are written and the list file is replaced.
  w.mnuExportBatch->trigger();
  EXPECT_TRUE(QFileInfo::exists(Path("Go.sh")));
  EXPECT_NE(ReadFileBytes(Path(kBatchListFileName)), "theirs");
  ui_.messages.clear();
  // Both files now exist, so two questions come, the script's first. With the second answered No,
  // the script still holds "mine".
  ui_.answers = {mbYes, mbNo};
  WriteFile(Path("Go.sh"), "mine");
  w.mnuExportBatch->trigger();
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_TRUE(ui_.messages[0].text.contains(Path("Go.sh") + "\" already exists"));
  EXPECT_EQ(ReadFileBytes(Path("Go.sh")), "mine");
}

}  // namespace
