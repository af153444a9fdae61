// Profiles: the profile box, applying a profile, saving and deleting one.
#include "core/gui/font_text.h"
#include "core/common/natural_order.h"
#include "core/common/opacity.h"
#include "core/common/registry_access.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ProfileIni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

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
  if (RegReadBool(kSettingsKey, QStringLiteral("SortProfiles"), true))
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
    // The unit first: with per cent and keep-aspect still set from before,
    // filling the fields would copy one into the other.
    cbResUnit->setCurrentIndex(original ? ruPercent : ruPixels);
    cbResUnit->setEnabled(!original);
    SetSizeFieldsLocked(original);
    if (original) {
      edWidth->setText(QStringLiteral("100"));
      edHeight->setText(QStringLiteral("100"));
    } else {
      const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
      edWidth->setText(QString::number(screen.width()));
      edHeight->setText(QString::number(screen.height()));
    }
    cbFiltering->setCurrentIndex(fqBest);
    cbFormat->setCurrentIndex(ofAsOriginal);
    sedQuality->setValue(90);
    ckKeepAspectRatio->setEnabled(!original);
    if (original) ckKeepAspectRatio->setChecked(true);
    ckCopyExif->setChecked(true);
    for (QCheckBox* c : {ckWatermark, ckInvertColors, ckGrayscale, ckSepia, ckAddBorder, ckAutoEnhance})
      c->setChecked(false);
    SetComboText(cbFilenameMask, original ? QStringLiteral("%F") : QStringLiteral("%F [%P]"));
    cbResizeMode->setCurrentIndex(rpAlways);
    cbResizeModeChange();
  } else {
    SetSizeFieldsLocked(false);
    cbResUnit->setEnabled(true);
    ckKeepAspectRatio->setEnabled(true);
    if (entry >= 0) {
      TProfileIni ini;
      ini.LoadFromFile(profileFile_);
      ApplyProfileSection(ini, text);
    }
  }

  ckWatermarkClick();
  ckAddBorderClick();
  UpdateQualityVisibility();
  SettingsChanged(false);
  applyingProfile_ = false;
}

void TfrmMain::ApplyProfileSection(const TProfileIni& ini, const QString& s) {
  auto str = [&](const char* key, const QString& def) { return ini.ReadString(s, QString::fromLatin1(key), def); };
  auto num = [&](const char* key, int def) { return ini.ReadInteger(s, QString::fromLatin1(key), def); };
  auto flag = [&](const char* key, bool def) { return ini.ReadBool(s, QString::fromLatin1(key), def); };
  auto size = [&](const char* key, QLineEdit* field) {
    bool percent = false;
    const QString digits = ParseProfileSize(str(key, QString()), &percent);
    if (percent) cbResUnit->setCurrentIndex(ruPercent);
    field->setText(digits);
  };

  cbResUnit->setCurrentIndex(num("ResUnit", 0));
  size("Width", edWidth);
  size("Height", edHeight);
  cbFiltering->setCurrentIndex(num("Filtering", fqBest));
  cbFormat->setCurrentIndex(num("Format", ofAsOriginal));
  sedQuality->setValue(num("Quality", 90));
  ckKeepAspectRatio->setChecked(flag("KeepAspectRatio", true));
  ckAdjustPortrait->setChecked(flag("AdjustPortrait", false));
  ckCopyExif->setChecked(flag("CopyExif", true));
  ckWatermark->setChecked(flag("UseWatermark", false));

  watermark_.Reset();
  watermark_.Mode = num("WatermarkMode", 0) == wmText ? wmText : wmImage;
  watermark_.FileName = str("WatermarkFile", QString());
  watermark_.Text = str("WatermarkText", QString());
  {
    QColor color = ColorFromTColor(watermark_.FontColor);
    if (StringToFont(str("WatermarkFont", QStringLiteral("err")), watermark_.Font, color))
      watermark_.FontColor = TColorFromColor(color);
  }
  watermark_.Background = TColor(num("WatermarkBackground", int(kNoBackground)));
  watermark_.ReduceFont = flag("WatermarkReduceFont", true);
  try {
    watermark_.Alpha = ParseAlpha(str("WatermarkAlpha", QStringLiteral("100%")));
  } catch (const EConvertError&) {
    // "abc%": the opacity keeps its default; the rest of the profile applies.
  }
  watermark_.Position = WatermarkPositionFromName(str("WatermarkPosition", QString()));
  watermark_.OffsetX = num("WatermarkOffsetX", 0);
  watermark_.OffsetY = num("WatermarkOffsetY", 0);

  ckAddBorder->setChecked(flag("AddBorder", false));
  border_.Color = TColor(num("BorderColor", 0));
  border_.Top = num("BorderTop", 0);
  border_.Left = num("BorderLeft", 0);
  border_.Right = num("BorderRight", 0);
  border_.Bottom = num("BorderBottom", 0);
  SetComboText(cbFilenameMask, str("FilenameMask", QStringLiteral("%F [%P]")));
  ckInvertColors->setChecked(flag("InvertColors", false));
  ckGrayscale->setChecked(flag("Grayscale", false));
  ckSepia->setChecked(flag("Sepia", false));
  ckAutoEnhance->setChecked(flag("AutoEnhance", false));
  cbResizeMode->setCurrentIndex(num("ResizeMode", 0));
  cbResizeModeChange();
  clPadColor->SetColor(TColor(num("PadColor", 0)));
  ckKeepFileDate->setChecked(flag("KeepFiledate", false));
}

void TfrmMain::WriteProfileSection(TProfileIni& ini, const QString& s) const {
  auto str = [&](const char* key, const QString& v) { ini.WriteString(s, QString::fromLatin1(key), v); };
  auto num = [&](const char* key, int v) { ini.WriteInteger(s, QString::fromLatin1(key), v); };
  auto flag = [&](const char* key, bool v) { ini.WriteBool(s, QString::fromLatin1(key), v); };
  str("Width", edWidth->text());
  str("Height", edHeight->text());
  num("ResUnit", cbResUnit->currentIndex());
  num("Filtering", cbFiltering->currentIndex());
  num("Format", cbFormat->currentIndex());
  num("Quality", sedQuality->value());
  flag("KeepAspectRatio", ckKeepAspectRatio->isChecked());
  flag("AdjustPortrait", ckAdjustPortrait->isChecked());
  flag("CopyExif", ckCopyExif->isChecked());
  str("FilenameMask", cbFilenameMask->currentText());
  flag("UseWatermark", ckWatermark->isChecked());
  num("WatermarkMode", watermark_.Mode);
  str("WatermarkFile", watermark_.FileName);
  str("WatermarkText", watermark_.Text);
  str("WatermarkFont", FontToString(watermark_.Font, ColorFromTColor(watermark_.FontColor)));
  num("WatermarkBackground", int(watermark_.Background));
  flag("WatermarkReduceFont", watermark_.ReduceFont);
  str("WatermarkAlpha", SafeWideFormat(QStringLiteral("%d%%"), {PercentFromAlpha(watermark_.Alpha)}));
  num("WatermarkOffsetX", watermark_.OffsetX);
  num("WatermarkOffsetY", watermark_.OffsetY);
  str("WatermarkPosition", WatermarkPositionName(watermark_.Position));
  flag("InvertColors", ckInvertColors->isChecked());
  flag("Grayscale", ckGrayscale->isChecked());
  flag("Sepia", ckSepia->isChecked());
  flag("AddBorder", ckAddBorder->isChecked());
  num("BorderColor", int(border_.Color));
  num("BorderTop", border_.Top);
  num("BorderLeft", border_.Left);
  num("BorderRight", border_.Right);
  num("BorderBottom", border_.Bottom);
  flag("AutoEnhance", ckAutoEnhance->isChecked());
  num("ResizeMode", cbResizeMode->currentIndex());
  num("PadColor", int(clPadColor->Color()));
  flag("KeepFiledate", ckKeepFileDate->isChecked());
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
  WriteProfileSection(ini, name);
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
  SetComboText(cbProfile, QString());
  edWidth->clear();
  edHeight->clear();
}
