#pragma once
// TfrmSettings: the program's general options, the language page and the
// About page.
//
// The options are read from the settings store once, when the dialog is
// created, and written when the user presses OK; Cancel writes nothing and
// leaves the boxes as the user left them. Two controls are also read
// straight from the dialog when a batch starts: the recreate-folder-
// structure box and the replacement colour.
//
// The Language page holds the language choice (LngChoice): a click on a
// language switches the whole program at once, so the user sees the choice;
// Cancel (Escape, the close box) brings back the language in use when the
// dialog opened, and the saved choice with it. The About
// page names the program and its version, opens the maker's web site (only
// an http or https address, through the desktop) and shows the version
// information dialog.
#include "core/settings/BatchSettings.h"
#include "support/LangList.h"
#include "ui/main/UiServices.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TColorSelector;
class TLanguageChoice;
class TTextStorage;

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  // `ts`: the main window's messages ("All confirmation prompts have been
  // reset."); `tsLinks`: its link store (the maker's web address). Either
  // may be nullptr (the English texts are used).
  explicit TfrmSettings(TTextStorage* ts = nullptr, TTextStorage* tsLinks = nullptr, QWidget* parent = nullptr);
  ~TfrmSettings() override;

  // Not owned; nullptr: the real boxes and dialogs.
  void SetUiServices(TUiServices* ui);
  // What "Version Info..." shows (modal).
  void SetVersionsDialog(std::function<void()> show) { versionsDialog_ = std::move(show); }

  // Reads the program's settings (ProgramSettings.h) from the settings store
  // into the controls their rows name.
  void ReadOptions();
  // Writes them; throws ERegistryException when the store refuses.
  void WriteOptions() const;
  // The maker's web address, through the link store.
  QString HomeLink() const;
  // The caption of the colour selector's last item.
  void SetOtherCaption(const QString& caption);

  // ---- handlers -------------------------------------------------------------------
  void btOKClick();
  void btCancelClick();
  // Closes as Cancel: the language of the opening comes back.
  void reject() override;
  void btResetConfirmationsClick();
  void btFileVersionsClick();
  void lbLinkClick();
  void clbReplacementColorSelect(int index);

  // ---- controls ----------------------------------------------------------------------
  QTabWidget* pcSettings;
  QWidget* tsGeneral;
  QWidget* TabSheet2;
  // The language picker; TDialogs binds it to the main window's languages.
  TLanguageChoice* LngChoice;
  QWidget* tsAbout;
  QGroupBox* gbFinished;
  QCheckBox* ckCopyFilenames;
  QCheckBox* ckAutoClose;
  QGroupBox* gbSubfolders;
  QCheckBox* ckIncludeSubfolders;
  QCheckBox* ckRecreateFolderStruct;
  QCheckBox* ckMRUOnlyExistingFolders;
  QLabel* lbReplacementColor;
  TColorSelector* clbReplacementColor;
  QPushButton* btResetConfirmations;
  QLabel* imAppIcon;
  QLabel* lbAppName;
  QLabel* lbVersion;
  QLabel* lbCopyright;
  QLabel* lbNotice;
  QLabel* lbLink;
  QPushButton* btFileVersions;
  QPushButton* btOK;
  QPushButton* btCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Warn(const QString& text);
  // The control a setting's row names.
  QWidget* SettingControl(const TProgramSettingInfo& row) const;

  TTextStorage* ts_;
  TTextStorage* tsLinks_;
  std::unique_ptr<TUiServices> ownUi_;
  TUiServices* ui_;
  std::function<void()> versionsDialog_;
  // The language in use when the dialog was shown.
  std::optional<TLangList::TState> languageAtOpen_;
};
