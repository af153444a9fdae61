// The OK button's checks on the options, shared by the start of a batch and
// the batch-file export.
#include "core/common/file_names.h"
#include "core/settings/OptionChecks.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"
#include "ui/main/MainWindow.h"

#include <QComboBox>

#include <exception>


bool TfrmMain::CheckOptionsForBatch() {
  if (!ValidateResolution()) return false;

  // Kept as a lambda so it runs after the quality check; resizing the originals or a destination
  // other than a typed folder needs no folder.
  const auto destinationAccepted = [this] {
    const TBatchOptions& o = options_;
    if (o.Action == baResizeOriginal || o.DestinationKind != dkFolder) return true;
    const QString text = o.Destination;
    const QString folder = WideExcludeTrailingPathDelimiter(text);
    // A relative destination passes without being checked or created here.
    if (WideDirectoryExists(folder) || IsRelativeDestination(text)) return true;
    if (Message(T(QStringLiteral("The specified folder does not exist. Do you want to create it?")),
                TMsgIcon::Question, mbYes | mbNo, true) != mbYes) {
      cbFolder->setFocus();
      return false;
    }
    bool created = false;
    // An exception while creating the folders counts as a failure, giving the same error box.
    try {
      created = WideForceDirectories(text);
    } catch (const std::exception&) {
      created = false;
    }
    if (!created) {
      Message(T(QStringLiteral("The folder could not be created. Please make sure the path is valid.")),
              TMsgIcon::Error, mbOK, false);
      cbFolder->setFocus();
      return false;
    }
    return true;
  };

  // The page is shown first so RefuseOption can focus a visible control.
  if (const auto refusal = CheckQuality(options_)) {
    ShowOptionPage(tsGeneral);
    RefuseOption(*refusal, false);
    return false;
  }

  if (!destinationAccepted()) return false;

  if (const auto refusal = CheckMask(options_, images_.LastFileFirstInFolder)) {
    ShowOptionPage(tsGeneral);
    RefuseOption(*refusal, true);
    return false;
  }

  if (const auto refusal = CheckWatermarkFile(options_)) {
    ShowOptionPage(tsEffects);
    RefuseOption(*refusal, true);
    return false;
  }

  // Entry 1 of the profile box is the one the command line's "original" selects; ChangesNothing is
  // told whether it is chosen.
  if (ChangesNothing(options_, ItemIndex(cbProfile) == 1)) {
    Message(T(QStringLiteral("The current settings are pointless as no modification will be done to the images.")),
            TMsgIcon::Warning, mbOK, true);
    // Unlike the other refusals, no page is shown and no control focused.
    return false;
  }
  return true;
}
