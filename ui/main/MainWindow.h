#pragma once
// TfrmMain: the main window. It holds every option of a batch, keeps the
// controls consistent while the user edits them, restores and stores the
// saved defaults, applies profiles and the command line, and gathers the
// image list. Starting the batch (checks, worker, progress window) is built
// on top of it: the OK button and the option "run" emit StartBatchRequested,
// and CollectSettings / BuildLogHead hand the worker what it needs as data.
//
// The first activation of the program runs these steps, in this order:
//   PrepareStart()          hidden-file flags, profile file, profile list,
//                           control defaults, option pages, saved defaults
//   SetAutoEnhanceAvailable(correction library loaded)
//   SetInitialised(true)
//   (option "co": write the release files and end)
//   CollectStartImages()    false: end the program
//   (empty image list: "No images to process." and end)
//   FinishImageList()       root folder and caption
//   ApplyCommandLine()      when CmdLine().Count() >= 2; false: refused, the
//                           window has been closed
//
// Message boxes, the beep and the file, folder and colour dialogs go
// through TUiServices (SetUiServices), so tests can answer them.
//
// Controls are public members named as the program names them, so the
// start-up and batch code and the tests can reach them as a form's
// components are reached. Everything here runs on the UI thread.
#include "core/settings/BatchOptions.h"
#include "core/settings/OptionChecks.h"
#include "core/settings/OptionStores.h"
#include "core/settings/OptionTable.h"
#include "ui/main/CmdLine.h"
#include "ui/main/ImageList.h"
#include "core/settings/Profiles.h"
#include "ui/main/SpinEdit.h"
#include "ui/main/UiServices.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TBalloonHint;
class TColorSelector;
class TLangList;
class TLog;
class TNameTable;
class TProfileIni;
class TTextStorage;

class TfrmMain : public QWidget {
  Q_OBJECT
 public:
  // `args`: the program's arguments without the program itself.
  explicit TfrmMain(const QStringList& args = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- collaborators ------------------------------------------------------
  // Not owned; nullptr returns to the real dialogs.
  void SetUiServices(TUiServices* services);
  TUiServices& Ui() const { return *ui_; }
  // The event log (owned by the progress window); nullptr: entries dropped.
  void SetLog(TLog* log) { log_ = log; }
  TLog* Log() const { return log_; }

  // Dialogs built later. Until one is set, its button stays disabled. Each
  // returns true when the user confirmed (and then has changed the object).
  void SetWatermarkDialog(std::function<bool(TWatermarkInfo&)> dialog);
  void SetBorderDialog(std::function<bool(TBorderInfo&)> dialog);
  void SetSettingsDialog(std::function<void()> dialog);
  // The settings dialog's two live values read when a batch starts. Until it
  // exists, the stored values "RecreateFolderStruct" and "ReplacementColor".
  void SetSettingsDialogValues(std::function<bool()> recreateFolderStruct, std::function<TColor()> replacementColor);
  // Saving and deleting profiles from the window's buttons: off in a window
  // alone, switched on by the program once its dialogs exist; the
  // operations themselves work regardless.
  void SetProfileEditingEnabled(bool on);
  bool ProfileEditingEnabled() const { return profileEditing_; }
  // The correction library loaded: the auto-enhance option is offered.
  void SetAutoEnhanceAvailable(bool on);

  // ---- text stores ---------------------------------------------------------
  TTextStorage* Ts() const { return ts_; }
  TTextStorage* TsHint() const { return tsHint_; }
  TTextStorage* TsLinks() const { return tsLinks_; }
  // Ts()->GetText(text).
  QString T(const QString& text) const;

  // ---- state ---------------------------------------------------------------
  bool Initialised() const { return initialised_; }
  void SetInitialised(bool on) { initialised_ = on; }
  const TCmdLine& CmdLine() const { return cmdLine_; }
  TImageList& Images() { return images_; }
  const QStringList& FileList() const { return images_.FileList; }
  // Names of the command line or its list file that were left out
  // (TImageList::Dropped), each told in a box and the log.
  qint64 NamesDropped() const { return images_.Dropped(); }
  const QString& RootFolder() const { return rootFolder_; }
  void SetRootFolder(const QString& folder) { rootFolder_ = folder; }
  TWatermarkInfo& WatermarkInfo() { return options_.Watermark; }
  TBorderInfo& BorderInfo() { return options_.Border; }
  // The options as the window shows them (kept up to date with every change
  // of a control).
  const TBatchOptions& Options() const { return options_; }
  // Shows the options in the controls, in the option table's order, as a
  // store would set them one by one: the controls' handlers run as for any
  // change the program makes. `only`: just these options.
  void ShowOptions(const TBatchOptions& options, std::initializer_list<TOptionId> only = {});
  // The control that shows an option (the watermark's and the border's
  // settings: their buttons), for the focus.
  QWidget* OptionControl(TOptionId id) const;
  // The caption of an option as the window shows it (item >= 0: the text of
  // that entry of its list).
  QString OptionCaption(TOptionId id, int item) const;
  const QString& ProfileFile() const { return profileFile_; }
  void SetProfileFile(const QString& path) { profileFile_ = path; }
  // The program's own profiles ("profiles.ini" beside the program); their
  // names show translated.
  void SetShippedProfileFile(const QString& path) { shippedProfileFile_ = path; }
  // The section of the profile file an entry of the profile box stands for:
  // a shipped profile's entry shows its name in the language in use. Empty
  // for the fixed entries and outside the box.
  QString ProfileSection(int entry) const;
  // The entry whose text or section is `name` (without regard to case), so
  // a profile is found by its English name in every language; -1 if none.
  int FindProfileEntry(const QString& name) const;
  bool OptionsExpanded() const { return optionsExpanded_; }
  bool DefaultsLoaded() const { return defaultsLoaded_; }
  bool SettingsModified() const { return settingsModified_; }
  bool StartCancelled() const { return startCancelled_; }
  void SetStartCancelled(bool on) { startCancelled_ = on; }
  bool ApplyingProfile() const { return applyingProfile_; }
  int ResWidth() const { return resWidth_; }
  int ResHeight() const { return resHeight_; }
  // Options "minimized" and "details": how the progress window starts.
  bool StartMinimized() const { return startMinimized_; }
  // True while the option "run" asks for the batch (inside its
  // StartBatchRequested): the options then hold for this one run, and the
  // Save-as-default box shows what "run" reset, not what the user chose.
  bool StartingFromRunOption() const { return runStarting_; }
  bool StartWithDetails() const { return startWithDetails_; }
  const QStringList& RecentFolders() const { return recentFolders_; }

  // ---- first activation ------------------------------------------------------
  // Hidden-file flags, profile file (synchronised and listed), control
  // defaults, option pages, saved defaults.
  void PrepareStart();
  void ListProfiles();
  void ApplyControlDefaults();
  void RestoreOptionPages();
  // Builds the image list from "fl", the path arguments or the open dialog.
  // False: the program is to end (its message, if any, has been shown).
  bool CollectStartImages();
  // The root folder (the deepest folder common to all images when no folder
  // argument set it) and the caption.
  void FinishImageList();

  // ---- command line ------------------------------------------------------------
  // Applies the options in their fixed order. False when one was refused:
  // it has been reported and the window closed; later options were not
  // applied.
  bool ApplyCommandLine();
  // No screen at all (the program runs without a display): the desktop's
  // resolution is then no size to resize to, and a command line that would
  // take its size from there is refused.
  void SetScreenless(bool on) { screenless_ = on; }
  void ResetForRun();
  void InvalidParameter(const QString& name);
  // The command line leaves the size to the "<Desktop Resolution>" entry.
  bool DesktopDecidesTheSize() const;

  // ---- saved defaults and recent lists --------------------------------------------
  void LoadSavedDefaults();
  void SettingsChanged(bool refreshSaveButton);
  // Whether to store the defaults at this OK; may ask and set StartCancelled.
  bool ConfirmSaveDefaults();
  // Throws ERegistryException when the store refuses a write.
  void StoreDefaults();
  void RememberRecentFolder();
  void RememberRecentMask();

  // ---- profiles ------------------------------------------------------------------
  TProfileSync SyncUserProfiles();
  void cbProfileChange();
  void UpdateSaveProfileButton();
  void btSaveProfileClick();
  void btDeleteProfileClick();
  // The index of the box's entry that is selected, -1 when the text was
  // typed or set rather than picked.
  static int ItemIndex(const QComboBox* box);
  // Sets an editable box's text without selecting an entry and without
  // running its change handler.
  static void SetComboText(QComboBox* box, const QString& text);
  // The first entry equal to `text` without regard to case, or -1.
  static int FindEntry(const QComboBox* box, const QString& text);

  // ---- image list ----------------------------------------------------------------
  // The open dialog; false when cancelled. Stores "LastPath".
  bool ShowOpenDialog();
  QStringList OpenDialogFilterList() const;

  // ---- batch start hooks ------------------------------------------------------------
  // Checks the size fields; shows its message and focuses the field when
  // they are refused. On success ResWidth/ResHeight hold the numbers.
  bool ValidateResolution();
  // Shows a refusal of the checks at OK (its message translated, titled with
  // the program's name when asked) and focuses the option's control.
  void RefuseOption(const TOptionRefusal& refusal, bool titled);
  // The checks of the OK button on the options themselves, in their order:
  // resolution, quality (while its field is shown), destination (offering
  // to create a missing folder), name mask, watermark file, nothing to do.
  // The first that fails shows its message and focuses its control. The
  // batch-file export runs them too: a script must not carry what OK
  // refuses.
  bool CheckOptionsForBatch();
  // The batch settings from the current controls (call after the checks of
  // the OK button have passed). The image list is copied; an empty
  // RootFolder becomes the deepest folder common to the images.
  TBatchSettings CollectSettings() const;
  // The lines the worker writes at the head of its log, from the labels and
  // controls as they are now.
  TLogHead BuildLogHead(const TBatchSettings& settings) const;
  // The user's desktop folder (the "<Desktop>" destination).
  static QString DesktopFolder();
  // The primary screen's resolution in its own pixels (the "<Desktop
  // Resolution>" entry), also on a scaled desktop.
  static QSize DesktopResolution();

  // ---- batch-file export ------------------------------------------------------------
  // Asks for the script's name and writes the script and the list file
  // beside it; problems are shown in a box. The profile box's entry and the
  // options make the command line.
  void ExportBatchFile();

  // ---- languages ---------------------------------------------------------------------
  // The language list (packs, the saved language, switches).
  TLangList* LngLanguage;
  // The language list's part of the first activation: with the option "co"
  // the pack of the program's own texts, then the saved language. False
  // only when that pack could not be written (the list has reported why).
  bool ActivateLanguages();
  // After every switch of language, and once at the first activation: the
  // texts the code composes are set again (the typed destination stays),
  // then TextsTranslated. Nothing until Initialised.
  void LngLanguageAfterLanguageSwitch();

  // ---- window texts ------------------------------------------------------------------
  void UpdateCaption();
  // Texts the code composes: hints, fixed entries, byte-size units, the
  // "More..." label, the colour selector's last item. The language switch
  // calls it again after a pack is applied.
  void RefreshComposedTexts();
  void ExpandOptions();
  void CollapseOptions();
  void UpdateQualityVisibility();
  QString MaskHelpText() const;
  QString ResizeModeHelpText() const;
  QString RefusedMaskCharsText() const;
  // The characters a name mask may not contain.
  static bool IsRefusedMaskChar(QChar c);
  TBalloonHint* Balloon() const { return balloon_; }

  // ---- control handlers ----------------------------------------------------------------
  void edWidthChange();
  void edHeightChange();
  void edHeightExit();
  // True when the key was consumed.
  bool edWidthKeyPress(QChar key);
  void cbResUnitChange();
  void ckKeepAspectRatioClick();
  void ckAdjustPortraitClick();
  void cbFilteringChange();
  void cbFormatChange();
  void sedQualityChange();
  void cbFilenameMaskChange();
  void cbFilenameMaskEnter();
  void cbFilenameMaskExit();
  void cbFilenameMaskKeyDown(int key);
  // True when the character was refused (and dropped).
  bool cbFilenameMaskKeyPress(QChar c);
  // Text the user put into the field (typed, pasted, dropped): refused
  // characters are removed with the beep and the balloon.
  void cbFilenameMaskEdited(const QString& text);
  void btMaskHelpClick();
  void ckWatermarkClick();
  void btWatermarkClick();
  void UpdateWatermarkWarning();
  void ckInvertColorsClick();
  void ckGrayscaleClick();
  void ckSepiaClick();
  void ckAddBorderClick();
  void btBorderClick();
  void ckAutoEnhanceClick();
  void lbPcInfoClick();
  void cbResizeModeChange();
  void cbResizeModeDropDown();
  void cbResizeModeCloseUp();
  void clPadColorSelect(int index);
  void ckCopyExifClick();
  void ckKeepFileDateClick();
  void cbActionChange();
  // The destination and mask boxes follow the action (not for resizing the
  // originals).
  void ApplyActionControls();
  void cbFolderClick();
  void cbFolderSelect(int index);
  void cbFolderExit();
  void btBrowseClick();
  void Timer1Timer();
  void lbMoreClick();
  // Makes `page` the active option page, unfolding the pages first when
  // they are folded away, so a control on it can be seen and focused.
  void ShowOptionPage(QWidget* page);
  void pnlBannerClick();
  void btSettingsClick();
  void btCancelClick();
  void btOkClick();

  // ---- controls ------------------------------------------------------------------------
  QLabel* pnlBanner;
  QLabel* imBanner;
  QLabel* imBannerBg;
  QGroupBox* gbOptions;
  QLabel* lbProfile;
  QComboBox* cbProfile;
  QToolButton* btSaveProfile;
  QToolButton* btDeleteProfile;
  QLabel* lbResolution;
  QLineEdit* edWidth;
  QLabel* Label3;
  QLineEdit* edHeight;
  QComboBox* cbResUnit;
  QLabel* imArrows;
  // A flat button, so the keyboard reaches the option pages too: Tab and
  // Space, or its mnemonic (the first letter of "More..."/"Less...").
  QToolButton* lbMore;
  QTabWidget* pcOptions;
  QWidget* tsGeneral;
  QWidget* tsEffects;
  QWidget* tsMisc;
  QLabel* lbFiltering;
  QComboBox* cbFiltering;
  QLabel* lbFormat;
  QComboBox* cbFormat;
  QLabel* lbQuality;
  TSpinEdit* sedQuality;
  QCheckBox* ckKeepAspectRatio;
  QCheckBox* ckAdjustPortrait;
  QLabel* lbFilename;
  QComboBox* cbFilenameMask;
  QToolButton* btMaskHelp;
  QCheckBox* ckWatermark;
  QPushButton* btWatermark;
  QLabel* imWmWarning;
  QCheckBox* ckInvertColors;
  QCheckBox* ckGrayscale;
  QCheckBox* ckSepia;
  QCheckBox* ckAddBorder;
  QPushButton* btBorder;
  QCheckBox* ckAutoEnhance;
  QLabel* lbPcInfo;
  QLabel* lbResizeMode;
  QComboBox* cbResizeMode;
  TColorSelector* clPadColor;
  QCheckBox* ckCopyExif;
  QCheckBox* ckKeepFileDate;
  QGroupBox* gbActDest;
  QLabel* lbAction;
  QComboBox* cbAction;
  QLabel* lbDestination;
  QComboBox* cbFolder;
  QToolButton* btBrowse;
  QPushButton* btOk;
  QMenu* puOkBtn;
  QAction* mnuExportBatch;
  QPushButton* btCancel;
  QToolButton* btSettings;
  QCheckBox* ckDefaultSettings;
  QTimer Timer1;

 signals:
  // OK was pressed, or the option "run" reached its turn.
  void StartBatchRequested();
  // The window was closed, which ends the program.
  void Closed();
  // The texts were set in the language now chosen: other windows set the
  // texts they compose.
  void TextsTranslated();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Enter presses OK and Escape presses Cancel, from whichever control a
  // key reaches the window (a focused button takes Enter itself); Escape
  // while a balloon shows only hides the balloon.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ConnectHandlers();
  void ConnectOptionSync();
  QCheckBox* OptionCheckBox(TOptionId id) const;
  QComboBox* OptionList(TOptionId id) const;
  void ShowOption(const TBatchOptions& options, TOptionId id);
  void TakeOption(TOptionId id);
  void TakeAllOptions();
  void RegisterPackNames(TNameTable* names);
  void SetUpLanguages();
  QString ProfileBoxText() const;
  // The shipped profiles' entries in the language in use.
  void TranslateProfileEntries();
  void SetSizeFieldsLocked(bool locked);
  // The lists with translated entries take the width their entries need
  // in the language in use.
  void MeasureListsAgain();
  QString BrowseEntryText() const;
  // Where the folder browser opens: the folder the destination box names
  // (its fixed entries included), else the one chosen last, else the first
  // picture's folder.
  QString BrowseStartFolder() const;
  // The beep and the balloon that refuse mask characters.
  void RefuseMaskChars();
  void SetProfileButtons(bool enabled);
  void ShowNotFound(const QString& text);
  // A name of the command line or a list left out: a warning box, and a
  // warning in the log.
  void TellDropped(const QString& text);
  void ShowListProblem(const QString& list, TImageList::TListProblem problem, int line, qint64 count);
  // A box owned by no window; `titled`: "QEL Pictavo", else the default.
  int Message(const QString& text, TMsgIcon icon, int buttons, bool titled);

  TTextStorage* ts_;
  TTextStorage* tsHint_;
  TTextStorage* tsLinks_;
  TBalloonHint* balloon_;
  std::unique_ptr<TUiServices> ownUi_;
  TUiServices* ui_;
  TLog* log_ = nullptr;

  TCmdLine cmdLine_;
  TImageList images_;
  QString rootFolder_;
  TBatchOptions options_;
  QString profileFile_;
  QString shippedProfileFile_;
  QStringList recentFolders_{QString(), QString(), QString(), QString()};
  QString browserPath_;

  std::function<bool(TWatermarkInfo&)> watermarkDialog_;
  std::function<bool(TBorderInfo&)> borderDialog_;
  std::function<void()> settingsDialog_;
  std::function<bool()> recreateFolderStruct_;
  std::function<TColor()> replacementColor_;

  bool initialised_ = false;
  bool optionsExpanded_ = true;
  bool applyingProfile_ = false;
  // The keys of the profile applied last whose values were no values of
  // their options (each named to the user).
  QStringList profileRefusals_;
  // The command line's options are shown while it names a profile: its
  // sizes do not unselect the profile's entry.
  bool keepProfileEntry_ = false;
  bool defaultsLoaded_ = false;
  bool settingsModified_ = false;
  bool startCancelled_ = false;
  bool startMinimized_ = false;
  bool startWithDetails_ = false;
  bool runStarting_ = false;
  bool screenless_ = false;
  bool profileEditing_ = false;
  bool autoEnhanceAvailable_ = false;
  int resWidth_ = 0;
  int resHeight_ = 0;
};
