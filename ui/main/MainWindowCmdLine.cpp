// The command-line options, applied to the main window in their fixed order.
#include "core/common/file_names.h"
#include "core/common/natural_order.h"
#include "core/common/opacity.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

void TfrmMain::ResetForRun() {
  {
    const QSignalBlocker block(cbProfile);
    cbProfile->setCurrentIndex(0);
  }
  cbProfileChange();
  TBatchOptions run = options_;
  ResetOptionsForRun(run);
  ShowOptions(run, {opFiltering, opFormat, opQuality, opKeepAspectRatio, opAdjustPortrait, opCopyExif,
                    opWatermarkAlpha, opWatermarkPosition, opFilenameMask});
  UpdateQualityVisibility();
  {
    // The action's change handler does not run here.
    const QSignalBlocker block(cbAction);
    cbAction->setCurrentIndex(run.Action);
  }
  TakeOption(opAction);
  ckDefaultSettings->setChecked(false);
}

void TfrmMain::InvalidParameter(const QString& name) {
  QString text = name;
  const QString value = cmdLine_.OptionValue(name);
  if (!value.isEmpty()) text += u'=' + value;
  const QString head = T(QStringLiteral("Invalid parameter or value:"));
  Message(head + QStringLiteral("\r\n") + text, TMsgIcon::Information, mbOK, true);
  if (log_) log_->LogError(head + u' ' + text);
  close();
}

bool TfrmMain::DesktopDecidesTheSize() const {
  // "run" starts from the desktop entry, "-profile=desktop" names it, and a
  // named profile or the original resolution brings a size of its own; a
  // side given on the command line replaces the desktop's.
  const bool hasProfile = cmdLine_.HasOption(QStringLiteral("profile"));
  const bool desktop = hasProfile ? cmdLine_.OptionValue(QStringLiteral("profile")) == u"desktop"
                                  : cmdLine_.HasOption(QStringLiteral("run"));
  return desktop && !(cmdLine_.HasOption(QStringLiteral("w")) && cmdLine_.HasOption(QStringLiteral("h")));
}

bool TfrmMain::ApplyCommandLine() {
  // The options go into a copy, which the window then shows in the table's
  // order; what the hooks change (the reset of "run", a profile) the window
  // shows at once, and the copy starts again from there.
  if (screenless_ && DesktopDecidesTheSize()) {
    // Without a screen the desktop's size would be a stand-in's, not the
    // user's: no batch is made that size.
    const QString text = T(QStringLiteral(
        "There is no screen, so \"<Desktop Resolution>\" gives no size: give the size with -w and -h."));
    Message(text, TMsgIcon::Information, mbOK, true);
    if (log_) log_->LogError(text);
    close();
    return false;
  }
  TBatchOptions wanted = options_;
  TCommandLineHooks hooks;
  hooks.ResetForRun = [&] {
    ResetForRun();
    wanted = options_;
  };
  hooks.SelectProfile = [&](const QString& v) {
    int entry = -1;
    if (v.isEmpty() || v == u"original") entry = 1;
    else if (v == u"desktop") entry = 0;
    else entry = FindProfileEntry(v);
    if (entry < 0) return false;
    {
      const QSignalBlocker block(cbProfile);
      cbProfile->setCurrentIndex(entry);
    }
    profileRefusals_.clear();
    cbProfileChange();
    wanted = options_;
    // A batch started from the command line must not run with a value the
    // profile did not mean; the refused keys have been named already.
    return profileRefusals_.isEmpty();
  };
  hooks.CopyWord = T(QStringLiteral("Copy"));

  const TCommandLineOutcome outcome = ApplyCommandLineOptions(wanted, cmdLine_, hooks);
  // A profile the command line names stays the profile of the run, also
  // when the command line gives the sizes too (as an exported batch file
  // does, to keep the size it was made with): its name goes into the
  // outputs' names as it does when the window runs the same batch.
  keepProfileEntry_ = cmdLine_.HasOption(QStringLiteral("profile"));
  ShowOptions(wanted);
  keepProfileEntry_ = false;
  // The quality field follows the format, so the OK checks and the log
  // judge the quality only where it applies.
  UpdateQualityVisibility();
  UpdateWatermarkWarning();
  if (cmdLine_.HasOption(QStringLiteral("action")) && outcome.Refused != u"action") {
    ApplyActionControls();
    SettingsChanged(false);
  }

  if (!outcome.Refused.isEmpty()) {
    if (outcome.WatermarkFileMissing) {
      const QString text = SafeWideFormat(T(QStringLiteral("Watermark file not found: \"%s\"")),
                                          {cmdLine_.OptionValue(outcome.Refused)});
      Message(text, TMsgIcon::Information, mbOK, true);
      if (log_) log_->LogError(text);
      close();
    } else {
      InvalidParameter(outcome.Refused);
    }
    return false;
  }
  if (cmdLine_.HasOption(QStringLiteral("minimized"))) startMinimized_ = true;
  if (cmdLine_.HasOption(QStringLiteral("details"))) startWithDetails_ = true;
  if (cmdLine_.HasOption(QStringLiteral("run"))) {
    runStarting_ = true;
    emit StartBatchRequested();
    runStarting_ = false;
  }
  return true;
}
