/*
 * Creates the five dialogs with the main window as their parent, gives each the main window's UI
 * services, and registers with the main window the callbacks that open them or read the settings
 * dialog's values. Those callbacks hold plain pointers into the dialogs owned here, so the
 * destructor swaps them for empty ones, or for ones reading the stored settings, before the
 * dialogs are destroyed. RefreshComposedTexts runs once at the end of construction and again on
 * every TextsTranslated.
 */
#include "ui/dialogs/Dialogs.h"

#include "core/settings/ProgramSettings.h"
#include "support/fileutils/wide_files.h"
#include "support/widgets/BrowseFolderTexts.h"
#include "support/widgets/LanguageChoice.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/dialogs/FileVersionsDialog.h"
#include "ui/dialogs/FolderCompletion.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/WatermarkDialog.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// "&Other..." as an item text: a combo box shows no mnemonics.
QString WithoutAccelerator(QString text) {
  // Removing at i shifts the next character into i, and the ++i then steps over it: "&Other..."
  // gives "Other...", and "A&&B" gives "A&B".
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'&') text.remove(i, 1);  // "&&" keeps one '&'
  return text;
}

}  // namespace

TDialogs::TDialogs(TfrmMain& main, const QString& versionsFolder)
    : main_(main),
      watermark_(std::make_unique<TfrmWatermark>(&main)),
      font_(std::make_unique<TfrmFont>(&main)),
      settings_(std::make_unique<TfrmSettings>(main.Ts(), main.TsLinks(), &main)),
      versions_(std::make_unique<TfrmFileVersions>(&main, versionsFolder)),
      border_(std::make_unique<TfrmAddBorder>(&main)),
      browseTexts_(std::make_unique<TBrowseFolderTexts>()) {
  TUiServices* ui = &main.Ui();
  watermark_->SetUiServices(ui);
  font_->SetUiServices(ui);
  settings_->SetUiServices(ui);
  border_->SetUiServices(ui);

  watermark_->SetFontDialog(font_.get());
  TfrmMain* w = &main;
  // Runs at each Browse. The folder is the last path only while that folder still exists. The
  // preselected filter is the last one in the main window's list, or -1 when the list is empty.
  watermark_->SetOpenRequest([w] {
    TOpenFilesRequest r;
    const QString last = ReadProgramText(psLastPath);
    if (WideDirectoryExists(last)) r.folder = last;
    r.filters = w->OpenDialogFilterList();
    r.selectedFilter = int(r.filters.size()) - 1;
    return r;
  });
  TfrmFileVersions* versions = versions_.get();
  settings_->SetVersionsDialog([versions] { versions->exec(); });
  // Bound before the first activation applies the saved language, so the
  // picker shows it.
  settings_->LngChoice->SetLanguageList(main.LngLanguage);

  TfrmWatermark* watermark = watermark_.get();
  TfrmAddBorder* border = border_.get();
  TfrmSettings* settings = settings_.get();
  main.SetWatermarkDialog([watermark](TWatermarkInfo& info) { return watermark->Execute(&info); });
  main.SetBorderDialog([border](TBorderInfo& info) { return border->Execute(&info); });
  main.SetSettingsDialog([settings] { settings->exec(); });
  main.SetSettingsDialogValues([settings] { return settings->ckRecreateFolderStruct->isChecked(); },
                               [settings] { return settings->clbReplacementColor->Color(); });
  completer_ = BindFolderCompletion(main.cbFolder);
  translated_ = QObject::connect(&main, &TfrmMain::TextsTranslated, [this] { RefreshComposedTexts(); });
  RefreshComposedTexts();
}

TDialogs::~TDialogs() {
  // Disconnected first, so a language switch during teardown no longer reaches the dialogs.
  QObject::disconnect(translated_);
  // The main window outlives its dialogs: its buttons must not reach them.
  main_.SetWatermarkDialog({});
  main_.SetBorderDialog({});
  main_.SetSettingsDialog({});
  // A batch run after this point reads the stored settings instead of the settings dialog.
  main_.SetSettingsDialogValues(
      [] { return ReadProgramFlag(psRecreateFolderStruct); }, [] { return ReadProgramColor(psReplacementColor); });
}

void TDialogs::RefreshComposedTexts() {
  // Composed once per refresh and given to every colour selector, so all of them show the same
  // translated item.
  const QString other = WithoutAccelerator(main_.T(QStringLiteral("&Other...")));
  watermark_->CaptionsToHints();
  font_->clFontColor->SetOtherCaption(other);
  font_->clBackground->SetOtherCaption(other);
  border_->RefreshHints();
  border_->clColor->SetOtherCaption(other);
  settings_->SetOtherCaption(other);
}
