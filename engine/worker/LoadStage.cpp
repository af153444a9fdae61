// Loading a source into SrcBitmap and turning it upright.
#include "engine/worker/ResizerWork.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"


bool TPicResizer::Work::LoadIntoBitmap(const QString& path, const TDecodePlan& plan) {
  Trace(SafeWideFormat(QStringLiteral("LoadIntoBitmap(\"%s\", Bitmap)"), {path}));
  currentLoadReason.clear();
  sourceDamaged = false;
  if (gate.Terminated()) return false;
  if (!WideFileExists(path)) {
    currentLoadReason = QStringLiteral("file not found");
    return false;
  }

  TLoadMode mode = lmFull;
  if (plan.Reduced) {
    mode = lmReduced;
    if (sourceFormat == sfJpeg) SetTargetSize(plan.HintWidth, plan.HintHeight);
  }
  QString reason;
  const TLoadStatus status = loaders.LoadImage(&src, &meta, path, mode, miAll, &reason);
  bool ok = status == lsLoaded;
  Trace(SafeWideFormat(QStringLiteral("QELLoadImageFromFile = %s"), {ok ? QStringLiteral("True") : QStringLiteral("False")}));

  if (ok) {
    sourceDamaged = !reason.isEmpty();
    if (sourceDamaged && log)
      log->LogWarning(SafeWideFormat(Tr(QStringLiteral("\"%s\" is damaged")), {path}) + QStringLiteral(": ") +
                      ReasonText(reason));
    // The picture's own size: the header's when the decode was reduced as
    // planned, so the size rules never see a reduced decode.
    realWidth = src.Width();
    realHeight = src.Height();
    if (plan.Reduced && probe.Width > 0 && probe.Height > 0 && plan.Scale > 1) {
      const int k = plan.Scale;
      // JPEG's scaled decode rounds down, a half-size RAW decode rounds up.
      const auto reducedSide = [k](int decoded, int full) {
        return decoded == full / k || decoded == (full + k - 1) / k;
      };
      if (reducedSide(src.Width(), probe.Width) && reducedSide(src.Height(), probe.Height)) {
        realWidth = probe.Width;
        realHeight = probe.Height;
      } else if (reducedSide(src.Width(), probe.Height) && reducedSide(src.Height(), probe.Width)) {
        // A loader that hands the picture over already turned.
        realWidth = probe.Height;
        realHeight = probe.Width;
      }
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
