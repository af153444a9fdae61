// The program's languages at its start: the option "co" and its pack of the
// program's own texts, and the saved language applied before the main
// window composes its texts.
#include "tests/ui/app/ProgramFixture.h"

#include "platform/registry.h"
#include "support/CodePages.h"
#include "support/LangList.h"
#include "support/LogEvent.h"
#include "support/LanguagePack.h"
#include "support/RecordFile.h"
#include "support/VersionInfo.h"
#include "ui/app/Program.h"
#include "support/widgets/LanguageChoice.h"
#include "ui/batch/LogTreeModel.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/ColorSelector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Fixture that builds each TProgram itself, with the built libraries from PTV_BIN_DIR and a
// scratch "program" folder, so each test decides which language packs lie beside the program.
class ProgramLanguage : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Shipped packs are copied from this folder's Lang subfolder, so an unset variable stops the
    // test at once.
    binDir_ = qEnvironmentVariable("PTV_BIN_DIR");
    ASSERT_FALSE(binDir_.isEmpty());
    // Made up front so packs can be copied in and the base pack written beside the program.
    QDir().mkpath(Path("program/Lang"));
  }
  void TearDown() override {
    // The program is destroyed before the base class tears down.
    program_.reset();
    UiTest::TearDown();
  }
  // Options point the library folder at the build, and both the program and the release folder at
  // the scratch "program" folder. Messages and open requests go to ui_, where tests read them.
  // Each call replaces program_, destroying any earlier program. The result is the exit code from
  // ExecUntilEnd, with 60000 as its limit.
  int Run(const QStringList& args) {
    TProgramOptions o;
    o.Arguments = args;
    o.LibraryFolder = binDir_;
    o.ProgramFolder = Path("program");
    o.ReleaseFolder = Path("program");
    o.Ui = &ui_;
    program_ = std::make_unique<TProgram>(o);
    program_->Start();
    return ExecUntilEnd(*program_, 60000);
  }
  QString BasePack() const { return Path("program/Lang/PTV_ORIGINAL.SPK"); }
  // Copies the built pack named PTV_00000407.SPK into the scratch Lang folder. The later registry
  // value 0x0407 is the same number as in this file name.
  void ShipGerman() {
    ASSERT_TRUE(QFile::copy(binDir_ + "/Lang/PTV_00000407.SPK", Path("program/Lang/PTV_00000407.SPK")));
  }

  QString binDir_;
  TFakeUi ui_;
  std::unique_ptr<TProgram> program_;
};

TEST_F(ProgramLanguage, CoWritesThePackOfTheProgramsOwnTextsAndEnds) {
  // "-co" writes the base pack and ends with code 0. Its windows still exist afterwards and stay
  // readable through program_.
  EXPECT_EQ(Run({"-co"}), 0);
  EXPECT_TRUE(ui_.openRequests.empty());
  for (const TMessageBox& m : ui_.messages) EXPECT_NE(m.icon, TMsgIcon::Error) << m.text.toStdString();
  TStorefile f(kPackSignature, BasePack());
  f.SetReadOnly(true);
  ASSERT_TRUE(f.SetOpen(true));
  TPackContents pack;
  QString problem;
  ASSERT_TRUE(ReadPack(f, &pack, &problem, LanguageCodePage));
  // A base pack carries LangID 0, revision 4 and the version of the running module. In a test
  // program that version is none.
  EXPECT_EQ(pack.Header.LangID, 0);
  EXPECT_EQ(pack.Header.Revision, 4);
  TVersionInfo own;  // the program's own version (none in a test program)
  own.UseOwnModule();
  EXPECT_EQ(pack.Header.ProgramVersion, own.FileVersionInt());
  QStringList paths;
  for (const TPackEntry& e : pack.Entries) paths << e.Path;
  for (const char* p : {"frmMain.lbProfile", "frmMain.Ts", "frmProgress.lbDetails", "frmOverwrite.TsOvr",
                        "frmWatermark.TsWm", "frmSettings.ckAutoClose", "frmFileVersions.lvVersions",
                        "frmBrowseFolder.TsBrowse"})
    EXPECT_TRUE(paths.contains(QString::fromLatin1(p))) << p;
  EXPECT_FALSE(paths.contains(QStringLiteral("frmMain.cbFolder")));  // excluded
  for (const TPackEntry& e : pack.Entries) {
    // Neither id of any entry has kPackTranslatedBit set, so the pack holds only untranslated
    // texts.
    EXPECT_EQ(e.CaptionId & kPackTranslatedBit, 0) << e.Path.toStdString();
    EXPECT_EQ(e.StringsId & kPackTranslatedBit, 0) << e.Path.toStdString();
  }
  // The base pack is never listed as a language.
  program_->Main()->LngLanguage->ScanLanguagePacks();
  EXPECT_EQ(program_->Main()->LngLanguage->Count(), 0);
}

TEST_F(ProgramLanguage, OnlyTheExactOptionWritesThePack) {
  const struct {
    QStringList args;
    bool writes;
  } cases[] = {
      {{"-co"}, true},
      {{"-CO"}, true},
      {{"co"}, true},  // the prefix is optional for every option
      {{"-co=1"}, true},
      {{"-config"}, false},
      {{"-cobalt"}, false},
      {{"/co"}, false},  // a path, not an option
      {{Path("collection/pictures")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Removed before each case, so the check below sees only what this run wrote.
    QFile::remove(BasePack());
    // Only the file's existence matters here, not the exit code.
    Run(c.args);
    EXPECT_EQ(QFileInfo::exists(BasePack()), c.writes);
    // Each case needs a fresh program, and Run replaces program_.
    program_.reset();
  }
}

TEST_F(ProgramLanguage, TheSavedLanguageIsAppliedBeforeTheWindowsComposeTheirTexts) {
  ShipGerman();
  // A saved choice under the settings key, written before the start so the start reads it.
  ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, kSettingsKey, QStringLiteral("LngLanguage"),
                                         0x0407));
  EXPECT_EQ(Run({"-co"}), 0);
  TfrmMain* w = program_->Main();
  EXPECT_EQ(w->lbProfile->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(w->cbFolder->itemText(0), QStringLiteral("<Ordner des Originals>"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("QEL Pictavo - 0 Bilder"));
  EXPECT_EQ(program_->Progress()->LogModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Zeit"));
  EXPECT_EQ(program_->Progress()->LogModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Beschreibung"));
  EXPECT_EQ(program_->Overwrite()->windowTitle(), QStringLiteral("Pictavo - Konflikt"));

  // The pack of the program's own texts was written before German applied.
  TStorefile f(kPackSignature, BasePack());
  f.SetReadOnly(true);
  ASSERT_TRUE(f.SetOpen(true));
  TPackContents pack;
  QString problem;
  ASSERT_TRUE(ReadPack(f, &pack, &problem, LanguageCodePage));
  // The window shows "Profil:", yet the pack still holds "Profile:". So the pack came from the
  // untranslated texts, before the saved language applied.
  for (const TPackEntry& e : pack.Entries) {
    if (e.Path == u"frmMain.lbProfile") {
      EXPECT_EQ(e.Caption, QStringLiteral("Profile:"));
    }
  }
}

TEST_F(ProgramLanguage, APickInTheSettingsDialogSwitchesEveryWindowAndHoldsAfterARestart) {
  ShipGerman();
  // A second shipped pack, so the picker lists two languages.
  ASSERT_TRUE(QFile::copy(binDir_ + "/Lang/PTV_00000409.SPK", Path("program/Lang/PTV_00000409.SPK")));
  const QByteArray old = qgetenv("LC_ALL");
  // Pins the locale, so a start without a saved choice does not depend on the machine.
  qputenv("LC_ALL", "C.UTF-8");
  Run({"-co"});
  TfrmMain* w = program_->Main();
  TLanguageChoice* picker = program_->Dialogs()->Settings()->LngChoice;
  ASSERT_EQ(picker->List->count(), 2);  // English and German, in the table's order
  EXPECT_EQ(picker->List->currentRow(), 0);
  EXPECT_EQ(picker->CaptionLabel->text(), QStringLiteral("  English"));
  EXPECT_EQ(w->lbProfile->text(), QStringLiteral("Profile:"));

  // The row is selected and ListClick is then called directly. The checks below see every window's
  // texts change at once, dialogs included.
  picker->List->setCurrentRow(1);
  picker->ListClick();
  EXPECT_EQ(picker->CaptionLabel->text(), QStringLiteral("Deutsch"));
  EXPECT_EQ(w->lbProfile->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(w->lbMore->text(), w->OptionsExpanded() ? QStringLiteral("&Weniger...") : QStringLiteral("&Mehr..."));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("QEL Pictavo - 0 Bilder"));
  EXPECT_EQ(program_->Progress()->LogModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Zeit"));
  EXPECT_EQ(program_->Overwrite()->windowTitle(), QStringLiteral("Pictavo - Konflikt"));
  // The dialogs too, their composed texts included.
  TDialogs* dialogs = program_->Dialogs();
  EXPECT_EQ(dialogs->Settings()->windowTitle(), QStringLiteral("Einstellungen"));
  EXPECT_EQ(dialogs->Border()->lbTop->text(), QStringLiteral("Oben:"));
  TColorSelector* colour = dialogs->Border()->clColor;
  EXPECT_EQ(colour->itemText(colour->OtherIndex()), QStringLiteral("Andere..."));
  // The first program ends here, so the next start can only find German in the saved choice.
  program_.reset();

  // The next start speaks German, whatever the locale.
  Run({"-co"});
  if (old.isNull()) qunsetenv("LC_ALL");
  else qputenv("LC_ALL", old);
  EXPECT_EQ(program_->Main()->lbProfile->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(program_->Dialogs()->Settings()->LngChoice->List->currentRow(), 1);
  EXPECT_EQ(program_->Dialogs()->Settings()->LngChoice->CaptionLabel->text(), QStringLiteral("  Deutsch"));
}

// A pick in the settings dialog shows at once; Cancel, Escape and the
// close box bring back the language the dialog opened with, and the saved
// choice with it. OK keeps the pick.
TEST_F(ProgramLanguage, CancellingTheSettingsDialogBringsBackItsOpeningLanguage) {
  ShipGerman();
  ASSERT_TRUE(QFile::copy(binDir_ + "/Lang/PTV_00000409.SPK", Path("program/Lang/PTV_00000409.SPK")));
  const QByteArray old = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C.UTF-8");
  Run({"-co"});
  // Unlike the test above, only this one start depends on the locale, so it is restored right
  // away.
  if (old.isNull()) qunsetenv("LC_ALL");
  else qputenv("LC_ALL", old);
  TfrmMain* w = program_->Main();
  TfrmSettings* settings = program_->Dialogs()->Settings();
  TLanguageChoice* picker = settings->LngChoice;
  const auto saved = [] {
    return plat::Registry::ReadDWord(plat::RegRoot::CurrentUser, kSettingsKey, QStringLiteral("LngLanguage"));
  };
  // The start without a saved choice already saved 0x0409, the number in the second pack's file
  // name.
  ASSERT_EQ(saved(), 0x0409u);
  struct Case {
    const char* how;
    std::function<void()> close;
    bool keeps;
  } const cases[] = {
      {"Cancel", [&] { settings->btCancel->click(); }, false},
      {"Escape", [&] { QTest::keyClick(settings, Qt::Key_Escape); }, false},
      {"close box", [&] { settings->close(); }, false},
      {"OK", [&] { settings->btOK->click(); }, true},
  };
  // Each case opens the dialog, picks row 1 and closes it one way. Cancel, Escape and the close
  // box each return to 0x0409. OK comes last and leaves 0x0407 saved.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    settings->show();
    picker->List->setCurrentRow(1);
    picker->ListClick();
    EXPECT_EQ(w->lbProfile->text(), QStringLiteral("Profil:"));
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Einstellungen"));
    c.close();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(w->lbProfile->text(), c.keeps ? QStringLiteral("Profil:") : QStringLiteral("Profile:"));
    EXPECT_EQ(settings->windowTitle(), c.keeps ? QStringLiteral("Einstellungen") : QStringLiteral("Settings"));
    EXPECT_EQ(picker->List->currentRow(), c.keeps ? 1 : 0);
    EXPECT_EQ(saved(), c.keeps ? 0x0407u : 0x0409u);
  }
  // Opened in German, a pick of English and Cancel: German again.
  settings->show();
  picker->List->setCurrentRow(0);
  picker->ListClick();
  EXPECT_EQ(w->lbProfile->text(), QStringLiteral("Profile:"));
  settings->btCancel->click();
  EXPECT_EQ(w->lbProfile->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(saved(), 0x0407u);

  // The session log, newest line first, closes in the language in use.
  program_.reset();
  QFile f(Path("data/Qel/Pictavo.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The first two bytes are dropped, and the rest is read as UTF-16 code units. Each line's fields
  // are split by tabs, and the fields from index 2 on hold the banner.
  const QByteArray bytes = f.readAll().mid(2);
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  EXPECT_EQ(text.section(QStringLiteral("\r\n"), 0, 0).section(u'\t', 2),
            SessionBanner(QStringLiteral("Protokollsitzung beendet")));
}

TEST_F(ProgramLanguage, WithoutASavedChoiceTheUsersLanguageIsUsed) {
  ShipGerman();
  const QByteArray old = qgetenv("LC_ALL");
  // No saved choice and only the German pack shipped. The Austrian locale must still pick it,
  // though its region differs.
  qputenv("LC_ALL", "de_AT.UTF-8");
  Run({"-co"});
  if (old.isNull()) qunsetenv("LC_ALL");
  else qputenv("LC_ALL", old);
  EXPECT_EQ(program_->Main()->lbProfile->text(), QStringLiteral("Profil:"));
  // The choice is saved once its pack applied.
  EXPECT_EQ(plat::Registry::ReadDWord(plat::RegRoot::CurrentUser, kSettingsKey, QStringLiteral("LngLanguage")),
            0x0407u);
}

TEST_F(ProgramLanguage, APackThatCannotBeWrittenEndsTheProgramWithItsReason) {
  // A file where the language folder would be, beside the program and in
  // the current folder.
  QDir(Path("program/Lang")).removeRecursively();
  WriteFile(Path("program/Lang"), "in the way");
  QDir().mkpath(Path("cwd"));
  WriteFile(Path("cwd/Lang"), "in the way");
  // The current folder is restored right after the run, before any ASSERT can stop the test with
  // it changed.
  const QString old = QDir::currentPath();
  QDir::setCurrent(Path("cwd"));
  // Neither Lang location can take the file, so the start ends with code 1.
  EXPECT_EQ(Run({"-co"}), 1);
  QDir::setCurrent(old);
  // Exactly one error message, naming the pack that could not be written.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(ui_.messages[0].text.contains(QStringLiteral("PTV_ORIGINAL.SPK"))) << ui_.messages[0].text.toStdString();
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Error);
}

}  // namespace
