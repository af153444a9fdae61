// Saved defaults and recent lists: the main window's options under the
// program's registry key.
#include "core/common/errors.h"
#include "core/common/file_names.h"
#include "core/common/registry_access.h"
#include "core/gui/FontText.h"
#include "core/settings/ProgramSettings.h"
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

QString Name(const char* s) { return QString::fromLatin1(s); }

int ReadInt(const char* name, int def) { return RegReadInteger(kSettingsKey, Name(name), def); }

// Values of one rewrite of the key, typed as the registry helpers type them.
class TValueBatch {
 public:
  void Bool(const char* name, bool v) { values_.append({Name(name), plat::RegValue::FromDWord(v ? 1 : 0)}); }
  void Int(const char* name, int v) { values_.append({Name(name), plat::RegValue::FromDWord(uint32_t(v))}); }
  void Str(const QString& name, const QString& v) { values_.append({name, plat::RegValue::FromString(v)}); }
  void Str(const char* name, const QString& v) { Str(Name(name), v); }
  void Add(const QList<std::pair<QString, plat::RegValue>>& values) { values_ += values; }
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
  // Recent masks, with the option's stock masks standing in for empty ones.
  const QStringList stock = OptionStockTexts(opFilenameMask);
  for (int n = 1; n <= 4; ++n) {
    QString mask = RegReadString(kSettingsKey, QStringLiteral("RecentMask%1").arg(n), QString());
    if (mask.isEmpty()) mask = stock.value(n - 1);
    if (FindEntry(cbFilenameMask, mask) < 0) AddEntryKeepingText(cbFilenameMask, mask);
  }

  // The stored profile is applied whatever "DefaultSettings" says.
  {
    const int index = ReadInt(OptionInfo(opProfile).RegName, OptionInfo(opProfile).Default);
    const QSignalBlocker block(cbProfile);
    cbProfile->setCurrentIndex(index >= 0 && index < cbProfile->count() ? index : -1);
  }
  cbProfileChange();

  const bool useDefaults = ReadProgramFlag(psDefaultSettings);
  if (useDefaults) {
    TBatchOptions saved = options_;
    ReadSavedOptions(saved, TSavedAs::WithDefaults);
    ShowOptions(saved);
    UpdateQualityVisibility();
    cbResizeModeChange();
  }
  ckDefaultSettings->setChecked(useDefaults);
  defaultsLoaded_ = useDefaults;

  // A start always offers a size the batch can use. A stored profile of no
  // entry (a typed name, or sizes typed over a fixed entry, are stored as
  // -1) with the saved defaults off leaves both size fields empty: the
  // first start's choice, the desktop's resolution, stands in.
  if (!useDefaults && ItemIndex(cbProfile) < 0 && CheckResolution(options_)) {
    {
      const QSignalBlocker block(cbProfile);
      cbProfile->setCurrentIndex(0);
    }
    cbProfileChange();
  }

  // Watermark and border settings are restored at every start.
  ReadSavedOptions(options_, TSavedAs::Always);
  ckWatermarkClick();
  ckAddBorderClick();

  // Recent folders: all are remembered, only usable ones are offered. An
  // empty slot is no folder and offers nothing.
  const bool onlyExisting = ReadProgramFlag(psMRUOnlyExistingFolders);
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
  const int mode = ReadProgramNumber(psReplaceDefaultSettings);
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
      WriteProgramSetting(psReplaceDefaultSettings, a.kind == TTaskAnswer::Accepted ? 1 : 0);
    } catch (const ERegistryException& e) {
      // The question comes again next time; the answer still holds now.
      if (log_) log_->LogWarning(e.Message());
    }
  }
  return a.kind == TTaskAnswer::Accepted;
}

void TfrmMain::StoreDefaults() {
  TValueBatch v;
  v.Int(OptionInfo(opProfile).RegName, ItemIndex(cbProfile));
  v.Add(SavedOptionValues(options_));
  v.Write();
}

namespace {

// Puts `text` in front of a recent list ("<prefix>1" to "<prefix>4"), each
// stored entry moving down one place; the oldest drops out.
void RememberRecent(const QString& prefix, const QString& text) {
  TValueBatch v;
  for (int n = 4; n >= 2; --n)
    v.Str(prefix + QString::number(n), RegReadString(kSettingsKey, prefix + QString::number(n - 1), QString()));
  v.Str(prefix + u'1', text);
  v.Write();
}

}  // namespace

void TfrmMain::RememberRecentFolder() {
  if (options_.DestinationKind != dkFolder || ItemIndex(cbFolder) >= 0) return;
  if (recentFolders_.contains(options_.Destination)) return;
  RememberRecent(QStringLiteral("RecentFolder"), options_.Destination);
}

void TfrmMain::RememberRecentMask() {
  if (FindEntry(cbFilenameMask, options_.FilenameMask) >= 0) return;
  RememberRecent(QStringLiteral("RecentMask"), options_.FilenameMask);
}
