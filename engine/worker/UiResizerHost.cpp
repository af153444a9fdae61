#include "engine/worker/UiResizerHost.h"

#include "platform/ui_call.h"

void TUiResizerHost::Progress(TPicResizer& sender, int index, const QString& fileName, int count) {
  QObject* ui = ui_.data();
  if (!ui) return;
  plat::CallSync(ui, [&] { ProgressOnUi(sender, index, fileName, count); });
}

bool TUiResizerHost::CheckOverwrite(TPicResizer& sender, QString& output) {
  QObject* ui = ui_.data();
  if (!ui) return false;
  bool result = false;
  if (!plat::CallSync(ui, [&] { result = sender.DoOverwriteCheck(output); })) return false;
  return result;
}

void TUiResizerHost::Finished(TPicResizer& sender) {
  QObject* ui = ui_.data();
  if (!ui) return;
  // The posted call is dropped with ui, so a window that is already gone is
  // never called.
  TPicResizer* worker = &sender;
  plat::Post(ui, [this, worker] { FinishedOnUi(*worker); });
}
