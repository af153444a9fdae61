// The settings dialog against the settings store: first start, OK, Cancel,
// Reset Confirmations, a store that refuses, and the About page.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/main/UiTestSupport.h"
#include "core/common/registry_access.h"
#include "core/settings/ProgramSettings.h"
#include "support/TextStorage.h"
#include "support/widgets/LanguageChoice.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainTexts.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>

namespace {

class SettingsDialog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ts_ = std::make_unique<TTextStorage>("Ts", nullptr, MainTsTexts());
    links_ = std::make_unique<TTextStorage>("TsLinks", nullptr, MainTsLinksTexts());
  }
  void TearDown() override {
    dlg_.reset();
    UiTest::TearDown();
  }
  TfrmSettings& Create() {
    dlg_ = std::make_unique<TfrmSettings>(ts_.get(), links_.get());
    dlg_->SetUiServices(&ui_);
    return *dlg_;
  }
  // Shows the dialog, lets `act` work on it; the result of exec().
  int Show(std::function<void(TfrmSettings&)> act) {
    WhenDialogShows([this, act](QDialog*) {
      act(*dlg_);
      if (dlg_->isVisible()) dlg_->reject();
    });
    return dlg_->exec();
  }
  static bool Flag(const char* name) { return RegReadBool(kSettingsKey, name, false); }
  static bool Stored(const char* name) { return RegReadInteger(kSettingsKey, name, -7) != -7; }

  TFakeUi ui_;
  std::unique_ptr<TTextStorage> ts_;
  std::unique_ptr<TTextStorage> links_;
  std::unique_ptr<TfrmSettings> dlg_;
};

TEST_F(SettingsDialog, FirstStartShowsTheDefaults) {
  TfrmSettings& d = Create();
  for (QCheckBox* box : {d.ckCopyFilenames, d.ckAutoClose, d.ckIncludeSubfolders, d.ckRecreateFolderStruct})
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_TRUE(d.ckMRUOnlyExistingFolders->isChecked());
  EXPECT_EQ(d.clbReplacementColor->Color(), 0xFFFFFFu);
  // The dialog reads and writes each setting through the control its row
  // names; a row without one would be neither shown nor stored.
  for (const TProgramSettingInfo& row : ProgramSettingTable()) {
    if (row.Control) {
      EXPECT_TRUE(d.findChild<QWidget*>(row.Control)) << row.RegName;
    }
  }
  EXPECT_EQ(d.pcSettings->count(), 3);
  // The language page holds the language choice.
  EXPECT_EQ(d.pcSettings->tabText(1), "Language");
  ASSERT_EQ(d.TabSheet2->layout()->count(), 1);
  EXPECT_EQ(d.TabSheet2->layout()->itemAt(0)->widget(), d.LngChoice);
}

TEST_F(SettingsDialog, OkStoresTheOptionsAndANewDialogReadsThem) {
  TfrmSettings& d = Create();
  EXPECT_EQ(Show([](TfrmSettings& s) {
              EXPECT_EQ(s.pcSettings->currentWidget(), s.tsGeneral);
              s.ckRecreateFolderStruct->setChecked(true);
              s.ckAutoClose->setChecked(true);
              s.ckMRUOnlyExistingFolders->setChecked(false);
              s.clbReplacementColor->Pick(16);  // red
              s.btOK->click();
            }),
            QDialog::Accepted);
  (void)d;
  EXPECT_TRUE(Flag("RecreateFolderStruct"));
  EXPECT_TRUE(Flag("AutoClose"));
  EXPECT_FALSE(Flag("CopyFilenames"));
  EXPECT_TRUE(Stored("CopyFilenames"));  // every option is written
  EXPECT_FALSE(RegReadBool(kSettingsKey, "MRUOnlyExistingFolders", true));
  EXPECT_EQ(RegReadInteger(kSettingsKey, "ReplacementColor", 0), 0x0000FF);

  TfrmSettings& again = Create();  // as at the next start
  EXPECT_TRUE(again.ckRecreateFolderStruct->isChecked());
  EXPECT_TRUE(again.ckAutoClose->isChecked());
  EXPECT_FALSE(again.ckMRUOnlyExistingFolders->isChecked());
  EXPECT_EQ(again.clbReplacementColor->Color(), 0x0000FFu);
}

TEST_F(SettingsDialog, CancelStoresNothingAndKeepsTheBoxes) {
  TfrmSettings& d = Create();
  for (bool escape : {false, true}) {
    EXPECT_EQ(Show([&](TfrmSettings& s) {
                s.ckIncludeSubfolders->setChecked(true);
                s.pcSettings->setCurrentWidget(s.tsAbout);
                if (escape) s.reject();
                else s.btCancel->click();
              }),
              QDialog::Rejected);
    EXPECT_FALSE(Stored("IncludeSubfolders"));
    EXPECT_FALSE(Stored("ReplacementColor"));
  }
  // Reopened, the box is as the user left it, on the first page.
  Show([&](TfrmSettings& s) {
    EXPECT_TRUE(s.ckIncludeSubfolders->isChecked());
    EXPECT_EQ(s.pcSettings->currentWidget(), s.tsGeneral);
    s.btCancel->click();
  });
  (void)d;
}

TEST_F(SettingsDialog, ResetConfirmations) {
  RegWriteBool(kSettingsKey, "NoUpdatePrompt", true);
  RegWriteInteger(kSettingsKey, "ReplaceDefaultSettings", 0);
  TfrmSettings& d = Create();
  d.btResetConfirmations->click();
  EXPECT_FALSE(RegReadBool(kSettingsKey, "NoUpdatePrompt", true));
  EXPECT_EQ(RegReadInteger(kSettingsKey, "ReplaceDefaultSettings", 0), 2);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "All confirmation prompts have been reset.");
  EXPECT_EQ(ui_.messages[0].title, "Reset Confirmations");
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Information);

  // The message comes through the main window's store.
  QStringList items = ts_->Items();
  items[ts_->DesignItems().indexOf("All confirmation prompts have been reset.")] = "Zurückgesetzt.";
  ts_->SetItems(items);
  d.btResetConfirmations->click();
  EXPECT_EQ(ui_.messages.back().text, "Zurückgesetzt.");
}

TEST_F(SettingsDialog, AStoreThatRefusesKeepsTheDialogOpen) {
  TfrmSettings& d = Create();
  // The store's folder cannot be created: a file stands in its place.
  WriteFile(Path("registry/user"), "x");
  Show([&](TfrmSettings& s) {
    s.ckCopyFilenames->setChecked(true);
    s.btOK->click();
    EXPECT_TRUE(s.isVisible());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Error);
    EXPECT_TRUE(ui_.messages[0].text.contains("CopyFilenames")) << ui_.messages[0].text.toStdString();
    EXPECT_TRUE(s.ckCopyFilenames->isChecked());
    s.btCancel->click();
  });
  (void)d;
  QFile::remove(Path("registry/user"));
  EXPECT_FALSE(Stored("CopyFilenames"));
}

TEST_F(SettingsDialog, AboutPage) {
  TfrmSettings& d = Create();
  EXPECT_EQ(d.lbAppName->text(), "QEL Pictavo");
  EXPECT_TRUE(d.lbAppName->font().bold());
  EXPECT_TRUE(d.lbVersion->text().startsWith("Version "));
  EXPECT_TRUE(d.lbLink->text().contains(kHomePageLink));
  emit d.lbLink->linkActivated("#");
  EXPECT_EQ(ui_.urls, QStringList({kHomePageLink}));

  int shown = 0;
  d.SetVersionsDialog([&] { ++shown; });
  d.btFileVersions->click();
  EXPECT_EQ(shown, 1);

  // A language pack's link is shown as text, never as markup, and is
  // asked from the store again when clicked.
  links_->SetItems({"https://example.org/<b>de</b>"});
  TfrmSettings& translated = Create();
  EXPECT_TRUE(translated.lbLink->text().contains("&lt;b&gt;de&lt;/b&gt;"));
  links_->SetItems({"https://example.org/de"});
  emit translated.lbLink->linkActivated("#");
  EXPECT_EQ(ui_.urls.back(), "https://example.org/de");
  EXPECT_TRUE(ui_.messages.empty());
}

// A desktop without a browser: the link says so, as "Open log file" does,
// instead of doing nothing anyone can see.
TEST_F(SettingsDialog, TheAboutLinkSaysWhenNoBrowserOpensIt) {
  TfrmSettings& d = Create();
  ui_.browser = false;
  emit d.lbLink->linkActivated("#");
  EXPECT_EQ(ui_.urls, QStringList({kHomePageLink}));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "No program was found to open \"" + kHomePageLink + "\".");
  EXPECT_EQ(ui_.messages[0].owner, &d);
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Information);
}

}  // namespace
