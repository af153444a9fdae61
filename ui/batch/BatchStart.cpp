#include "ui/batch/BatchStart.h"

#include "core/common/errors.h"
#include "core/common/file_names.h"
#include "core/settings/ProgramSettings.h"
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
  const TBatchOptions& o = w.Options();
  if (o.Action == baResizeOriginal || o.DestinationKind != dkFolder) return true;
  const QString text = o.Destination;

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

}  // namespace

bool PrepareBatchStart(TfrmMain& w) {
  w.SetStartCancelled(false);

  if (!w.ValidateResolution()) return false;

  if (const auto refusal = CheckQuality(w.Options())) {
    w.ShowOptionPage(w.tsGeneral);
    w.RefuseOption(*refusal, false);
    return false;
  }

  if (!DestinationAccepted(w)) return false;

  if (const auto refusal = CheckMask(w.Options(), w.Images().LastFileFirstInFolder)) {
    w.ShowOptionPage(w.tsGeneral);
    w.RefuseOption(*refusal, true);
    return false;
  }

  if (const auto refusal = CheckWatermarkFile(w.Options())) {
    w.ShowOptionPage(w.tsEffects);
    w.RefuseOption(*refusal, true);
    return false;
  }

  if (ChangesNothing(w.Options(), TfrmMain::ItemIndex(w.cbProfile) == 1)) {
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
      WriteProgramSetting(psDefaultSettings, w.ckDefaultSettings->isChecked());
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
