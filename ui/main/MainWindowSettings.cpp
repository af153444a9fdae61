// What a batch start takes from the main window: the checked resolution,
// the batch settings and the head lines of the batch log, all made from the
// window's options.
#include "core/common/file_names.h"
#include "core/settings/ProgramSettings.h"
#include "core/settings/LogHead.h"
#include "core/settings/OptionChecks.h"
#include "support/SafeFormat.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QStandardPaths>

// Each option named in the refusal is filled into the message by its caption as the window shows
// it, so the text is in the current language. A detail line with its one argument follows after a
// line break. Focus then moves to the option's control, which for watermark and border settings is
// their button.
void TfrmMain::RefuseOption(const TOptionRefusal& refusal, bool titled) {
  QVariantList args;
  for (TOptionId id : refusal.Arguments) args << OptionCaption(id, -1);
  QString text = SafeWideFormat(T(refusal.Message), args);
  if (!refusal.Detail.isEmpty())
    text += QStringLiteral("\r\n") + SafeWideFormat(T(refusal.Detail), {refusal.DetailArgument});
  Message(text, TMsgIcon::Warning, mbOK, titled);
  if (QWidget* control = OptionControl(refusal.Option)) control->setFocus();
}

bool TfrmMain::ValidateResolution() {
  // A refused resolution leaves resWidth_ and resHeight_ at their earlier values.
  if (const std::optional<TOptionRefusal> refusal = CheckResolution(options_)) {
    RefuseOption(*refusal, false);
    return false;
  }
  // An empty context is enough here, since only the new width and height are kept.
  const TBatchSettings s = MakeBatchSettings(options_, {});
  resWidth_ = s.NewWidth;
  resHeight_ = s.NewHeight;
  return true;
}

QString TfrmMain::DesktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

TBatchSettings TfrmMain::CollectSettings() const {
  TBatchContext c;
  c.FileList = images_.FileList;
  c.RootFolder = rootFolder_;
  // A callback that is not set leaves its field at the context's default.
  if (recreateFolderStruct_) c.RecreateFolderStruct = recreateFolderStruct_();
  if (replacementColor_) c.ReplacementColor = replacementColor_();
  c.DebugInfo = ReadProgramFlag(psDebugInfo);
  c.DesktopFolder = DesktopFolder();
  return MakeBatchSettings(options_, c);
}

TLogHead TfrmMain::BuildLogHead(const TBatchSettings& s) const {
  // Log lines name the options by the same captions the window shows.
  return ::BuildLogHead(options_, s, [this](TOptionId id, int item) { return OptionCaption(id, item); }, ts_);
}
