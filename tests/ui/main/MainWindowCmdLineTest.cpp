/*
 * Checks how ApplyCommandLine reads the arguments given to Start(): the accepted option forms and
 * values, the defaults some options bring, and refusals. A refusal shows one information box,
 * writes the same text to the log as an error, keeps the window hidden, and stops before any later
 * option or batch start. Batch starts are counted in starts_. SetUp stores one profile, "Web 800",
 * for the profile lookups to find. Apply starts a window and checks whether its arguments were
 * accepted in a single step.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include "core/common/opacity.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

class CommandLine : public MainWindowTest {
 protected:
  // The base SetUp runs before the profile is written. The one stored profile is what
  // "-profile=web 800" and "-run -profile=Web 800" resolve to.
  void SetUp() override {
    MainWindowTest::SetUp();
    WriteProfiles("[Web 800]\nWidth=800\nHeight=600\nQuality=75\n");
  }
  // Starts a window with these arguments and applies them.
  TfrmMain& Apply(const QStringList& args, bool expectAccepted = true) {
    // Each call starts a new window from the given arguments, and the failure message names the
    // arguments.
    TfrmMain& w = Start(args);
    EXPECT_EQ(w.ApplyCommandLine(), expectAccepted) << args.join(' ').toStdString();
    return w;
  }
};

// Width can be given with a leading '-' or none, with '=' or as the next argument, in either case,
// and after a file name.
TEST_F(CommandLine, WidthInEveryForm) {
  for (const QStringList& args : {QStringList{"-W=800"}, QStringList{"-w", "800"}, QStringList{"w=800"},
                                  QStringList{"x.jpg", "-W", "800"}}) {
    TfrmMain& w = Apply(args);
    EXPECT_EQ(w.edWidth->text(), "800") << args.join(' ').toStdString();
  }
  // A leading '/' is a path here, not an option.
  TfrmMain& w = Apply({"/w", "1234"});
  EXPECT_NE(w.edWidth->text(), "1234");
}

struct Refusal {
  QStringList args;
  const char* reported;  // the text after the message's line break
};

class CommandLineRefusals : public CommandLine, public ::testing::WithParamInterface<Refusal> {};

// -minimized and -run are appended after the refused option. The test then proves that neither was
// applied: StartMinimized stays false and starts_ stays 0.
TEST_P(CommandLineRefusals, ReportLogCloseAndStop) {
  QStringList args = GetParam().args;
  args << "-minimized" << "-run";
  TfrmMain& w = Start(args);
  w.show();
  EXPECT_FALSE(w.ApplyCommandLine());
  ASSERT_EQ(ui_.messages.size(), 1u);
  const TMessageBox& box = ui_.messages[0];
  EXPECT_EQ(box.title, "QEL Pictavo");
  EXPECT_EQ(box.icon, TMsgIcon::Information);
  // The box puts "\r\n" between the heading and the reported option, while the log entry uses a
  // single space.
  EXPECT_EQ(box.text, QStringLiteral("Invalid parameter or value:\r\n") + GetParam().reported);
  EXPECT_EQ(log_->LastLogEntry(), QStringLiteral("Invalid parameter or value: ") + GetParam().reported);
  EXPECT_EQ(log_->LastLogSeverity(), EVT_ERROR);
  EXPECT_FALSE(w.isVisible());
  // Nothing after the refused option was applied, and no batch started.
  EXPECT_FALSE(w.StartMinimized());
  EXPECT_EQ(starts_, 0);
}

// The reported text drops the leading '-', joins a separate value with '=' (so "-h", "-3" becomes
// "h=-3"), and shows a bare name when the value is empty ("-filter=" becomes "filter").
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineRefusals,
    ::testing::Values(Refusal{{"-w=abc"}, "w=abc"}, Refusal{{"-w=1.5"}, "w=1.5"},
                      Refusal{{"-h=99999999999"}, "h=99999999999"}, Refusal{{"-filter=fast"}, "filter=fast"},
                      Refusal{{"-filter="}, "filter"}, Refusal{{"-format=webp"}, "format=webp"},
                      Refusal{{"-quality=0"}, "quality=0"}, Refusal{{"-quality=101"}, "quality=101"},
                      Refusal{{"-quality=abc"}, "quality=abc"}, Refusal{{"-WmAlpha=101"}, "WmAlpha=101"},
                      Refusal{{"-WmPosition=7"}, "WmPosition=7"}, Refusal{{"-WmSpaceX=abc"}, "WmSpaceX=abc"},
                      Refusal{{"-WmSpaceY=x"}, "WmSpaceY=x"}, Refusal{{"-action=delete"}, "action=delete"},
                      Refusal{{"-dest=/no/such/folder"}, "dest=/no/such/folder"},
                      Refusal{{"-profile=Desktop"}, "profile=Desktop"}, Refusal{{"-profile=Nope"}, "profile=Nope"},
                      // Negative values keep their sign and meet the range.
                      Refusal{{"-w=-5"}, "w=-5"}, Refusal{{"-h", "-3"}, "h=-3"},
                      Refusal{{"-quality=-50"}, "quality=-50"}, Refusal{{"-WmSpaceX=-5"}, "WmSpaceX=-5"},
                      // A mask that would write outside the destination.
                      Refusal{{"-mask=../../x_%F"}, "mask=../../x_%F"}, Refusal{{"-mask=%F/"}, "mask=%F/"},
                      Refusal{{"-mask=%N=99999999999"}, "mask=%N=99999999999"}));

TEST_F(CommandLine, HeightAsLastArgumentIsRefusedNamingOnlyH) {
  // With "-h" last and no value after it, only "h" is reported, and the earlier "-w=800" is not
  // named.
  TfrmMain& w = Start({"-w=800", "-h"});
  EXPECT_FALSE(w.ApplyCommandLine());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Invalid parameter or value:\r\nh");
}

TEST_F(CommandLine, AcceptedValues) {
  // Values at the edges are taken: "+7" is kept verbatim in edWidth, quality 1 is accepted,
  // WmAlpha is a percentage converted through AlphaFromPercent, and WmPosition 0 is wpTopLeft.
  TfrmMain& w = Apply({"-w=+7", "-unit=PERCENT", "-filter=Medium", "-format=JPEG", "-quality=1", "-WmAlpha=50",
                       "-WmPosition=0", "-WmSpaceX=5", "-WmSpaceY=0", "-mask=%N_small"});
  EXPECT_EQ(w.edWidth->text(), "+7");
  EXPECT_EQ(w.cbResUnit->currentIndex(), 1);
  EXPECT_EQ(w.cbFiltering->currentIndex(), 1);
  EXPECT_EQ(w.cbFormat->currentIndex(), 2);
  EXPECT_EQ(w.sedQuality->value(), 1);
  EXPECT_EQ(w.WatermarkInfo().Alpha, AlphaFromPercent(50));
  EXPECT_EQ(w.WatermarkInfo().Position, wpTopLeft);
  EXPECT_EQ(w.WatermarkInfo().OffsetX, 5);
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%N_small");
  // Only WmFile turns the watermark on.
  EXPECT_FALSE(w.ckWatermark->isChecked());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(CommandLine, FormatsAndQualityField) {
  struct Case {
    const char* value;
    int index;
  } const cases[] = {{"", 0}, {"original", 0}, {"bmp", 1}, {"JPG", 2}, {"jpeg", 2},
                     {"gif", 3}, {"png", 4}, {"tif", 5}, {"TIFF", 5}};
  for (const Case& c : cases) {
    TfrmMain& w = Apply({"-format=" + QString::fromLatin1(c.value)});
    EXPECT_EQ(w.cbFormat->currentIndex(), c.index) << c.value;
    // The quality label is shown only for index 0 (as original) and index 2 (JPEG).
    EXPECT_EQ(w.lbQuality->isHidden(), c.index != 0 && c.index != 2) << c.value;
  }
}

TEST_F(CommandLine, UnitWithoutFilterAndFilterWithoutUnit) {
  // With only -unit=percent, filtering ends at index 2. With only -filter=low, the unit stays at
  // index 0. -unit=cm is accepted and leaves the unit at index 0.
  TfrmMain& a = Apply({"-unit=percent"});
  EXPECT_EQ(a.cbResUnit->currentIndex(), 1);
  EXPECT_EQ(a.cbFiltering->currentIndex(), 2);
  TfrmMain& b = Apply({"-filter=low"});
  EXPECT_EQ(b.cbFiltering->currentIndex(), 0);
  EXPECT_EQ(b.cbResUnit->currentIndex(), 0);
  TfrmMain& c = Apply({"-unit=cm"});
  EXPECT_EQ(c.cbResUnit->currentIndex(), 0);
}

TEST_F(CommandLine, Booleans) {
  struct Case {
    const char* value;
    bool on;
  } const cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    TfrmMain& w = Apply({"-exif=" + QString::fromLatin1(c.value), "-invert=" + QString::fromLatin1(c.value),
                         "-filedate=" + QString::fromLatin1(c.value), "-aspectratio=" + QString::fromLatin1(c.value),
                         "-adjustportrait=" + QString::fromLatin1(c.value)});
    for (QCheckBox* box : {w.ckCopyExif, w.ckInvertColors, w.ckKeepFileDate, w.ckKeepAspectRatio, w.ckAdjustPortrait})
      EXPECT_EQ(box->isChecked(), c.on) << c.value << " " << box->objectName().toStdString();
  }
  // Written without a value, a Boolean is off.
  TfrmMain& w = Apply({"-grayscale", "-sepia=1"});
  EXPECT_FALSE(w.ckGrayscale->isChecked());
  EXPECT_TRUE(w.ckSepia->isChecked());
}

// With no screen at all, "<Desktop Resolution>" has no size: a run that
// would take its size from there is refused, one that gives it is not.
TEST_F(CommandLine, WithoutAScreenTheDesktopResolutionIsNoSize) {
  struct Case {
    QStringList args;
    bool accepted;
  } const cases[] = {
      {{"-run"}, false},
      {{"-run", "-w=300"}, false},
      {{"-profile=desktop", "-h=300"}, false},
      {{"-run", "-w=300", "-h=200"}, true},
      {{"-run", "-profile=desktop", "-w=300", "-h=200"}, true},
      {{"-run", "-profile=Web 800"}, true},
      {{"-run", "-profile=original"}, true},
      {{"-w=300"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    ui_.messages.clear();
    TfrmMain& w = Start(c.args);
    // The window is made screenless after Start and before ApplyCommandLine, so only the reading
    // of options sees no screen.
    w.SetScreenless(true);
    EXPECT_EQ(w.ApplyCommandLine(), c.accepted);
    if (c.accepted) continue;
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              "There is no screen, so \"<Desktop Resolution>\" gives no size: give the size with -w and -h.");
    EXPECT_EQ(log_->LastLogSeverity(), EVT_ERROR);
  }
  // With a screen, its size is the size.
  ui_.messages.clear();
  // A fresh window with a screen accepts -run alone and shows nothing.
  EXPECT_TRUE(Start({"-run"}).ApplyCommandLine());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(CommandLine, WatermarkFile) {
  Touch(Path("logo.png"));
  TfrmMain& w = Apply({"-WmFile", Path("logo.png")});
  // A found watermark file ticks the watermark box, selects image mode and hides the warning
  // image.
  EXPECT_TRUE(w.ckWatermark->isChecked());
  EXPECT_EQ(w.WatermarkInfo().Mode, wmImage);
  EXPECT_EQ(w.WatermarkInfo().FileName, Path("logo.png"));
  EXPECT_TRUE(w.imWmWarning->isHidden());

  // A relative name is made absolute against the current folder.
  const QString old = QDir::currentPath();
  // The current folder is changed only around Apply and restored before the checks, so a failing
  // check cannot leave it changed for later tests.
  ASSERT_TRUE(QDir::setCurrent(Root()));
  TfrmMain& r = Apply({"-WmFile=logo.png"});
  QDir::setCurrent(old);
  EXPECT_EQ(r.WatermarkInfo().FileName, Path("logo.png"));
}

TEST_F(CommandLine, MissingWatermarkFileEndsTheOptions) {
  QDir().mkpath(Path("folder"));
  // A folder given as the watermark file counts as missing. The later "-mask=x" is never applied
  // and -run starts nothing.
  TfrmMain& w = Start({"-WmFile=" + Path("folder"), "-mask=x", "-run"});
  w.show();
  EXPECT_FALSE(w.ApplyCommandLine());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Watermark file not found: \"" + Path("folder") + "\"");
  EXPECT_EQ(ui_.messages[0].title, "QEL Pictavo");
  // The log entry carries exactly the text of the box.
  EXPECT_EQ(log_->LastLogEntry(), ui_.messages[0].text);
  EXPECT_FALSE(w.isVisible());
  EXPECT_NE(w.cbFilenameMask->currentText(), "x");
  EXPECT_EQ(starts_, 0);
}

TEST_F(CommandLine, AMaskNamedRunStartsNothingAndActionSetsItsDefaultMask) {
  // A value is never an option: the outputs are named "run", nothing starts.
  TfrmMain& a = Apply({"-mask=run"});
  EXPECT_EQ(a.cbFilenameMask->currentText(), "run");
  EXPECT_EQ(starts_, 0);
  // A value that begins with '-' stays a value even when it looks like an option.
  TfrmMain& dash = Apply({"-mask=-%F", "-WmText=-- preview --"});
  EXPECT_EQ(dash.cbFilenameMask->currentText(), "-%F");
  EXPECT_EQ(dash.WatermarkInfo().Text, "-- preview --");
  EXPECT_EQ(starts_, 0);

  // An action brings its default mask only where no mask is given: a batch
  // file written by the program holds both and must name outputs as saved.
  struct Case {
    QStringList args;
    QString mask;
  } const cases[] = {
      {{"-action=COPY"}, "%F (Copy)"},
      {{"-action=move"}, "%F"},
      {{"-mask=%F_x", "-action=COPY"}, "%F_x"},
      {{"-action=copy", "-mask=%F_x"}, "%F_x"},
      {{"-mask=%F_x", "-action=move"}, "%F_x"},
      {{"-mask=", "-action=copy"}, "%F (Copy)"},
      {{"-mask=%F_x", "-action=original"}, "%F"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args.join(u' ').toStdString());
    EXPECT_EQ(Apply(k.args).cbFilenameMask->currentText(), k.mask);
  }
  // The "original" action is index 1. It disables both the destination and the mask fields and
  // leaves the mask at "%F".
  TfrmMain& c = Apply({"-action=original"});
  EXPECT_EQ(c.cbAction->currentIndex(), 1);
  EXPECT_FALSE(c.cbFolder->isEnabled());
  EXPECT_FALSE(c.cbFilenameMask->isEnabled());
  EXPECT_EQ(c.cbFilenameMask->currentText(), "%F");
}

TEST_F(CommandLine, Destination) {
  QDir().mkpath(Path("out"));
  // "same" and "desktop" select items 0 and 1. A folder path is set as typed text with its
  // trailing '/' removed, and ItemIndex -1 shows that no list item matches it.
  TfrmMain& same = Apply({"-dest=same"});
  EXPECT_EQ(TfrmMain::ItemIndex(same.cbFolder), 0);
  TfrmMain& desktop = Apply({"-dest", "desktop"});
  EXPECT_EQ(TfrmMain::ItemIndex(desktop.cbFolder), 1);
  TfrmMain& folder = Apply({"-dest=" + Path("out/")});
  EXPECT_EQ(folder.cbFolder->currentText(), Path("out"));
  EXPECT_EQ(TfrmMain::ItemIndex(folder.cbFolder), -1);

  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Root()));
  // Both "out" and "./out" are resolved against the current folder at the time of reading.
  TfrmMain& plain = Apply({"-dest=out"});
  TfrmMain& relative = Apply({"-dest=./out"});
  QDir::setCurrent(old);
  EXPECT_EQ(plain.cbFolder->currentText(), Path("out"));
  // "./out" is the folder that was found below the current one, not a
  // folder below each picture's own folder.
  EXPECT_EQ(relative.cbFolder->currentText(), Path("out"));
}

TEST_F(CommandLine, Profiles) {
  // Profile names match in any case. "original" selects index 1 and sets the width text to 100,
  // and the stored profile brings its width 800 and quality 75.
  TfrmMain& desktop = Apply({"-profile=desktop"});
  EXPECT_EQ(TfrmMain::ItemIndex(desktop.cbProfile), 0);
  TfrmMain& original = Apply({"-profile", "original"});
  EXPECT_EQ(TfrmMain::ItemIndex(original.cbProfile), 1);
  EXPECT_EQ(original.edWidth->text(), "100");
  TfrmMain& web = Apply({"-profile=web 800"});
  EXPECT_EQ(web.cbProfile->currentText(), "Web 800");
  EXPECT_EQ(web.edWidth->text(), "800");
  EXPECT_EQ(web.sedQuality->value(), 75);
}

TEST_F(CommandLine, RunResetsTheMainOptionsThenStarts) {
  // These stored values, with DefaultSettings on, are loaded by Start, as the quality of 40 shows
  // before ApplyCommandLine is called.
  RegWriteBool(kSettingsKey, "DefaultSettings", true);
  RegWriteInteger(kSettingsKey, "Quality", 40);
  RegWriteString(kSettingsKey, "FilenameMask", "%N");
  RegWriteInteger(kSettingsKey, "Action", 2);
  RegWriteBool(kSettingsKey, "KeepFiledate", true);
  RegWriteBool(kSettingsKey, "Grayscale", true);
  TfrmMain& w = Start({"-run", "-details", "-minimized"});
  EXPECT_EQ(w.sedQuality->value(), 40);
  // Alpha is changed before the options are applied, so that the value of 255 afterwards shows
  // that -run reset it.
  w.WatermarkInfo().Alpha = 10;
  EXPECT_TRUE(w.ApplyCommandLine());
  EXPECT_EQ(starts_, 1);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // The width after the reset is the primary screen's width, as text.
  EXPECT_EQ(w.edWidth->text(), QString::number(screen.width()));
  EXPECT_EQ(w.sedQuality->value(), 90);
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F [%P]");
  EXPECT_EQ(w.cbAction->currentIndex(), 0);
  EXPECT_FALSE(w.ckDefaultSettings->isChecked());
  EXPECT_FALSE(w.ckGrayscale->isChecked());
  EXPECT_EQ(w.WatermarkInfo().Alpha, 255);
  // Not part of the reset: what the start-up restored stays.
  EXPECT_TRUE(w.ckKeepFileDate->isChecked());
  EXPECT_TRUE(w.StartWithDetails());
  EXPECT_TRUE(w.StartMinimized());
}

}  // namespace
