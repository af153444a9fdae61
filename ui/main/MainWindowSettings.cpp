// What a batch start takes from the main window: the checked resolution,
// the batch settings and the head lines of the batch log.
#include "core/common/registry_access.h"
#include "support/SafeFormat.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>

#include <algorithm>

namespace {

bool IsDigitsOnly(const QString& t) {
  for (QChar c : t)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The number of a size field: 0 for an empty text, -1 for one that is no
// whole number of 32 bits.
int FieldNumber(const QString& t) {
  if (t.isEmpty()) return 0;
  if (!IsDigitsOnly(t)) return -1;
  bool ok = false;
  const int n = t.toInt(&ok, 10);
  return ok ? n : -1;
}

bool IsValidField(const QString& t) { return !t.isEmpty() && FieldNumber(t) > 0; }

}  // namespace

bool TfrmMain::ValidateResolution() {
  const QString w = edWidth->text(), h = edHeight->text();
  bool wOk = IsValidField(w), hOk = IsValidField(h);
  const bool keepAspect = ckKeepAspectRatio->isChecked();
  auto refuse = [&](const QString& text, QLineEdit* field) {
    Message(text, TMsgIcon::Warning, mbOK, false);
    field->setFocus();
    return false;
  };
  const QString wildcard = SafeWideFormat(
      T(QStringLiteral("Wildcard (one field empty) can only be used in combination with \"%s\".")),
      {ckKeepAspectRatio->text()});
  if (hOk && w.isEmpty()) {
    wOk = true;
    if (!keepAspect) return refuse(wildcard, edWidth);
  }
  if (wOk && h.isEmpty()) {
    hOk = true;
    if (!keepAspect) return refuse(wildcard, edHeight);
  }
  if (!wOk) return refuse(T(QStringLiteral("Please enter a valid resolution.")), edWidth);
  if (!hOk) return refuse(T(QStringLiteral("Please enter a valid resolution.")), edHeight);
  resWidth_ = FieldNumber(w);
  resHeight_ = FieldNumber(h);
  return true;
}

QString TfrmMain::DesktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

TBatchSettings TfrmMain::CollectSettings() const {
  TBatchSettings s;
  s.FileList = images_.FileList;
  s.RootFolder = rootFolder_.isEmpty() ? DeepestCommonFolder(images_.FileList) : rootFolder_;
  s.RecreateFolderStruct = recreateFolderStruct_ ? recreateFolderStruct_() : false;
  s.NewWidth = std::max(0, FieldNumber(edWidth->text()));
  s.NewHeight = std::max(0, FieldNumber(edHeight->text()));
  s.ResUnit = cbResUnit->currentIndex() == ruPercent ? ruPercent : ruPixels;
  s.ProfileName = SanitizeProfileName(cbProfile->currentText());
  s.Filtering = TFilterQuality(std::clamp(cbFiltering->currentIndex(), 0, 2));
  s.OutputFormat = TOutputFormat(std::clamp(cbFormat->currentIndex(), 0, 5));
  s.Quality = uint8_t(std::clamp(sedQuality->value(), 1, 100));
  const QString dest = cbFolder->currentText();
  const int entry = FindEntry(cbFolder, dest);
  s.SameFolder = entry == 0;
  s.Destination = entry == 0 ? QString() : entry == 1 ? DesktopFolder() : dest;
  s.UseWatermark = ckWatermark->isChecked();
  s.WatermarkInfo = watermark_;
  s.InvertColors = ckInvertColors->isChecked();
  s.Grayscale = ckGrayscale->isChecked();
  s.Sepia = ckSepia->isChecked();
  s.AddBorder = ckAddBorder->isChecked();
  s.BorderInfo = border_;
  s.AutoEnhance = ckAutoEnhance->isChecked();
  s.FilenameMask = cbFilenameMask->currentText() + QStringLiteral(".%ext");
  s.KeepAspectRatio = ckKeepAspectRatio->isChecked();
  s.AdjustPortrait = ckAdjustPortrait->isChecked();
  s.CopyExif = ckCopyExif->isChecked();
  s.ResizeMode = TResizePolicy(std::clamp(cbResizeMode->currentIndex(), 0, 3));
  s.PadColor = clPadColor->Color();
  s.ReplacementColor = replacementColor_ ? replacementColor_() : 0xFFFFFF;
  s.KeepFileDate = ckKeepFileDate->isChecked();
  s.Action = TBatchAction(std::clamp(cbAction->currentIndex(), 0, 2));
  s.DebugInfo = RegReadBool(kSettingsKey, QStringLiteral("DebugInfo"), false);
  return s;
}

TLogHead TfrmMain::BuildLogHead(const TBatchSettings& s) const {
  TLogHead head;
  auto line = [&](const QString& text) { head.append({text, false, false, false}); };
  auto pair = [&](const QLabel* label, const QString& value) { line(label->text() + u' ' + value); };
  auto check = [&](const QCheckBox* box) { head.append({box->text(), true, box->isChecked(), false}); };

  pair(lbProfile, cbProfile->currentText());
  if (s.ResUnit == ruPixels)
    pair(lbResolution, SafeWideFormat(QStringLiteral("%s x %s"), {edWidth->text(), edHeight->text()}));
  else if (s.ResUnit == ruPercent)
    pair(lbResolution, SafeWideFormat(QStringLiteral("%s%% x %s%%"), {edWidth->text(), edHeight->text()}));
  pair(lbFiltering, cbFiltering->currentText());
  pair(lbFormat, cbFormat->currentText());
  if (!lbQuality->isHidden()) line(SafeWideFormat(QStringLiteral("%s %d%%"), {lbQuality->text(), int(s.Quality)}));
  check(ckKeepAspectRatio);
  check(ckAdjustPortrait);
  check(ckCopyExif);
  pair(lbResizeMode, cbResizeMode->currentText());
  pair(lbAction, cbAction->currentText());
  pair(lbDestination, cbFolder->currentText());
  if (s.RecreateFolderStruct) line(SafeWideFormat(T(QStringLiteral("File Root: %s")), {s.RootFolder}));
  check(ckWatermark);
  head.last().WatermarkSetupFollows = true;
  check(ckAutoEnhance);
  check(ckGrayscale);
  check(ckSepia);
  if (ckAddBorder->isChecked())
    head.append({SafeWideFormat(QStringLiteral("%s: %d,%d,%d,%d"), {ckAddBorder->text(), s.BorderInfo.Left,
                                                                  s.BorderInfo.Top, s.BorderInfo.Right,
                                                                  s.BorderInfo.Bottom}),
                 true, true, false});
  else
    check(ckAddBorder);
  line(T(QStringLiteral("--- Processing ---")));
  return head;
}
