// Loading a source into the picture's bitmap, and what the log says of it.
#include "engine/worker/ResizerWork.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"


bool TPicResizer::Work::LoadIntoBitmap(const TDecodePlan& plan, bool turnLater) {
  const QString& path = sourceFile.FileName();
  Trace(SafeWideFormat(QStringLiteral("LoadIntoBitmap(\"%s\", Bitmap)"), {path}));
  currentLoadReason.clear();
  if (gate.Terminated()) {
    droppedByStop = true;
    return false;
  }
  if (!sourceFile.Exists()) {
    currentLoadReason = QStringLiteral("file not found");
    return false;
  }
  // A picture the pool decoded ahead is reported here as if decoded now.
  if (!pic.LoadTried) {
    KeepHeapForOwnDecode(plan);
    DecodePicture(loaders, sourceFile, plan, turnLater, pic);
  }
  if (!turnLater) TurnSourceUpright(pic);
  const bool ok = pic.Loaded;
  Trace(SafeWideFormat(QStringLiteral("QELLoadImageFromFile = %s"), {ok ? QStringLiteral("True") : QStringLiteral("False")}));
  if (ok && pic.Damaged && log)
    log->LogWarning(SafeWideFormat(Tr(QStringLiteral("\"%s\" is damaged")), {path}) + QStringLiteral(": ") +
                    ReasonText(pic.LoadReason));
  if (!ok && !pic.LoadReason.isEmpty()) currentLoadReason = pic.LoadReason;
  return ok;
}
