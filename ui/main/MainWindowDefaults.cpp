// Saved defaults and recent lists: the main window's options under the
// program's registry key.
#include "core/common/errors.h"
#include "core/common/file_names.h"
#include "core/gui/font_text.h"
#include "core/common/registry_access.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/Logger.h"
#include "support/fileutils/wide_files.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

const char* const kDefaultMasks[] = {"%F [%P]", "%F %M-%D-%YYYY", "Image_%N", "Image_%NNN"};

QString Name(const char* s) { return QString::fromLatin1(s); }

bool ReadBool(const char* name, bool def) { return RegReadBool(kSettingsKey, Name(name), def); }
int ReadInt(const char* name, int def) { return RegReadInteger(kSettingsKey, Name(name), def); }
QString ReadStr(const char* name, const QString& def = {}) { return RegReadString(kSettingsKey, Name(name), def); }

// Values of one rewrite of the key, typed as the registry helpers type them.
class TValueBatch {
 public:
  void Bool(const char* name, bool v) { values_.append({Name(name), plat::RegValue::FromDWord(v ? 1 : 0)}); }
  void Int(const char* name, int v) { values_.append({Name(name), plat::RegValue::FromDWord(uint32_t(v))}); }
  void Str(const QString& name, const QString& v) { values_.append({name, plat::RegValue::FromString(v)}); }
  void Str(const char* name, const QString& v) { Str(Name(name), v); }
  // All or nothing, so a failed store never leaves half old, half new values.
  void Write() const {
    if (!plat::Registry::WriteValues(plat::RegRoot::CurrentUser, kSettingsKey, values_))
      throw ERegistryException(QStringLiteral("Unable to write the settings under \"%1\": %2")
                                   .arg(kSettingsKey, plat::LastErrorText()));
  }

 private:
  QList<std::pair<QString, plat::RegValue>> values_;
};

// Adds an entry to an editable box without changing its text or selection.
void AddEntryKeepingText(QComboBox* box, const QString& text) {
  const QSignalBlocker block(box);
  const int selected = TfrmMain::ItemIndex(box);
  const QString current = box->currentText();
  box->addItem(text);
  if (selected >= 0) box->setCurrentIndex(selected);
  else TfrmMain::SetComboText(box, current);
}

}  // namespace

void TfrmMain::LoadSavedDefaults() {
  // Recent masks, with the four stock masks standing in for empty ones.
  for (int n = 1; n <= 4; ++n) {
    QString mask = RegReadString(kSettingsKey, QStringLiteral("RecentMask%1").arg(n), QString());
    if (mask.isEmpty()) mask = Name(kDefaultMasks[n - 1]);
    if (FindEntry(cbFilenameMask, mask) < 0) AddEntryKeepingText(cbFilenameMask, mask);
  }

  // The stored profile is applied whatever "DefaultSettings" says.
  {
    const int index = ReadInt("Profile", 0);
    const QSignalBlocker block(cbProfile);
    cbProfile->setCurrentIndex(index >= 0 && index < cbProfile->count() ? index : -1);
  }
  cbProfileChange();

  const bool useDefaults = ReadBool("DefaultSettings", false);
  if (useDefaults) {
    edWidth->setText(ReadStr("SWidth"));
    edHeight->setText(ReadStr("SHeight"));
    cbResUnit->setCurrentIndex(ReadInt("ResUnit", 0));
    cbFiltering->setCurrentIndex(ReadInt("Filtering", 2));
    cbFormat->setCurrentIndex(ReadInt("Format", 0));
    sedQuality->setValue(ReadInt("Quality", 90));
    UpdateQualityVisibility();
    ckKeepAspectRatio->setChecked(ReadBool("KeepAspectRatio", true));
    ckCopyExif->setChecked(ReadBool("CopyExif", true));
    ckWatermark->setChecked(ReadBool("UseWatermark", false));
    {
      const QSignalBlocker block(cbAction);
      cbAction->setCurrentIndex(ReadInt("Action", 0));
    }
    const QString folder = ReadStr("Folder");
    {
      const QSignalBlocker block(cbFolder);
      if (folder == QStringLiteral("*")) cbFolder->setCurrentIndex(0);
      else if (folder.compare(QStringLiteral("Desktop"), Qt::CaseInsensitive) == 0) cbFolder->setCurrentIndex(1);
      else SetComboText(cbFolder, folder);
    }
    cbFolder->setToolTip(cbFolder->currentText());
    SetComboText(cbFilenameMask, ReadStr("FilenameMask", QStringLiteral("%F [%P]")));
    ckInvertColors->setChecked(ReadBool("InvertColors", false));
    ckGrayscale->setChecked(ReadBool("Grayscale", false));
    ckSepia->setChecked(ReadBool("Sepia", false));
    ckAddBorder->setChecked(ReadBool("AddBorder", false));
    ckAutoEnhance->setChecked(ReadBool("AutoEnhance", false));
    cbResizeMode->setCurrentIndex(ReadInt("ResizeMode", 0));
    cbResizeModeChange();
    clPadColor->SetColor(TColor(ReadInt("PadColor", 0)));
    ckKeepFileDate->setChecked(ReadBool("KeepFiledate", false));
  }
  ckDefaultSettings->setChecked(useDefaults);
  defaultsLoaded_ = useDefaults;

  // Watermark and border settings are restored at every start.
  watermark_.Mode = ReadInt("WatermarkMode", 0) == wmText ? wmText : wmImage;
  watermark_.FileName = ReadStr("WatermarkFile");
  watermark_.Text = ReadStr("WatermarkText");
  {
    QColor color = ColorFromTColor(watermark_.FontColor);
    if (StringToFont(ReadStr("WatermarkFont", QStringLiteral("err")), watermark_.Font, color))
      watermark_.FontColor = TColorFromColor(color);
  }
  watermark_.Background = TColor(ReadInt("WatermarkBackground", int(kNoBackground)));
  watermark_.ReduceFont = ReadBool("WatermarkReduceFont", true);
  watermark_.Alpha = ReadInt("WatermarkAlpha", 255);
  watermark_.Position = WatermarkPositionFromName(ReadStr("WatermarkPosition"));
  watermark_.OffsetX = ReadInt("WatermarkOffsetX", 0);
  watermark_.OffsetY = ReadInt("WatermarkOffsetY", 0);
  ckWatermarkClick();

  border_.Color = TColor(ReadInt("BorderColor", 0));
  border_.Top = ReadInt("BorderTop", 0);
  border_.Left = ReadInt("BorderLeft", 0);
  border_.Right = ReadInt("BorderRight", 0);
  border_.Bottom = ReadInt("BorderBottom", 0);
  ckAddBorderClick();

  // Recent folders: all are remembered, only usable ones are offered. An
  // empty slot is no folder and offers nothing.
  const bool onlyExisting = ReadBool("MRUOnlyExistingFolders", true);
  for (int n = 1; n <= 4; ++n) {
    const QString f = RegReadString(kSettingsKey, QStringLiteral("RecentFolder%1").arg(n), QString());
    recentFolders_[n - 1] = f;
    if (f.isEmpty() || FindEntry(cbFolder, f) >= 0) continue;
    if (!onlyExisting || WideDirectoryExists(f) || IsRelativeDestination(f)) AddEntryKeepingText(cbFolder, f);
  }
  if (cbFolder->count() == 2) AddEntryKeepingText(cbFolder, BrowseEntryText());

  if (!ckDefaultSettings->isChecked()) {
    const QSignalBlocker block(cbFolder);
    cbFolder->setCurrentIndex(0);
    cbFolder->setToolTip(cbFolder->currentText());
  }
}

void TfrmMain::SettingsChanged(bool refreshSaveButton) {
  if (!initialised_) return;
  settingsModified_ = defaultsLoaded_;
  if (refreshSaveButton) UpdateSaveProfileButton();
}

bool TfrmMain::ConfirmSaveDefaults() {
  if (!ckDefaultSettings->isChecked()) return false;
  if (!settingsModified_) return true;
  const int mode = ReadInt("ReplaceDefaultSettings", 2);
  if (mode == 1) return true;
  if (mode != 2) return false;

  TTaskQuestion q;
  q.owner = this;
  q.title = T(QStringLiteral("Default Settings"));
  q.instruction = T(QStringLiteral("Some settings have been changed from their defaults"));
  q.content = T(QStringLiteral("Do you want to save them as the new defaults?"));
  q.acceptText = T(QStringLiteral("Save"));
  q.rejectText = T(QStringLiteral("Don't save"));
  q.verificationText = T(QStringLiteral("Do not ask again"));
  const TTaskAnswer a = ui_->AskTask(q);
  startCancelled_ = a.kind == TTaskAnswer::Cancelled;
  if (a.verificationChecked && !startCancelled_) {
    try {
      RegWriteInteger(kSettingsKey, QStringLiteral("ReplaceDefaultSettings"), a.kind == TTaskAnswer::Accepted ? 1 : 0);
    } catch (const ERegistryException& e) {
      // The question comes again next time; the answer still holds now.
      if (log_) log_->LogWarning(e.Message());
    }
  }
  return a.kind == TTaskAnswer::Accepted;
}

void TfrmMain::StoreDefaults() {
  TValueBatch v;
  v.Int("Profile", ItemIndex(cbProfile));
  v.Str("SWidth", edWidth->text());
  v.Str("SHeight", edHeight->text());
  v.Int("ResUnit", cbResUnit->currentIndex());
  v.Int("Filtering", cbFiltering->currentIndex());
  v.Int("Format", cbFormat->currentIndex());
  v.Int("Quality", sedQuality->value());
  v.Bool("KeepAspectRatio", ckKeepAspectRatio->isChecked());
  v.Bool("CopyExif", ckCopyExif->isChecked());
  v.Bool("UseWatermark", ckWatermark->isChecked());
  v.Int("WatermarkMode", watermark_.Mode);
  v.Str("WatermarkFile", watermark_.FileName);
  v.Str("WatermarkText", watermark_.Text);
  v.Str("WatermarkFont", FontToString(watermark_.Font, ColorFromTColor(watermark_.FontColor)));
  v.Int("WatermarkBackground", int(watermark_.Background));
  v.Bool("WatermarkReduceFont", watermark_.ReduceFont);
  v.Int("WatermarkAlpha", watermark_.Alpha);
  v.Int("WatermarkOffsetX", watermark_.OffsetX);
  v.Int("WatermarkOffsetY", watermark_.OffsetY);
  v.Str("WatermarkPosition", WatermarkPositionName(watermark_.Position));
  v.Int("Action", cbAction->currentIndex());
  const QString folder = cbFolder->currentText();
  const int entry = FindEntry(cbFolder, folder);
  v.Str("Folder", entry == 0 ? QStringLiteral("*") : entry == 1 ? QStringLiteral("Desktop") : folder);
  v.Str("FilenameMask", cbFilenameMask->currentText());
  v.Bool("InvertColors", ckInvertColors->isChecked());
  v.Bool("Grayscale", ckGrayscale->isChecked());
  v.Bool("Sepia", ckSepia->isChecked());
  v.Bool("AddBorder", ckAddBorder->isChecked());
  // Restored with the other effects, so stored with them too.
  v.Bool("AutoEnhance", ckAutoEnhance->isChecked());
  v.Int("BorderColor", int(border_.Color));
  v.Int("BorderTop", border_.Top);
  v.Int("BorderLeft", border_.Left);
  v.Int("BorderRight", border_.Right);
  v.Int("BorderBottom", border_.Bottom);
  v.Int("ResizeMode", cbResizeMode->currentIndex());
  v.Int("PadColor", int(clPadColor->Color()));
  v.Bool("KeepFiledate", ckKeepFileDate->isChecked());
  v.Write();
}

void TfrmMain::RememberRecentFolder() {
  if (ItemIndex(cbFolder) >= 0) return;
  const QString text = cbFolder->currentText();
  if (recentFolders_.contains(text)) return;
  TValueBatch v;
  for (int n = 4; n >= 2; --n)
    v.Str(QStringLiteral("RecentFolder%1").arg(n),
          RegReadString(kSettingsKey, QStringLiteral("RecentFolder%1").arg(n - 1), QString()));
  v.Str("RecentFolder1", text);
  v.Write();
}

void TfrmMain::RememberRecentMask() {
  const QString mask = cbFilenameMask->currentText();
  if (FindEntry(cbFilenameMask, mask) >= 0) return;
  TValueBatch v;
  for (int n = 4; n >= 2; --n)
    v.Str(QStringLiteral("RecentMask%1").arg(n),
          RegReadString(kSettingsKey, QStringLiteral("RecentMask%1").arg(n - 1), QString()));
  v.Str("RecentMask1", mask);
  v.Write();
}
