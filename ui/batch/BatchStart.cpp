#include "ui/batch/BatchStart.h"

#include "core/common/errors.h"
#include "core/common/file_names.h"
#include "core/common/registry_access.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <exception>

namespace {

int Ask(TfrmMain& w, const QString& text, TMsgIcon icon, int buttons, bool titled) {
  TMessageBox box;
  box.title = titled ? kAppTitle : QString();
  box.text = text;
  box.icon = icon;
  box.buttons = buttons;
  return w.Ui().ShowMessage(box);
}

void Warn(TfrmMain& w, const QString& text) {
  if (w.Log()) w.Log()->LogWarning(text);
}

bool DestinationAccepted(TfrmMain& w) {
  if (w.cbAction->currentIndex() == baResizeOriginal) return true;
  const QString text = w.cbFolder->currentText();
  const int entry = TfrmMain::FindEntry(w.cbFolder, text);
  if (entry == 0 || entry == 1) return true;

  const QString folder = WideExcludeTrailingPathDelimiter(text);
  if (WideDirectoryExists(folder) || IsRelativeDestination(text)) return true;

  if (Ask(w, w.T(QStringLiteral("The specified folder does not exist. Do you want to create it?")),
          TMsgIcon::Question, mbYes | mbNo, true) != mbYes) {
    w.cbFolder->setFocus();
    return false;
  }
  bool created = false;
  try {
    created = WideForceDirectories(text);
  } catch (const std::exception&) {
    created = false;
  }
  if (!created) {
    Ask(w, w.T(QStringLiteral("The folder could not be created. Please make sure the path is valid.")),
        TMsgIcon::Error, mbOK, false);
    w.cbFolder->setFocus();
    return false;
  }
  return true;
}

bool NothingToDo(const TfrmMain& w) {
  if (TfrmMain::ItemIndex(w.cbProfile) != 1) return false;
  if (w.cbFormat->currentIndex() != ofAsOriginal || w.sedQuality->value() != 100) return false;
  for (const QCheckBox* effect : {w.ckWatermark, w.ckInvertColors, w.ckGrayscale, w.ckSepia, w.ckAddBorder,
                                  w.ckAutoEnhance})
    if (effect->isChecked()) return false;
  return w.cbAction->currentIndex() == baResizeOriginal ||
         w.cbFilenameMask->currentText().compare(QStringLiteral("%F"), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool PrepareBatchStart(TfrmMain& w) {
  w.SetStartCancelled(false);

  if (!w.ValidateResolution()) return false;

  if (!w.lbQuality->isHidden() && (w.sedQuality->value() < 1 || w.sedQuality->value() > 100)) {
    w.ShowOptionPage(w.tsGeneral);
    Ask(w, w.T(QStringLiteral("Please enter a quality value between 1 and 100.")), TMsgIcon::Warning, mbOK, false);
    w.sedQuality->setFocus();
    return false;
  }

  if (!DestinationAccepted(w)) return false;

  const QString mask = w.cbFilenameMask->currentText();
  const QString upper = mask.toUpper();
  if (mask.isEmpty() ||
      (!upper.contains(QStringLiteral("%F")) && !upper.contains(QStringLiteral("%N")) &&
       !w.Images().LastFileFirstInFolder)) {
    w.ShowOptionPage(w.tsGeneral);
    Ask(w, w.T(QStringLiteral("Specify a valid mask for the output filename.")), TMsgIcon::Warning, mbOK, true);
    w.cbFilenameMask->setFocus();
    return false;
  }

  if (w.ckWatermark->isChecked() && w.WatermarkInfo().Mode == wmImage &&
      !WideFileExists(w.WatermarkInfo().FileName)) {
    w.ShowOptionPage(w.tsEffects);
    Ask(w, w.T(QStringLiteral("Watermark file not found. Please specify a valid image file.")), TMsgIcon::Warning,
        mbOK, true);
    w.btWatermark->setFocus();
    return false;
  }

  if (NothingToDo(w)) {
    Ask(w, w.T(QStringLiteral("The current settings are pointless as no modification will be done to the images.")),
        TMsgIcon::Warning, mbOK, true);
    return false;
  }

  if (w.cbAction->currentIndex() == baResizeOriginal) {
    const QString question =
        SafeWideFormat(w.T(QStringLiteral("The current action (%s) will permanently modify all selected image "
                                          "files. There is no way to undo this operation.")),
                       {w.cbAction->currentText()}) +
        QStringLiteral("\r\n\r\n") + w.T(QStringLiteral("Are you sure you want to continue?"));
    if (Ask(w, question, TMsgIcon::Warning, mbYes | mbNo, true) != mbYes) return false;
  }

  // The batch that "run" starts keeps its options to itself: "run" cleared
  // the box, and storing that would switch the saved defaults off for good.
  if (!w.StartingFromRunOption()) {
    try {
      RegWriteBool(kSettingsKey, QStringLiteral("DefaultSettings"), w.ckDefaultSettings->isChecked());
    } catch (const ERegistryException& e) {
      Warn(w, e.Message());
    }
  }

  const bool store = w.ConfirmSaveDefaults();
  if (store && !w.StartCancelled()) {
    try {
      w.StoreDefaults();
    } catch (const ERegistryException& e) {
      Warn(w, e.Message());
    }
  }
  if (w.StartCancelled()) return false;

  try {
    if (TfrmMain::ItemIndex(w.cbFolder) < 0) w.RememberRecentFolder();
    w.RememberRecentMask();
  } catch (const ERegistryException& e) {
    Warn(w, e.Message());
  }
  return true;
}
