#pragma once
// TDialogs: the program's dialogs (watermark, font, settings, version
// information, border), created once at start-up in that order and kept
// for the program's life, and plugged into the main window:
//   - the Watermark, Border and Settings buttons open their dialogs, the
//     watermark dialog's Font button the font dialog, the settings
//     dialog's "Version Info..." the version information dialog;
//   - a batch reads the settings dialog's recreate-folder-structure box and
//     replacement colour as they stand;
//   - the watermark dialog's Browse uses the main window's open dialog
//     (its filter and folder);
//   - the destination box completes folder names as the user types.
// Every box and dialog goes through the main window's TUiServices.
//
// Languages: each dialog keeps a name table, so a language pack reaches it
// as it reaches the main window; the folder browser's texts are kept here
// for the program's life (TBrowseFolderTexts). After every switch of
// language (the main window's TextsTranslated) the texts the code composes
// are set again.
//
// Destroy it before the main window.
#include <QMetaObject>
#include <QString>

#include <memory>

class TfrmAddBorder;
class TfrmFileVersions;
class TfrmFont;
class TfrmMain;
class TfrmSettings;
class TfrmWatermark;
class TFolderCompleter;
class TBrowseFolderTexts;

class TDialogs {
 public:
  // `versionsFolder`: the folder whose libraries the version information
  // dialog lists (empty: the program's folder).
  explicit TDialogs(TfrmMain& main, const QString& versionsFolder = {});
  ~TDialogs();

  // Texts the code composes (after a language switch, and once at the
  // first activation): the position buttons' hints, the border fields'
  // hints, the "&Other..." item of every colour selector.
  void RefreshComposedTexts();

  TfrmWatermark* Watermark() const { return watermark_.get(); }
  TfrmFont* Font() const { return font_.get(); }
  TfrmSettings* Settings() const { return settings_.get(); }
  TfrmFileVersions* FileVersions() const { return versions_.get(); }
  TfrmAddBorder* Border() const { return border_.get(); }
  TFolderCompleter* FolderCompleter() const { return completer_; }

 private:
  TfrmMain& main_;
  std::unique_ptr<TfrmWatermark> watermark_;
  std::unique_ptr<TfrmFont> font_;
  std::unique_ptr<TfrmSettings> settings_;
  std::unique_ptr<TfrmFileVersions> versions_;
  std::unique_ptr<TfrmAddBorder> border_;
  std::unique_ptr<TBrowseFolderTexts> browseTexts_;
  QMetaObject::Connection translated_;
  TFolderCompleter* completer_ = nullptr;
};
