/*
 * Decides whether a batch may start and, once it may, stores what the start keeps. It resets the
 * cancel flag, runs the window's option checks, and asks first when the action rewrites the
 * sources. It then saves the default-settings box, the defaults and the recent folder and mask.
 * Each registry write sits in its own try block, so a failed write is only logged and the later
 * steps still run.
 */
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

// The title is left empty unless `titled`; the result is the button code the window's UI services
// return.
int Ask(TfrmMain& w, const QString& text, TMsgIcon icon, int buttons, bool titled) {
  TMessageBox box;
  box.title = titled ? kAppTitle : QString();
  box.text = text;
  box.icon = icon;
  box.buttons = buttons;
  return w.Ui().ShowMessage(box);
}

// Without a log on the window the message is dropped.
void Warn(TfrmMain& w, const QString& text) {
  if (w.Log()) w.Log()->LogWarning(text);
}

}  // namespace

bool PrepareBatchStart(TfrmMain& w) {
  // Cleared first so that a cancel left over from an earlier start cannot refuse this one;
  // ConfirmSaveDefaults may set it again.
  w.SetStartCancelled(false);

  if (!w.CheckOptionsForBatch()) return false;

  if (w.cbAction->currentIndex() == baResizeOriginal) {
    const QString question =
        SafeWideFormat(w.T(QStringLiteral("The current action (%s) will permanently modify all selected image "
                                          "files. There is no way to undo this operation.")),
                       {w.cbAction->currentText()}) +
        QStringLiteral("\r\n\r\n") + w.T(QStringLiteral("Are you sure you want to continue?"));
    // Any answer but Yes, closing the box included, refuses the start with nothing stored yet.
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

  // ConfirmSaveDefaults may cancel the start, so the flag is read after it, both to skip the store
  // and to refuse at the next check.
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
    // The folder is remembered only when the combo's item index is below 0; the mask always is.
    if (TfrmMain::ItemIndex(w.cbFolder) < 0) w.RememberRecentFolder();
    w.RememberRecentMask();
  } catch (const ERegistryException& e) {
    Warn(w, e.Message());
  }
  // Reached even after a failed registry write.
  return true;
}
