// Profiles: the profile box, applying a profile, saving and deleting one.
#include "core/common/natural_order.h"
#include "core/common/opacity.h"
#include "core/common/registry_access.h"
#include "core/gui/FontText.h"
#include "core/settings/ProfileIni.h"
#include "core/settings/ProgramSettings.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

QSize TfrmMain::DesktopResolution() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  // The screen's own pixels: on a scaled desktop (150 %) the window counts
  // in larger units, and 1067 x 667 is no resolution the user has.
  // The scaled size was rounded to whole units: to the nearest even, a half
  // pixel back is the screen's own count (1067 x 1.5 = 1600.5 is 1600).
  const qreal ratio = screen->devicePixelRatio();
  return QSize(int(std::rint(screen->size().width() * ratio)), int(std::rint(screen->size().height() * ratio)));
}

int TfrmMain::ItemIndex(const QComboBox* box) {
  const int i = box->currentIndex();
  if (i < 0) return -1;
  // An editable box whose text was typed over its selection has no entry.
  return !box->isEditable() || box->itemText(i) == box->currentText() ? i : -1;
}

void TfrmMain::SetComboText(QComboBox* box, const QString& text) {
  const QSignalBlocker block(box);
  box->setCurrentIndex(-1);
  if (box->isEditable()) box->setEditText(text);
}

int TfrmMain::FindEntry(const QComboBox* box, const QString& text) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TfrmMain::ProfileBoxText() const { return cbProfile->currentText(); }

namespace {

// What an entry of the profile box holds besides its text.
constexpr int kSectionRole = Qt::UserRole;      // the profile file's section
constexpr int kShippedRole = Qt::UserRole + 1;  // a profile of the program's own file

}  // namespace

QString TfrmMain::ProfileSection(int entry) const {
  if (entry < 2 || entry >= cbProfile->count()) return {};
  const QVariant section = cbProfile->itemData(entry, kSectionRole);
  return section.isValid() ? section.toString() : cbProfile->itemText(entry);
}

int TfrmMain::FindProfileEntry(const QString& name) const {
  const int entry = FindEntry(cbProfile, name);
  if (entry >= 0) return entry;
  for (int i = 2; i < cbProfile->count(); ++i)
    if (ProfileSection(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TfrmMain::TranslateProfileEntries() {
  QStringList sections;
  for (int i = 2; i < cbProfile->count(); ++i) sections << ProfileSection(i);
  QStringList captions;
  for (int i = 2; i < cbProfile->count(); ++i) {
    const QString& section = sections[i - 2];
    QString caption = section;
    // Only the names the program ships have a translation; a user's own
    // profile keeps the name the user gave it.
    if (cbProfile->itemData(i, kShippedRole).toBool() && ts_->DesignItems().contains(section, Qt::CaseInsensitive))
      caption = ts_->GetText(section);
    // A translation that reads like another profile's name would make two
    // entries alike: that one stays under its own name.
    if (caption.compare(section, Qt::CaseInsensitive) != 0 &&
        (sections.contains(caption, Qt::CaseInsensitive) || captions.contains(caption, Qt::CaseInsensitive)))
      caption = section;
    captions << caption;
    if (cbProfile->itemText(i) != caption) cbProfile->setItemText(i, caption);
  }
}

TProfileSync TfrmMain::SyncUserProfiles() {
  if (profileFile_.isEmpty()) profileFile_ = UserProfileFile();
  if (shippedProfileFile_.isEmpty()) shippedProfileFile_ = ShippedProfileFile();
  return ::SyncUserProfiles(shippedProfileFile_, profileFile_, *ts_, log_);
}

void TfrmMain::ListProfiles() {
  if (profileFile_.isEmpty()) profileFile_ = UserProfileFile();
  if (shippedProfileFile_.isEmpty()) shippedProfileFile_ = ShippedProfileFile();
  TProfileIni ini;
  if (!ini.LoadFromFile(profileFile_) && ini.TooLarge() && log_)
    log_->LogWarning(SafeWideFormat(T(QStringLiteral("The profile file \"%s\" holds more than %d profiles or "
                                                     "%d MB, more than any profile file: no profile is read "
                                                     "from it.")),
                                    {profileFile_, kMaxProfileSections, int(kMaxProfileFileBytes >> 20)}));
  QStringList names = ini.SectionNames();
  if (ReadProgramFlag(psSortProfiles))
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
  // Missing or unreadable: no profile counts as the program's own.
  TProfileIni shipped;
  shipped.LoadFromFile(shippedProfileFile_);
  {
    const QSignalBlocker block(cbProfile);
    cbProfile->clear();
    cbProfile->insertItem(0, T(QStringLiteral("<Desktop Resolution>")));
    cbProfile->insertItem(1, T(QStringLiteral("<Original Resolution>")));
    for (const QString& name : names) {
      cbProfile->addItem(name, name);
      cbProfile->setItemData(cbProfile->count() - 1, shipped.SectionExists(name), kShippedRole);
    }
    TranslateProfileEntries();
  }
  SetComboText(cbProfile, QString());
  {
    const QSignalBlocker block(cbFolder);
    cbFolder->insertItem(0, T(QStringLiteral("<Same Folder as Original>")));
    cbFolder->insertItem(1, T(QStringLiteral("<Desktop>")));
  }
  SetComboText(cbFolder, QString());
}

void TfrmMain::SetSizeFieldsLocked(bool locked) {
  edWidth->setEnabled(!locked);
  edHeight->setEnabled(!locked);
}

void TfrmMain::cbProfileChange() {
  applyingProfile_ = true;
  const QString text = ProfileBoxText();
  SetProfileButtons(!text.isEmpty() && !text.startsWith(u'<'));

  const int entry = FindEntry(cbProfile, text);
  if (entry == 0 || entry == 1) {
    const bool original = entry == 1;
    TBatchOptions fixed = options_;
    // The unit first: with per cent and keep-aspect still set from before,
    // filling the fields would copy one into the other.
    fixed.ResUnit = original ? ruPercent : ruPixels;
    ShowOptions(fixed, {opResUnit});
    cbResUnit->setEnabled(!original);
    SetSizeFieldsLocked(original);
    if (original) {
      fixed.Width = fixed.Height = QStringLiteral("100");
    } else {
      const QSize screen = DesktopResolution();
      fixed.Width = QString::number(screen.width());
      fixed.Height = QString::number(screen.height());
    }
    // The fixed entries bring these options back to their defaults.
    for (TOptionId id : {opFiltering, opFormat, opQuality, opCopyExif, opUseWatermark, opInvertColors, opGrayscale,
                         opSepia, opAddBorder, opAutoEnhance, opResizeMode})
      SetOption(fixed, id, OptionDefault(id));
    ckKeepAspectRatio->setEnabled(!original);
    if (original) fixed.KeepAspectRatio = true;
    fixed.FilenameMask = original ? QStringLiteral("%F") : OptionDefault(opFilenameMask).toString();
    ShowOptions(fixed, {opWidth, opHeight, opFiltering, opFormat, opQuality, opKeepAspectRatio, opCopyExif,
                        opUseWatermark, opInvertColors, opGrayscale, opSepia, opAddBorder, opAutoEnhance,
                        opFilenameMask, opResizeMode});
    cbResizeModeChange();
  } else {
    SetSizeFieldsLocked(false);
    cbResUnit->setEnabled(true);
    ckKeepAspectRatio->setEnabled(true);
    if (entry >= 0) {
      TProfileIni ini;
      ini.LoadFromFile(profileFile_);
      TBatchOptions profile = options_;
      const QString section = ProfileSection(entry);
      profileRefusals_.clear();
      ReadProfileOptions(profile, ini, section, &profileRefusals_);
      ShowOptions(profile);
      // A value that is not wholly a number would have made a size or a
      // setting nobody asked for; the option keeps what it had.
      for (const QString& key : profileRefusals_) {
        const QString message =
            SafeWideFormat(T(QStringLiteral("The value \"%s\" of \"%s\" in the profile \"%s\" is not a number: "
                                            "it is not used.")),
                           {ini.ReadString(section, key, QString()), key, section});
        Message(message, TMsgIcon::Warning, mbOK, true);
        if (log_) log_->LogError(message);
      }
      cbResizeModeChange();
    }
  }

  ckWatermarkClick();
  ckAddBorderClick();
  UpdateQualityVisibility();
  SettingsChanged(false);
  applyingProfile_ = false;
}

void TfrmMain::UpdateSaveProfileButton() {
  const QString text = ProfileBoxText();
  if (!text.isEmpty() && !text.startsWith(u'<')) btSaveProfile->setEnabled(profileEditing_);
}

void TfrmMain::btSaveProfileClick() {
  const QString name = ProfileBoxText();
  if (name.isEmpty() || name.startsWith(u'<') || !ValidateResolution()) return;
  TProfileIni ini;
  // A file that is there but cannot be read must not be replaced by one
  // holding only this profile.
  if (!ini.LoadFromFile(profileFile_) && WideFileExists(profileFile_)) {
    if (log_) log_->LogError(SafeWideFormat(QStringLiteral("Unable to read \"%s\""), {profileFile_}));
    return;
  }
  // A listed profile is saved under its own section, also when its entry
  // shows a translated name.
  const int listed = FindProfileEntry(name);
  const QString section = listed >= 2 ? ProfileSection(listed) : name;
  if (ini.SectionExists(section) &&
      Message(T(QStringLiteral("This profile does already exist. Do you want to overwrite it?")), TMsgIcon::Question,
              mbYes | mbNo, true) != mbYes)
    return;
  WriteProfileOptions(options_, ini, section);
  QString error;
  if (!ini.SaveToFile(profileFile_, &error)) {
    if (log_) log_->LogError(error);
    return;
  }
  // A typed name becomes a new entry, once: typing an existing name again
  // must not list it twice.
  if (ItemIndex(cbProfile) < 0 && listed < 0) {
    const QSignalBlocker block(cbProfile);
    cbProfile->addItem(name, name);
    SetComboText(cbProfile, name);
  }
  btSaveProfile->setEnabled(false);
}

void TfrmMain::btDeleteProfileClick() {
  const int index = ItemIndex(cbProfile);
  const QString name = ProfileBoxText();
  if (index < 0 || name.startsWith(u'<')) return;
  if (Message(SafeWideFormat(T(QStringLiteral("Are you sure to delete the profile \"%s\"?")), {name}),
              TMsgIcon::Question, mbYes | mbNo, true) != mbYes)
    return;
  const QString section = ProfileSection(index);
  TProfileIni ini;
  if (ini.LoadFromFile(profileFile_) && ini.SectionExists(section)) {
    ini.EraseSection(section);
    QString error;
    if (!ini.SaveToFile(profileFile_, &error) && log_) log_->LogError(error);
  }
  {
    const QSignalBlocker block(cbProfile);
    cbProfile->removeItem(index);
  }
  // The options stay as the deleted profile left them: empty size fields
  // would be a state no batch and no Save accepts. With no name left in
  // the box, neither Save nor Delete has anything to act on.
  SetComboText(cbProfile, QString());
  SetProfileButtons(false);
}
