// Loading a source into SrcBitmap and turning it upright.
#include "engine/worker/ResizerWork.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"


bool TPicResizer::Work::LoadIntoBitmap(const TDecodePlan& plan) {
  const QString& path = sourceFile.FileName();
  Trace(SafeWideFormat(QStringLiteral("LoadIntoBitmap(\"%s\", Bitmap)"), {path}));
  currentLoadReason.clear();
  sourceDamaged = false;
  if (gate.Terminated()) return false;
  if (!sourceFile.Exists()) {
    currentLoadReason = QStringLiteral("file not found");
    return false;
  }

  const TDecodeResult result = loaders.LoadPicture(sourceFile, DecodeRequestOf(plan), &src, &meta, miAll);
  QString reason = result.Reason;
  bool ok = result.Loaded();
  Trace(SafeWideFormat(QStringLiteral("QELLoadImageFromFile = %s"), {ok ? QStringLiteral("True") : QStringLiteral("False")}));

  if (ok) {
    sourceDamaged = result.Damaged;
    if (sourceDamaged && log)
      log->LogWarning(SafeWideFormat(Tr(QStringLiteral("\"%s\" is damaged")), {path}) + QStringLiteral(": ") +
                      ReasonText(reason));
    // The picture's own size, so the size rules never see a reduced decode:
    // the stored size the loader read when it reduced, else the bitmap's.
    realWidth = src.Width();
    realHeight = src.Height();
    if (result.Scale > 1 && result.StoredWidth > 0 && result.StoredHeight > 0) {
      realWidth = result.StoredWidth;
      realHeight = result.StoredHeight;
    }
    // Every orientation is undone here, the mirrored ones (2, 4, 5, 7) too:
    // an output without EXIF (copy EXIF off, PNG, BMP, GIF) could not tell a
    // viewer to mirror it back, and one with EXIF is written as upright.
    bool turned = true;
    bool swapsSides = false;
    switch (meta.Exif.Orientation) {
      case 2: turned = src.FlipHorz(); break;
      case 3: turned = src.Rotate180(); break;
      case 4: turned = src.FlipVert(); break;
      case 5: turned = src.Transpose(); swapsSides = true; break;
      case 6: turned = src.Rotate90(); swapsSides = true; break;
      case 7: turned = src.Transverse(); swapsSides = true; break;
      case 8: turned = src.Rotate270(); swapsSides = true; break;
      default: break;
    }
    if (meta.Exif.Orientation >= 2 && meta.Exif.Orientation <= 8) meta.Exif.Orientation = 1;
    if (swapsSides) std::swap(realWidth, realHeight);
    if (!turned) {
      reason = QStringLiteral("out of memory turning the picture");
      ok = false;
    }
  }
  if (!ok && !reason.isEmpty()) currentLoadReason = reason;
  return ok;
}
