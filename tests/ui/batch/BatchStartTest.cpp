// The OK button's checks in their order, and what a start stores.
#include "tests/ui/main/MainWindowFixture.h"

#include "core/common/registry_access.h"
#include "platform/registry.h"
#include "ui/batch/BatchStart.h"
#include "ui/main/BalloonHint.h"

#include <QApplication>
#include <QTest>
#include <QDir>

namespace {

class OkChecks : public MainWindowTest {
 protected:
  // A window whose options pass every check: 800 x 600 into an existing
  // folder, JPEG 90, mask "%F [%P]".
  TfrmMain& Ready() {
    QDir().mkpath(Path("out"));
    TfrmMain& w = Start();
    // The watermark dialog is not this test's business; its button only
    // needs to be there to take the focus.
    w.SetWatermarkDialog([](TWatermarkInfo&) { return false; });
    w.show();
    QApplication::setActiveWindow(&w);
    w.edWidth->setText("800");
    w.edHeight->setText("600");
    w.cbFormat->setCurrentIndex(ofJpeg);
    w.cbFormatChange();
    w.sedQuality->setValue(90);
    TfrmMain::SetComboText(w.cbFolder, Path("out"));
    TfrmMain::SetComboText(w.cbFilenameMask, "%F [%P]");
    return w;
  }
  QString Focused() const {
    QApplication::processEvents();
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
  }
  bool Stored(const char* name) const {
    return plat::Registry::ValueExists(plat::RegRoot::CurrentUser, kSettingsKey, QString::fromLatin1(name));
  }
};

// Each check refuses with its own message, in the fixed order: mending one
// problem brings up the next one, never a later one first.
TEST_F(OkChecks, RefuseInOrderWithTheirMessages) {
  TfrmMain& w = Ready();
  w.edWidth->setText("");
  w.edHeight->setText("");
  w.sedQuality->setRange(0, 100);
  w.sedQuality->setValue(0);
  TfrmMain::SetComboText(w.cbFolder, Path("missing/deeper"));
  WriteFile(Path("blocker"), "x");
  TfrmMain::SetComboText(w.cbFilenameMask, "");
  w.ckWatermark->setChecked(true);
  w.WatermarkInfo().Mode = wmImage;
  w.WatermarkInfo().FileName = Path("no-logo.png");

  struct Step {
    std::function<void()> mend;  // makes the previous check pass
    std::vector<int> answers;
    QStringList texts;
    QString title;
    TMsgIcon icon;
    QString focus;
    QWidget* page;
  };
  const std::vector<Step> steps = {
      {[] {}, {}, {"Please enter a valid resolution."}, "", TMsgIcon::Warning, "edWidth", nullptr},
      {[&] {
         w.edWidth->setText("800");
         w.edHeight->setText("600");
       },
       {}, {"Please enter a quality value between 1 and 100."}, "", TMsgIcon::Warning, "sedQuality", w.tsGeneral},
      {[&] { w.sedQuality->setValue(90); },
       {mbNo},
       {"The specified folder does not exist. Do you want to create it?"},
       "QEL Pictavo", TMsgIcon::Question, "cbFolder", nullptr},
      {[&] { TfrmMain::SetComboText(w.cbFolder, Path("blocker/sub")); },
       {mbYes},
       {"The specified folder does not exist. Do you want to create it?",
        "The folder could not be created. Please make sure the path is valid."},
       "", TMsgIcon::Error, "cbFolder", nullptr},
      {[&] { TfrmMain::SetComboText(w.cbFolder, Path("missing/deeper/")); },
       {mbYes},
       {"The specified folder does not exist. Do you want to create it?",
        "Specify a valid mask for the output filename."},
       "QEL Pictavo", TMsgIcon::Warning, "", w.tsGeneral},
      {[&] { TfrmMain::SetComboText(w.cbFilenameMask, "small_%n"); },
       {},
       {"Watermark file not found. Please specify a valid image file."},
       "QEL Pictavo", TMsgIcon::Warning, "btWatermark", w.tsEffects},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    s.mend();
    ui_.messages.clear();
    ui_.answers.assign(s.answers.begin(), s.answers.end());
    w.pcOptions->setCurrentWidget(w.tsMisc);
    w.setFocus();
    EXPECT_FALSE(PrepareBatchStart(w));
    EXPECT_EQ(ui_.MessageTexts(), s.texts);
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.back().title, s.title);
    EXPECT_EQ(ui_.messages.back().icon, s.icon);
    EXPECT_EQ(ui_.messages.back().owner, nullptr);
    if (!s.focus.isEmpty()) {
      EXPECT_EQ(Focused(), s.focus);
    }
    if (s.page) {
      EXPECT_EQ(w.pcOptions->currentWidget(), s.page);
    }
    // A refused start stores nothing.
    EXPECT_FALSE(Stored("DefaultSettings"));
  }
  // The folder was created by the "Yes" of the fifth step, trailing '/' and all.
  EXPECT_TRUE(QDir(Path("missing/deeper")).exists());

  WriteFile(Path("no-logo.png"), "not even a picture; only its existence counts here");
  ui_.messages.clear();
  EXPECT_TRUE(PrepareBatchStart(w));
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(Stored("DefaultSettings"));
}

// A refused option that lives on the folded option pages unfolds them, so
// the field that takes the focus is one the user can see and mend.
// A quality typed out of range stays as typed and OK refuses it, instead
// of the field turning 150 into 100 unseen.
TEST_F(OkChecks, AQualityTypedOutOfRangeIsRefusedNotClamped) {
  TfrmMain& w = Ready();
  w.sedQuality->setFocus();
  w.sedQuality->selectAll();
  QTest::keyClicks(w.sedQuality, "150");
  w.edWidth->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w.sedQuality->value(), 150);
  EXPECT_EQ(w.Options().Quality, 150);
  EXPECT_FALSE(PrepareBatchStart(w));
  EXPECT_EQ(ui_.MessageTexts(), QStringList{"Please enter a quality value between 1 and 100."});
}

TEST_F(OkChecks, RefusalOnTheFoldedPagesUnfoldsThem) {
  struct Case {
    const char* what;
    std::function<void(TfrmMain&)> spoil;
    QString focus;
    std::function<QWidget*(TfrmMain&)> page;
  } const cases[] = {
      {"quality",
       [](TfrmMain& w) {
         w.sedQuality->setRange(0, 100);
         w.sedQuality->setValue(0);
       },
       "sedQuality", [](TfrmMain& w) -> QWidget* { return w.tsGeneral; }},
      {"mask", [](TfrmMain& w) { TfrmMain::SetComboText(w.cbFilenameMask, ""); }, "cbFilenameMask",
       [](TfrmMain& w) -> QWidget* { return w.tsGeneral; }},
      {"watermark",
       [this](TfrmMain& w) {
         w.ckWatermark->setChecked(true);
         w.WatermarkInfo().FileName = Path("no-logo.png");
       },
       "btWatermark", [](TfrmMain& w) -> QWidget* { return w.tsEffects; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegWriteBool(kSettingsKey, "MoreOptions", false);
    TfrmMain& w = Ready();
    ASSERT_FALSE(w.OptionsExpanded());
    c.spoil(w);
    w.pcOptions->setCurrentWidget(w.tsMisc);
    EXPECT_FALSE(PrepareBatchStart(w));
    EXPECT_TRUE(w.OptionsExpanded());
    EXPECT_TRUE(w.pcOptions->isVisible());
    EXPECT_EQ(w.pcOptions->currentWidget(), c.page(w));
    QWidget* field = w.findChild<QWidget*>(c.focus);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == field || (focused && field->isAncestorOf(focused)))
        << (focused ? focused->objectName().toStdString() : "none");
    // Unfolded as by the "More..." label: the next start shows them too.
    EXPECT_TRUE(RegReadBool(kSettingsKey, "MoreOptions", false));
    w.close();
  }
}

TEST_F(OkChecks, QualityAndDestinationChecksApplyOnlyWhereTheyMatter) {
  TfrmMain& w = Ready();
  // BMP hides the quality field: its value is not judged.
  w.sedQuality->setRange(0, 100);
  w.sedQuality->setValue(0);
  w.cbFormat->setCurrentIndex(ofBmp);
  w.cbFormatChange();
  // A relative destination is taken as it is; so are the fixed entries.
  TfrmMain::SetComboText(w.cbFolder, "./small");
  EXPECT_TRUE(PrepareBatchStart(w));
  TfrmMain::SetComboText(w.cbFolder, "<desktop>");
  EXPECT_TRUE(PrepareBatchStart(w));
  // Resize Original writes over the sources: no destination is checked, but
  // the user is asked first.
  TfrmMain::SetComboText(w.cbFolder, Path("nowhere"));
  w.cbAction->setCurrentIndex(baResizeOriginal);
  ui_.messages.clear();
  ui_.answers = {mbNo};
  EXPECT_FALSE(PrepareBatchStart(w));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text,
            "The current action (Resize Original) will permanently modify all selected image files. There is no way "
            "to undo this operation.\r\n\r\nAre you sure you want to continue?");
  EXPECT_EQ(ui_.messages[0].buttons, mbYes | mbNo);
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Warning);
  ui_.answers = {mbYes};
  EXPECT_TRUE(PrepareBatchStart(w));
  EXPECT_FALSE(QDir(Path("nowhere")).exists());
}

TEST_F(OkChecks, MaskWithoutTagsOnlyAfterTheFirstPictureOfAFolder) {
  TfrmMain& w = Ready();
  TfrmMain::SetComboText(w.cbFilenameMask, "fixed name");
  EXPECT_FALSE(PrepareBatchStart(w));
  w.Images().LastFileFirstInFolder = true;
  EXPECT_TRUE(PrepareBatchStart(w));
}

// A mask with characters a file name cannot hold is refused at OK however
// it came: typed ones never reach the field, but a profile or the command
// line may bring them ("%F_sub:x?" is no name on many disks).
TEST_F(OkChecks, MaskCharactersANameCannotHoldFromAProfileOrTheCommandLine) {
  WriteProfiles("[Sub]\nWidth=800\nHeight=600\nFilenameMask=%F_sub:x?\n");
  TfrmMain& w = Ready();
  w.cbProfile->setCurrentIndex(w.cbProfile->findText("Sub"));
  w.cbProfileChange();
  ASSERT_EQ(w.cbFilenameMask->currentText(), "%F_sub:x?");
  // Pointed out as it arrives, as a typed one is.
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.Balloon()->IsShown());
  EXPECT_TRUE(w.Balloon()->Text().startsWith("The filename may not contain any of the following characters:"));
  EXPECT_EQ(ui_.beeps, 1);
  EXPECT_FALSE(PrepareBatchStart(w));
  // The message names the character it refuses.
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"Specify a valid mask for the output filename.\r\n"
                                             "A file name cannot hold the character \":\"."}));
  QApplication::processEvents();
  QWidget* focused = QApplication::focusWidget();
  EXPECT_TRUE(focused == w.cbFilenameMask || (focused && w.cbFilenameMask->isAncestorOf(focused)));

  struct Refused {
    const char* mask;
    const char* named;
  } const refused[] = {{"%F:x", ":"}, {"%F|x", "|"}, {"a\"b%N", "\""}, {"<%F>", "<"}, {"%F;x", ";"}, {"%F*", "*"}};
  for (const Refused& r : refused) {
    const char* mask = r.mask;
    TfrmMain& c = Start({QStringLiteral("-mask=") + mask});
    ASSERT_TRUE(c.ApplyCommandLine()) << mask;
    EXPECT_EQ(c.Options().FilenameMask, QString::fromUtf8(mask));
    EXPECT_TRUE(CheckMask(c.Options(), false)) << mask;
    ASSERT_TRUE(CheckMask(c.Options(), true)) << mask;
    EXPECT_EQ(CheckMask(c.Options(), true)->DetailArgument, QString::fromUtf8(r.named)) << mask;
  }
  // A backslash is an ordinary name character here.
  TBatchOptions o;
  o.FilenameMask = "%F\\x";
  EXPECT_FALSE(CheckMask(o, false));
}

TEST_F(OkChecks, SettingsThatChangeNothingAreRefused) {
  TfrmMain& w = Ready();
  w.cbProfile->setCurrentIndex(1);
  w.cbProfileChange();
  w.sedQuality->setValue(100);
  TfrmMain::SetComboText(w.cbFilenameMask, "%f");
  const QString pointless = "The current settings are pointless as no modification will be done to the images.";
  EXPECT_FALSE(PrepareBatchStart(w));
  EXPECT_EQ(ui_.MessageTexts(), QStringList({pointless}));
  w.ckGrayscale->setChecked(true);
  EXPECT_TRUE(PrepareBatchStart(w));
  w.ckGrayscale->setChecked(false);
  w.sedQuality->setValue(99);
  EXPECT_TRUE(PrepareBatchStart(w));
}

TEST_F(OkChecks, StoresTheBoxTheDefaultsAndTheRecentLists) {
  TfrmMain& w = Ready();
  w.ckDefaultSettings->setChecked(true);
  w.edWidth->setText("1024");
  EXPECT_TRUE(PrepareBatchStart(w));
  EXPECT_TRUE(RegReadBool(kSettingsKey, "DefaultSettings", false));
  EXPECT_EQ(RegReadString(kSettingsKey, "SWidth", ""), "1024");
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentFolder1", ""), Path("out"));
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentMask1", "none"), "none");  // a listed mask is not remembered

  // The box off: stored as off, the defaults stay as they were.
  w.ckDefaultSettings->setChecked(false);
  w.edWidth->setText("640");
  EXPECT_TRUE(PrepareBatchStart(w));
  EXPECT_FALSE(RegReadBool(kSettingsKey, "DefaultSettings", true));
  EXPECT_EQ(RegReadString(kSettingsKey, "SWidth", ""), "1024");
}

TEST_F(OkChecks, CancelledDefaultsQuestionStopsTheStart) {
  RegWriteBool(kSettingsKey, "DefaultSettings", true);
  TfrmMain& w = Ready();
  w.ckDefaultSettings->setChecked(true);
  w.edWidth->setText("333");  // a change after defaults were loaded: the question comes
  ui_.taskAnswers = {TTaskAnswer{TTaskAnswer::Cancelled, false}};
  EXPECT_FALSE(PrepareBatchStart(w));
  EXPECT_EQ(ui_.tasks.size(), 1u);
  EXPECT_TRUE(w.StartCancelled());
  EXPECT_TRUE(Stored("DefaultSettings"));
  EXPECT_FALSE(Stored("SWidth"));
  EXPECT_FALSE(Stored("RecentFolder1"));
}

// "run" resets the Save-as-default box for its one run. Storing that state
// would switch the saved defaults off for every later start.
TEST_F(OkChecks, RunKeepsTheSavedDefaultsSwitchedOn) {
  RegWriteBool(kSettingsKey, "DefaultSettings", true);
  RegWriteString(kSettingsKey, "SWidth", "1234");
  QDir().mkpath(Path("out"));
  TfrmMain& w = Start({"-run", "-w=640", "-h=480", "-dest=" + Path("out"), Path("pics")});
  bool started = false;
  QObject::connect(&w, &TfrmMain::StartBatchRequested, [&] { started = PrepareBatchStart(w); });
  ASSERT_TRUE(w.ApplyCommandLine());
  EXPECT_TRUE(started);
  EXPECT_FALSE(w.ckDefaultSettings->isChecked());
  EXPECT_TRUE(RegReadBool(kSettingsKey, "DefaultSettings", false));
  EXPECT_EQ(RegReadString(kSettingsKey, "SWidth", ""), "1234");

  // An OK the user presses afterwards stores the box as it shows it.
  EXPECT_TRUE(PrepareBatchStart(w));
  EXPECT_FALSE(RegReadBool(kSettingsKey, "DefaultSettings", true));
}

}  // namespace
