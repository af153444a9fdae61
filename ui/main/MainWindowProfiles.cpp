// Profiles: the profile box, applying a profile, saving and deleting one.
#include "core/common/natural_order.h"
#include "core/common/opacity.h"
#include "core/common/registry_access.h"
#include "core/gui/FontText.h"
#include "core/settings/ProfileIni.h"
#include "core/settings/ProgramSettings.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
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

TProfileSync TfrmMain::SyncUserProfiles() {
  if (profileFile_.isEmpty()) profileFile_ = UserProfileFile();
  return ::SyncUserProfiles(ShippedProfileFile(), profileFile_, *ts_, log_);
}

void TfrmMain::ListProfiles() {
  if (profileFile_.isEmpty()) profileFile_ = UserProfileFile();
  TProfileIni ini;
  ini.LoadFromFile(profileFile_);
  QStringList names = ini.SectionNames();
  if (ReadProgramFlag(psSortProfiles))
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
  {
    const QSignalBlocker block(cbProfile);
    cbProfile->clear();
    cbProfile->addItems(names);
    cbProfile->insertItem(0, T(QStringLiteral("<Desktop Resolution>")));
    cbProfile->insertItem(1, T(QStringLiteral("<Original Resolution>")));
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
      ReadProfileOptions(profile, ini, text);
      ShowOptions(profile);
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
  if (ini.SectionExists(name) &&
      Message(T(QStringLiteral("This profile does already exist. Do you want to overwrite it?")), TMsgIcon::Question,
              mbYes | mbNo, true) != mbYes)
    return;
  WriteProfileOptions(options_, ini, name);
  QString error;
  if (!ini.SaveToFile(profileFile_, &error)) {
    if (log_) log_->LogError(error);
    return;
  }
  // A typed name becomes a new entry, once: typing an existing name again
  // must not list it twice.
  if (ItemIndex(cbProfile) < 0 && FindEntry(cbProfile, name) < 0) {
    const QSignalBlocker block(cbProfile);
    cbProfile->addItem(name);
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
  TProfileIni ini;
  if (ini.LoadFromFile(profileFile_) && ini.SectionExists(name)) {
    ini.EraseSection(name);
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
