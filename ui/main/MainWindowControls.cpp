// The main window's control handlers: they keep the options consistent
// while the user edits them.
#include "core/common/name_mask.h"
#include "core/settings/ProgramSettings.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"
#include "ui/main/BalloonHint.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainTexts.h"
#include "ui/main/MainWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace {
// Milliseconds the refused-character balloon stays up, passed as the last argument of ShowOn; the
// help balloons below pass 0 there instead.
constexpr int kRefusedCharBalloonMs = 5000;
}

// ---- resolution ----------------------------------------------------------------

void TfrmMain::edWidthChange() {
  // Outside profile application, and unless keepProfileEntry_ is set, a hand edit of the width
  // empties the profile box when its text begins with '<'.
  if (!applyingProfile_ && !keepProfileEntry_) {
    const QString profile = cbProfile->currentText();
    if (profile.startsWith(u'<')) SetComboText(cbProfile, QString());
  }
  // Setting a field to the text it holds raises no change, so the two
  // fields do not feed each other endlessly. A profile's sizes are applied
  // as stored: the keep-aspect box it sets comes after them.
  if (!applyingProfile_ && cbResUnit->currentIndex() == ruPercent && ckKeepAspectRatio->isChecked() &&
      edHeight->text() != edWidth->text())
    edHeight->setText(edWidth->text());
  // SettingsChanged does nothing before initialised_; afterwards it marks the settings modified
  // only when saved defaults were loaded, and true also refreshes the save-profile button.
  SettingsChanged(true);
}

// Mirror of edWidthChange: with the percent unit and keep-aspect checked, typing 50 into the
// height makes the width 50 too.
void TfrmMain::edHeightChange() {
  if (!applyingProfile_ && !keepProfileEntry_) {
    const QString profile = cbProfile->currentText();
    if (profile.startsWith(u'<')) SetComboText(cbProfile, QString());
  }
  if (!applyingProfile_ && cbResUnit->currentIndex() == ruPercent && ckKeepAspectRatio->isChecked() &&
      edWidth->text() != edHeight->text())
    edWidth->setText(edHeight->text());
  SettingsChanged(true);
}

// On leaving the height, a text ending in '%' is copied to the width whenever keep-aspect is
// checked, whatever the unit box shows; "75%" in the height makes the width "75%".
void TfrmMain::edHeightExit() {
  const QString h = edHeight->text();
  if (ckKeepAspectRatio->isChecked() && h.endsWith(u'%') && edWidth->text() != h) edWidth->setText(h);
}

// Returns true when the key is consumed: 'x' or 'X' moves to the height instead of being typed
// into the width, and any other key returns false and is typed as usual.
bool TfrmMain::edWidthKeyPress(QChar key) {
  if (key != u'x' && key != u'X') return false;
  // As Tab would: the height's old text is selected, so "1920x1200" typed
  // in one go replaces it instead of being appended to it.
  edHeight->setFocus(Qt::TabFocusReason);
  edHeight->selectAll();
  return true;
}

void TfrmMain::cbResUnitChange() { SettingsChanged(true); }

// Checking the box in percent mode makes the height follow the width: width 50 and height 80
// become 50 and 50.
void TfrmMain::ckKeepAspectRatioClick() {
  SettingsChanged(true);
  if (!applyingProfile_ && cbResUnit->currentIndex() == ruPercent && ckKeepAspectRatio->isChecked() &&
      edHeight->text() != edWidth->text())
    edHeight->setText(edWidth->text());
}

void TfrmMain::ckAdjustPortraitClick() { SettingsChanged(true); }
void TfrmMain::cbFilteringChange() { SettingsChanged(true); }

// The format decides whether the quality control is shown, so its visibility is updated before the
// change is recorded.
void TfrmMain::cbFormatChange() {
  UpdateQualityVisibility();
  SettingsChanged(true);
}

void TfrmMain::sedQualityChange() { SettingsChanged(true); }

// ---- name mask -------------------------------------------------------------------

void TfrmMain::cbFilenameMaskChange() { SettingsChanged(true); }

// Each line starts with CRLF, then the tag, a tab and its hint translated through tsHint_; the %N
// line is given the file count as its upper bound, so 12 files show "1-12" when the translation
// keeps %d.
QString TfrmMain::MaskHelpText() const {
  const QString crlf = QStringLiteral("\r\n");
  const QChar tab = u'\t';
  auto h = [this](const char* text) { return tsHint_->GetText(QString::fromLatin1(text)); };
  return crlf + "%F" + tab + h("Original filename") +
         crlf + "%P" + tab + h("Selected profile") +
         crlf + "%W" + tab + h("Output image width") +
         crlf + "%H" + tab + h("Output image height") +
         crlf + "%N" + tab + SafeWideFormat(h("Consecutive number (1-%d)"), {qint64(FileList().size())}) +
         crlf + tab + h("Number of N's determines number of digits:") +
         crlf + tab + h("%NN = 01, %NNN = 001, etc.") +
         crlf + "%N=x" + tab + h("Start counting from x, where x is a number") +
         crlf + crlf + "%D" + tab + h("Current day (01-31)") +
         crlf + "%M" + tab + h("Current month (01-12)") +
         crlf + "%YY" + tab + h("Current year (2 digits)") +
         crlf + "%YYYY" + tab + h("Current year (4 digits)");
}

// Returns early while any balloon is shown, including the refused-character one, so entering
// again, F1 or the button do not stack a second balloon.
void TfrmMain::cbFilenameMaskEnter() {
  if (balloon_->IsShown()) return;
  // The help is long and stays until the field is left: beside the window
  // where the screen has room, so it covers none of the controls the user
  // goes on to.
  balloon_->ShowClearOf(cbFilenameMask, frameGeometry(),
                        tsHint_->GetText(QStringLiteral("Build output filename using these tags")), MaskHelpText(),
                        true, 0);
}

// Hides whatever balloon is shown, not only the mask help.
void TfrmMain::cbFilenameMaskExit() { balloon_->HideBalloon(); }

void TfrmMain::cbFilenameMaskKeyDown(int key) {
  if (key == Qt::Key_F1) cbFilenameMaskEnter();
}

// The button toggles: any shown balloon is hidden, otherwise the help appears.
void TfrmMain::btMaskHelpClick() {
  if (balloon_->IsShown()) balloon_->HideBalloon();
  else cbFilenameMaskEnter();
}

// The :: qualifier reaches the free function of the same name; without it the member would call
// itself.
bool TfrmMain::IsRefusedMaskChar(QChar c) { return ::IsRefusedMaskChar(c); }

// The character list goes on a second line, indented by 15 spaces.
QString TfrmMain::RefusedMaskCharsText() const {
  return T(QStringLiteral("The filename may not contain any of the following characters:")) + u'\n' +
         QString(15, u' ') + RefusedMaskCharsList();
}

void TfrmMain::RefuseMaskChars() {
  ui_->Beep();
  balloon_->ShowOn(cbFilenameMask, QString(), RefusedMaskCharsText(), false, kRefusedCharBalloonMs);
}

// Returns true to swallow a refused character, which only beeps and shows the balloon; allowed
// characters return false and enter the field.
bool TfrmMain::cbFilenameMaskKeyPress(QChar c) {
  if (!IsRefusedMaskChar(c)) return false;
  RefuseMaskChars();
  return true;
}

void TfrmMain::cbFilenameMaskEdited(const QString& text) {
  // Typed characters are stopped at the key; pasted or dropped text reaches
  // the field whole and loses its refused characters here, with the same
  // beep and balloon.
  if (IsAllowedMaskText(text)) return;
  QLineEdit* edit = cbFilenameMask->lineEdit();
  const int cursor = edit->cursorPosition();
  // Counts the refused characters left of the cursor, so the cursor keeps its place after
  // cleaning: cursor at 5 with two refused characters among the first five becomes cursor 3, after
  // the same allowed character.
  const int before = int(text.left(cursor).size() - WithoutRefusedMaskChars(text.left(cursor)).size());
  edit->setText(WithoutRefusedMaskChars(text));
  edit->setCursorPosition(cursor - before);
  RefuseMaskChars();
}

// ---- effects ---------------------------------------------------------------------

void TfrmMain::UpdateWatermarkWarning() {
  const TWatermarkInfo& w = options_.Watermark;
  // Only image mode with a missing file or text mode with empty text counts as incomplete; any
  // other mode never raises the warning.
  const bool incomplete = (w.Mode == wmImage && !WideFileExists(w.FileName)) || (w.Mode == wmText && w.Text.isEmpty());
  // The warning is hidden whenever the watermark box is unchecked, however incomplete the settings
  // are.
  imWmWarning->setVisible(ckWatermark->isChecked() && incomplete);
}

void TfrmMain::ckWatermarkClick() {
  // The button is enabled only while the box is checked and a watermark dialog callback has been
  // set.
  btWatermark->setEnabled(ckWatermark->isChecked() && watermarkDialog_);
  UpdateWatermarkWarning();
  SettingsChanged(true);
}

void TfrmMain::btWatermarkClick() {
  // The dialog edits options_.Watermark in place; with no callback, or when it returns false,
  // nothing is refreshed or marked changed.
  if (!watermarkDialog_ || !watermarkDialog_(options_.Watermark)) return;
  UpdateWatermarkWarning();
  SettingsChanged(true);
}

void TfrmMain::ckInvertColorsClick() { SettingsChanged(true); }

void TfrmMain::ckGrayscaleClick() {
  // Grayscale and sepia exclude each other: checking one unchecks the other.
  if (ckGrayscale->isChecked() && ckSepia->isChecked()) ckSepia->setChecked(false);
  SettingsChanged(true);
}

void TfrmMain::ckSepiaClick() {
  if (ckSepia->isChecked() && ckGrayscale->isChecked()) ckGrayscale->setChecked(false);
  SettingsChanged(true);
}

void TfrmMain::ckAddBorderClick() {
  // Like the watermark button, enabled only when checked and a border dialog callback exists.
  btBorder->setEnabled(ckAddBorder->isChecked() && borderDialog_);
  SettingsChanged(true);
}

void TfrmMain::btBorderClick() {
  if (!borderDialog_ || !borderDialog_(options_.Border)) return;
  SettingsChanged(true);
}

void TfrmMain::ckAutoEnhanceClick() { SettingsChanged(true); }

void TfrmMain::lbPcInfoClick() {
  // The format text's %s receives the link when no program could open it.
  OpenUrlOrTell(*ui_, this, tsLinks_->GetText(kAutoEnhanceInfoLink),
                T(QStringLiteral("No program was found to open \"%s\".")));
}

// ---- resize policy and pad colour ---------------------------------------------------

void TfrmMain::cbResizeModeChange() {
  // The pad colour picker is shown only for the rpPadSmaller mode.
  clPadColor->setVisible(cbResizeMode->currentIndex() == rpPadSmaller);
  SettingsChanged(true);
}

QString TfrmMain::ResizeModeHelpText() const {
  // Descriptions are matched to combo entries by position.
  const char* const descriptions[] = {
      "Specified resolution will be applied to all images.",
      "Only enlarge images smaller than the "
      "specified resolution.",
      "Only reduce images larger than the "
      "specified resolution.",
      "Frame images smaller than the "
      "specified resolution using a custom color.",
  };
  QStringList blocks;
  // Stops at four blocks or at the box's count, whichever is smaller, so entries past the fourth
  // get no description.
  for (int i = 0; i < cbResizeMode->count() && i < 4; ++i)
    blocks << cbResizeMode->itemText(i) + QStringLiteral("\r\n ") + T(QString::fromLatin1(descriptions[i]));
  return blocks.join(QStringLiteral("\r\n\r\n"));
}

void TfrmMain::cbResizeModeDropDown() {
  // Beside the open list, never under it.
  const QWidget* list = cbResizeMode->view() ? cbResizeMode->view()->window() : nullptr;
  // The popup's window is used only when it is visible and separate from the main window;
  // otherwise the balloon is shown on the box itself.
  if (list && list->isVisible() && list != window())
    balloon_->ShowBeside(cbResizeMode, list->frameGeometry(), lbResizeMode->text(), ResizeModeHelpText(), false, 0);
  else
    balloon_->ShowOn(cbResizeMode, lbResizeMode->text(), ResizeModeHelpText(), false, 0);
}

void TfrmMain::cbResizeModeCloseUp() {
  if (balloon_->IsShown()) balloon_->HideBalloon();
}

void TfrmMain::clPadColorSelect(int index) {
  // The "other" entry opens a colour chooser; the settings are marked changed for any selection.
  if (index == clPadColor->OtherIndex()) clPadColor->ChooseOtherColor(*ui_, this);
  SettingsChanged(true);
}

void TfrmMain::ckCopyExifClick() { SettingsChanged(true); }
void TfrmMain::ckKeepFileDateClick() { SettingsChanged(true); }

// ---- action and destination -----------------------------------------------------------

void TfrmMain::cbActionChange() {
  // Works on a copy: the index is clamped to 0..2, SetActionWithMask may rewrite the copy's mask
  // using the translated "Copy", and only the mask control is refreshed from it, so options_
  // itself is left untouched here.
  TBatchOptions o = options_;
  SetActionWithMask(o, TBatchAction(std::clamp(cbAction->currentIndex(), 0, 2)), T(QStringLiteral("Copy")));
  ShowOptions(o, {opFilenameMask});
  ApplyActionControls();
  // False: the save-profile button is not refreshed for an action change.
  SettingsChanged(false);
}

void TfrmMain::ApplyActionControls() {
  // Resizing the originals in place leaves no destination folder or name mask to choose, so both
  // are disabled.
  const bool original = cbAction->currentIndex() == baResizeOriginal;
  cbFolder->setEnabled(!original);
  cbFilenameMask->setEnabled(!original);
}

void TfrmMain::cbFolderClick() { SettingsChanged(false); }

// A button reading "Browse" gives the entry "[Browse...]", which LoadSavedDefaults adds and
// cbFolderSelect compares against.
QString TfrmMain::BrowseEntryText() const { return u'[' + btBrowse->text() + QStringLiteral("...]"); }

void TfrmMain::cbFolderSelect(int index) {
  // Acts only on the third entry, and only while it is the browse entry, so a recent folder in
  // that slot is kept as chosen.
  if (index != 2 || cbFolder->itemText(2) != BrowseEntryText()) return;
  SetComboText(cbFolder, QString());
  btBrowseClick();
  // The chosen folder's text is written by Timer1Timer, after this handler has returned.
  Timer1.start();
}

void TfrmMain::Timer1Timer() {
  // One-shot: the timer stops itself. An empty browserPath_ leaves the box empty; otherwise the
  // path gets a trailing backslash and is selected whole.
  Timer1.stop();
  SetComboText(cbFolder, browserPath_.isEmpty() ? QString() : WideIncludeTrailingBackslash(browserPath_));
  cbFolder->lineEdit()->selectAll();
}

void TfrmMain::cbFolderExit() {
  // The cursor goes to the end with no selection left from Timer1Timer's selectAll.
  cbFolder->lineEdit()->end(false);
  cbFolder->lineEdit()->deselect();
}

QString TfrmMain::BrowseStartFolder() const {
  // The fixed entries name folders too: the pictures' own, the desktop.
  // With neither a folder typed nor one chosen before, the pictures' folder
  // is nearer to what the user looks for than the file system's root.
  const QString text = cbFolder->currentText();
  // The folder of the first listed picture, or empty when the list is empty.
  const QString pictures = FileList().isEmpty() ? QString() : WideExtractFilePath(FileList().first());
  // Entry 0 stands for the pictures' folder (when one is known) and entry 1 for the desktop; both
  // need the box to hold at least two entries.
  if (cbFolder->count() >= 2) {
    if (text == cbFolder->itemText(0) && !pictures.isEmpty()) return pictures;
    if (text == cbFolder->itemText(1)) return DesktopFolder();
  }
  // Any other text starts at the last browsed folder, falling back to the pictures' folder.
  return browserPath_.isEmpty() ? pictures : browserPath_;
}

void TfrmMain::btBrowseClick() {
  const QString text = cbFolder->currentText();
  // A typed folder that exists becomes the start; text naming no existing folder is ignored.
  if (!text.isEmpty() && WideDirectoryExists(text)) browserPath_ = text;
  const std::optional<QString> chosen =
      ui_->BrowseForFolder(this, T(QStringLiteral("Please select the destination folder:")), BrowseStartFolder());
  // On cancel the box keeps its text, though browserPath_ may already hold the typed folder.
  if (!chosen) return;
  browserPath_ = *chosen;
  SetComboText(cbFolder, WideIncludeTrailingBackslash(*chosen));
}

// ---- window ------------------------------------------------------------------------------

void TfrmMain::lbMoreClick() {
  // The toggle is saved as a program setting; a failed write is only logged.
  optionsExpanded_ = !optionsExpanded_;
  if (optionsExpanded_) ExpandOptions();
  else CollapseOptions();
  try {
    WriteProgramSetting(psMoreOptions, optionsExpanded_);
  } catch (const ERegistryException& e) {
    // Only the next start's layout is lost.
    if (log_) log_->LogWarning(e.Message());
  }
}

void TfrmMain::ShowOptionPage(QWidget* page) {
  // Folded pages would leave the focus in a field nobody can see, and
  // typing would change it unseen; unfolding is stored as the user's own.
  if (!optionsExpanded_) lbMoreClick();
  // The page is selected after unfolding.
  pcOptions->setCurrentWidget(page);
}

void TfrmMain::pnlBannerClick() {
  OpenUrlOrTell(*ui_, this, tsLinks_->GetText(kHomePageLink), T(QStringLiteral("No program was found to open \"%s\".")));
}

void TfrmMain::btSettingsClick() {
  // Nothing happens when no settings dialog callback is set.
  if (settingsDialog_) settingsDialog_();
}

void TfrmMain::btCancelClick() { close(); }

// OK only emits the signal; the batch runs wherever that signal is connected.
void TfrmMain::btOkClick() { emit StartBatchRequested(); }
