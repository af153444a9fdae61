// The dialogs' languages: a switch to German reaches every dialog and the
// folder browser, the texts the code composes follow every switch, and a
// switch back gives the English texts again.
#include "tests/ui/main/MainWindowFixture.h"

#include "support/LangList.h"
#include "support/widgets/BrowseFolder.h"
#include "support/widgets/BrowseFolderTexts.h"
#include "support/widgets/LanguageChoice.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/FileVersionsDialog.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/WatermarkDialog.h"
#include "ui/main/SpinEdit.h"

#include <QDir>
#include <QGroupBox>
#include <QMap>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

#include <functional>

namespace {

// This is the program folder that is scanned for language packs. It is empty when the variable is
// unset, in which case ScanLanguagePacks in SetUp must still succeed for the tests to run.
QString BinDir() { return qEnvironmentVariable("PTV_BIN_DIR"); }

// Words that read the same in both languages.
const QStringList kSameInGerman = {QStringLiteral("OK"), QStringLiteral("px"), QStringLiteral("%"),
                                   QStringLiteral("Text"), QStringLiteral("Position"),
                                   QStringLiteral("Transparent"), QStringLiteral("Version"),
                                   QStringLiteral("Horizontal:")};

class DialogsLanguage : public MainWindowTest {
 protected:
  // TDialogs receives the same folder as the language list, so both read the packs from one place.
  // The scan is asserted, so tests never run against an empty pack list.
  void SetUp() override {
    MainWindowTest::SetUp();
    w_ = &Start();
    dialogs_ = std::make_unique<TDialogs>(*w_, BinDir());
    w_->LngLanguageAfterLanguageSwitch();  // as the first activation does
    w_->LngLanguage->SetProgramFolder(BinDir());
    ASSERT_TRUE(w_->LngLanguage->ScanLanguagePacks());
  }
  void TearDown() override {
    dialogs_.reset();
    MainWindowTest::TearDown();
  }
  // Finds the pack by its code and returns SetLanguageIndex's result. The tests use 0x0407 for
  // German and 0x0409 for English. A missing pack records a failure and returns false.
  bool SwitchTo(std::uint32_t code) {
    for (int i = 0; i < w_->LngLanguage->Count(); ++i)
      if (w_->LngLanguage->LanguageCode(i) == code) return w_->LngLanguage->SetLanguageIndex(i);
    ADD_FAILURE() << "no pack " << std::hex << code;
    return false;
  }

  QList<QDialog*> Dialogs() const {
    return {dialogs_->Watermark(), dialogs_->Font(), dialogs_->Settings(), dialogs_->FileVersions(),
            dialogs_->Border()};
  }

  // Every text a dialog shows, by where it shows: title, labels, buttons,
  // group boxes, tabs, the items of its text lists, column titles and tool
  // tips. Texts that are the user's or the program's data (folders, fonts,
  // colours, versions, the language list) are left out.
  static QMap<QString, QString> ShownTexts(QDialog* d) {
    // Keys are the dialog's objectName followed by "." and the child's objectName, so the same
    // widget has the same key in every language and two maps can be compared key by key. Children
    // that share an object name overwrite each other's entry.
    QMap<QString, QString> t;
    const QString form = d->objectName();
    t[form] = d->windowTitle();
    // The picker shows the languages by their own names.
    const QWidget* picker = d->findChild<TLanguageChoice*>();
    // Labels that show a pixmap, and those inside the language picker, are skipped. Labels with
    // empty text are skipped too, so a label that gains or loses text on a switch changes the key
    // set.
    for (QLabel* l : d->findChildren<QLabel*>())
      if (!l->text().isEmpty() && l->pixmap().isNull() && !(picker && picker->isAncestorOf(l)))
        t[form + '.' + l->objectName()] = l->text();
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
      if (!b->text().isEmpty()) t[form + '.' + b->objectName()] = b->text();
    for (QGroupBox* g : d->findChildren<QGroupBox*>()) t[form + '.' + g->objectName()] = g->title();
    for (QTabWidget* tabs : d->findChildren<QTabWidget*>())
      for (int i = 0; i < tabs->count(); ++i) t[form + QStringLiteral(".tab %1").arg(i)] = tabs->tabText(i);
    for (QTreeWidget* v : d->findChildren<QTreeWidget*>())
      for (int i = 0; i < v->columnCount(); ++i)
        t[form + '.' + v->objectName() + QStringLiteral(" column %1").arg(i)] = v->headerItem()->text(i);
    for (QWidget* c : d->findChildren<QWidget*>())
      if (!c->toolTip().isEmpty()) t[form + '.' + c->objectName() + QStringLiteral(" hint")] = c->toolTip();
    // Combo box items are not among the collected widgets, so the font dialog's "none" entry and
    // the border unit items are added by hand.
    if (auto* font = qobject_cast<TfrmFont*>(d))
      t[form + QStringLiteral(".clBackground none")] = font->clBackground->itemText(font->clBackground->NoneIndex());
    if (auto* border = qobject_cast<TfrmAddBorder*>(d))
      for (int i = 0; i < border->cbUnit->count(); ++i)
        t[form + QStringLiteral(".cbUnit item %1").arg(i)] = border->cbUnit->itemText(i);
    return t;
  }
  QMap<QString, QString> AllShownTexts() const {
    QMap<QString, QString> t;
    // Merging with insert lets a later dialog overwrite an equal key. The form-name prefix keeps
    // the five dialogs apart unless two share an objectName.
    for (QDialog* d : Dialogs()) t.insert(ShownTexts(d));
    return t;
  }

  TfrmMain* w_ = nullptr;
  std::unique_ptr<TDialogs> dialogs_;
};

// A few texts of each dialog, as the user sees them in each language.
struct ShownText {
  // where labels failures through SCOPED_TRACE, and shown reads the text currently displayed.
  // german is written as UTF-8 and decoded with fromUtf8 before comparing, so umlauts match.
  const char* where;
  std::function<QString(TDialogs&)> shown;
  const char* english;
  const char* german;
};

// The "border field hint" entry expects the identical text in both languages. The folder browser
// title is read through TBrowseFolderTexts rather than from an open dialog.
const ShownText kShownTexts[] = {
    {"watermark title", [](TDialogs& d) { return d.Watermark()->windowTitle(); }, "Watermark", "Wasserzeichen"},
    {"watermark image", [](TDialogs& d) { return d.Watermark()->rbImage->text(); }, "Image", "Bild"},
    {"watermark reduce", [](TDialogs& d) { return d.Watermark()->ckReduceFont->text(); }, "Reduce font size to fit",
     "Schrift verkleinern, bis der Text passt"},
    {"watermark spacing", [](TDialogs& d) { return d.Watermark()->gbSpacing->title(); }, "Spacing", "Abstand"},
    {"watermark top left", [](TDialogs& d) { return d.Watermark()->sbTopLeft->toolTip(); }, "Top Left", "Oben links"},
    {"watermark cancel", [](TDialogs& d) { return d.Watermark()->btCancel->text(); }, "Cancel", "Abbrechen"},
    {"watermark message",
     [](TDialogs& d) { return d.Watermark()->TsWm->GetText(QStringLiteral("Please enter the watermark text.")); },
     "Please enter the watermark text.", "Bitte geben Sie den Text des Wasserzeichens ein."},
    {"font title", [](TDialogs& d) { return d.Font()->windowTitle(); }, "Font", "Schriftart"},
    {"font bold", [](TDialogs& d) { return d.Font()->CxBold->text(); }, "Bold", "Fett"},
    {"font background", [](TDialogs& d) { return d.Font()->lbBackground->text(); }, "Background:", "Hintergrund:"},
    {"font sample", [](TDialogs& d) { return d.Font()->GbSample->title(); }, "Sample", "Beispiel"},
    {"settings title", [](TDialogs& d) { return d.Settings()->windowTitle(); }, "Settings", "Einstellungen"},
    {"settings language tab", [](TDialogs& d) { return d.Settings()->pcSettings->tabText(1); }, "Language", "Sprache"},
    {"settings subfolders", [](TDialogs& d) { return d.Settings()->ckIncludeSubfolders->text(); },
     "Include subfolders", "Unterordner einbeziehen"},
    {"settings reset hint", [](TDialogs& d) { return d.Settings()->btResetConfirmations->toolTip(); },
     "Make all confirmation prompts appear again", "Alle Rückfragen wieder anzeigen"},
    {"settings version info", [](TDialogs& d) { return d.Settings()->btFileVersions->text(); }, "Version Info...",
     "Versionsinfo..."},
    {"versions title", [](TDialogs& d) { return d.FileVersions()->windowTitle(); }, "Version Information",
     "Versionsinformationen"},
    {"versions file column", [](TDialogs& d) { return d.FileVersions()->lvVersions->headerItem()->text(0); }, "File",
     "Datei"},
    {"versions copy", [](TDialogs& d) { return d.FileVersions()->Button1->text(); }, "Copy", "Kopieren"},
    {"border title", [](TDialogs& d) { return d.Border()->windowTitle(); }, "Add Border (Canvas Size)",
     "Rand hinzufügen (Leinwandgröße)"},
    {"border top", [](TDialogs& d) { return d.Border()->lbTop->text(); }, "Top:", "Oben:"},
    {"border symmetrical", [](TDialogs& d) { return d.Border()->ckSymmentrical->text(); }, "Symmetrical",
     "Symmetrisch"},
    {"border colour hint", [](TDialogs& d) { return d.Border()->clColor->toolTip(); }, "Select border color",
     "Randfarbe wählen"},
    // Composed after every switch, from the main window's store.
    {"border other colour",
     [](TDialogs& d) { return d.Border()->clColor->itemText(d.Border()->clColor->OtherIndex()); }, "Other...",
     "Andere..."},
    {"font other colour",
     [](TDialogs& d) { return d.Font()->clFontColor->itemText(d.Font()->clFontColor->OtherIndex()); }, "Other...",
     "Andere..."},
    {"settings other colour",
     [](TDialogs& d) {
       return d.Settings()->clbReplacementColor->itemText(d.Settings()->clbReplacementColor->OtherIndex());
     },
     "Other...", "Andere..."},
    // No store holds the range hint: it is English in every language.
    {"border field hint", [](TDialogs& d) { return d.Border()->edTop->toolTip(); }, "Enter a value between 0 and 2000",
     "Enter a value between 0 and 2000"},
    {"folder browser title", [](TDialogs&) { return TBrowseFolderTexts::Text(QStringLiteral("Browse For Folder")); },
     "Browse For Folder", "Ordner suchen"},
};

// Checks every table entry against one language; a failure names the entry through SCOPED_TRACE.
void ExpectShown(TDialogs& d, bool german) {
  for (const ShownText& c : kShownTexts) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(c.shown(d), QString::fromUtf8(german ? c.german : c.english));
  }
}

TEST_F(DialogsLanguage, ASwitchToGermanReachesEveryDialog) {
  ExpectShown(*dialogs_, false);
  ASSERT_TRUE(SwitchTo(0x0407));
  ExpectShown(*dialogs_, true);
}

TEST_F(DialogsLanguage, ASwitchBackGivesEveryEnglishTextAgain) {
  const QMap<QString, QString> english = AllShownTexts();
  // Requiring more than 60 texts makes sure the collection actually found the dialogs' widgets, so
  // two nearly empty maps cannot compare equal by accident.
  ASSERT_GT(english.size(), 60);
  ASSERT_TRUE(SwitchTo(0x0407));
  ASSERT_TRUE(SwitchTo(0x0409));
  ExpectShown(*dialogs_, false);
  EXPECT_EQ(AllShownTexts(), english);
}

TEST_F(DialogsLanguage, NoDialogTextStaysEnglishInGerman) {
  const QMap<QString, QString> english = AllShownTexts();
  ASSERT_TRUE(SwitchTo(0x0407));
  const QMap<QString, QString> german = AllShownTexts();
  // Equal key sets mean no text appears or disappears on the switch. After that, every value must
  // differ from English unless it is a shared word or one of the fixed keys.
  ASSERT_EQ(german.keys(), english.keys());
  // The program's name, version and notice of rights, its link and the
  // range hints of the border fields are the same in every language.
  const QStringList fixed = {QStringLiteral("frmSettings.lbAppName"), QStringLiteral("frmSettings.lbVersion"),
                             QStringLiteral("frmSettings.lbCopyright"), QStringLiteral("frmSettings.lbLink"),
                             QStringLiteral("frmAddBorder.edTop hint"), QStringLiteral("frmAddBorder.edLeft hint"),
                             QStringLiteral("frmAddBorder.edRight hint"), QStringLiteral("frmAddBorder.edBottom hint"),
                             QStringLiteral("frmFont.pnlSample")};
  for (auto it = english.cbegin(); it != english.cend(); ++it) {
    if (kSameInGerman.contains(it.value()) || fixed.contains(it.key())) continue;
    EXPECT_NE(german[it.key()], it.value()) << it.key().toStdString() << " stays \"" << it.value().toStdString() << '"';
  }
}

TEST_F(DialogsLanguage, ThePositionButtonsShowNoCaptionInAnyLanguage) {
  ASSERT_TRUE(SwitchTo(0x0407));
  TfrmWatermark* wm = dialogs_->Watermark();
  // Codes 0 to 6 cover seven position buttons. Each must keep an empty caption and a non-empty
  // tooltip after the switch.
  for (int code = 0; code < 7; ++code) {
    QToolButton* b = wm->PositionButton(code);
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_FALSE(b->toolTip().isEmpty());
  }
  EXPECT_EQ(wm->sbCenter->toolTip(), QStringLiteral("Mitte"));
}

TEST_F(DialogsLanguage, TheFolderBrowserOpensInTheCurrentLanguage) {
  ASSERT_TRUE(SwitchTo(0x0407));
  TBrowseFolder browser;
  browser.Flags = BF_NEWDIALOGSTYLE | BF_RETURNONLYFSDIRS | BF_STATUSTEXT | BF_EDITBOX;
  {
    // Scoped so that this German dialog is destroyed before the switch back to English. The second
    // NewFolder call gets "(2)" because the first call already created "Neuer Ordner".
    TfrmBrowseFolder dlg(browser, nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ordner suchen"));
    EXPECT_EQ(dlg.btNewFolder->text(), QStringLiteral("&Neuen Ordner erstellen"));
    EXPECT_EQ(dlg.btCancel->text(), QStringLiteral("Abbrechen"));
    // A new folder takes the language's name.
    QDir().mkpath(Path("browse"));
    ASSERT_TRUE(dlg.SelectPath(Path("browse")));
    EXPECT_EQ(dlg.NewFolder(), Path("browse/Neuer Ordner"));
    ASSERT_TRUE(dlg.SelectPath(Path("browse")));
    EXPECT_EQ(dlg.NewFolder(), Path("browse/Neuer Ordner (2)"));
  }
  ASSERT_TRUE(SwitchTo(0x0409));
  TfrmBrowseFolder dlg(browser, nullptr);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Browse For Folder"));
  EXPECT_EQ(dlg.btCancel->text(), QStringLiteral("Cancel"));
}

TEST_F(DialogsLanguage, WithoutTheDialogsTheFolderBrowserSpeaksEnglish) {
  ASSERT_TRUE(SwitchTo(0x0407));
  // With TDialogs destroyed, TBrowseFolderTexts::Text returns the English text even though German
  // is still selected. So the translated browser texts depend on TDialogs existing.
  dialogs_.reset();
  EXPECT_EQ(TBrowseFolderTexts::Text(QStringLiteral("Browse For Folder")), QStringLiteral("Browse For Folder"));
}

}  // namespace
