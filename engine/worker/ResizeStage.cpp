// The per-file work: one of three paths.
//  A. resample: load, size, resample or pad, effects, save;
//  B. effects only (per cent 100 x 100 with something to change): load,
//     effects, save;
//  C. unchanged (nothing to change on a JPEG, and no EXIF to leave out):
//     copy or move the file.
#include "core/bitmap/Color32.h"
#include "engine/naming/OutputNaming.h"
#include "engine/saving/OverwriteCheck.h"
#include "engine/sizing/OutputSize.h"
#include "engine/worker/ResizerWork.h"
#include "ipp/resize/ipp_resize.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"

namespace {

// The per-cent fields as the size rules read them.
bool IsUnchangedSize(const TBatchSettings& s) {
  return s.ResUnit == ruPercent && EffectivePercent(s) == TPixelSize{100, 100};
}

bool AnyEffect(const TBatchSettings& s) {
  return s.UseWatermark || s.InvertColors || s.Grayscale || s.Sepia || s.AddBorder || s.AutoEnhance;
}

}  // namespace

bool TPicResizer::Work::ResizeImage(const QString& source, const QString& output) {
  Trace(SafeWideFormat(QStringLiteral("ResizeImage(\"%s\", \"%s\")"), {source, output}));
  lastOutputFile = output;

  // Nothing below may open a pipe or a device as if it were a picture.
  if (NamesSpecialFile(sourceFile)) {
    currentLoadReason = QStringLiteral("not a regular file");
    LogLoadFailure(source);
    return false;
  }

  // Identify the source before choosing a path: the format decides how the
  // output is written and whether the file may be copied unchanged.
  probe = ProbeSource(sourceFile);
  sourceFormat = probe.Format;
  forceJpeg = !KeepsSourceFormat(sourceFormat);

  if (!IsUnchangedSize(S)) return ResamplePath(source, output);
  if (S.OutputFormat != ofAsOriginal || S.Quality != kQualityMax || AnyEffect(S) || sourceFormat != sfJpeg)
    return EffectsOnlyPath(source, output);
  // A copy would keep the camera data the user asked to leave out.
  if (!S.CopyExif && JpegCarriesMetadata(sourceFile)) return EffectsOnlyPath(source, output);

  // Nothing changes the picture: the file itself is the output.
  QString target = output;
  if (S.Action != baResizeOriginal) target = FillSizeTags(output, probe.Width, probe.Height);
  CheckPoint();
  return CopyOrMove(source, target);
}

bool TPicResizer::Work::ResamplePath(const QString& source, const QString& output) {
  const TDecodePlan plan = PlanDecode(S, sourceFormat, probe.Width, probe.Height);
  CheckPoint();
  if (!LoadIntoBitmap(plan) || src.Empty()) {
    LogLoadFailure(source);
    return false;
  }
  host.Progress(owner, currentIndex, source, int(S.FileList.size()));

  const int W = realWidth;
  const int H = realHeight;
  const TPixelSize out = FinalOutputSize(S, W, H);
  Info(QStringLiteral("Resizing \"%s\" from %dx%d to %dx%d"), {source, W, H, out.Width, out.Height});
  // The resampler writes every pixel and the pad clears the canvas: no
  // need to zero it first.
  if (out.Width <= 0 || out.Height <= 0 || !dst.SetSizeUninitialized(out.Width, out.Height)) {
    // A side of 0 (a tiny per cent, an empty field) or beyond what a bitmap
    // may hold: nothing to save. A bitmap takes a side of 0 as empty, and the
    // pad canvas would stay empty too: a border would then be written as the
    // whole picture, and a move would delete the source for it.
    Error(QStringLiteral("Unable to resize \"%s\" to %dx%d, skipped"), {source, out.Width, out.Height});
    ++errors;
    return false;
  }
  Trace(QStringLiteral("before resize"));
  CheckPoint();
  if (PadsCanvas(S.ResizeMode, out, src.Width(), src.Height())) {
    dst.Clear(WinColorToColor32(S.PadColor));
    const TPadOffset at = PadOffset(out, src.Width(), src.Height());
    src.DrawTo(dst, at.X, at.Y);
  } else {
    const int interpolation = ChooseInterpolation(S.Filtering, src.Width(), src.Height(), out.Width, out.Height);
    if (ipp::ResizeBitmapRect(dst, dst.BoundsRect(), src.BoundsRect(), interpolation, src) != 1) {
      // A refused call leaves the output's pixels undefined (another
      // file's, or none): never save them.
      Error(QStringLiteral("Unable to resize \"%s\" to %dx%d, skipped"), {source, out.Width, out.Height});
      ++errors;
      return false;
    }
  }
  Trace(QStringLiteral("after resize"));
  CheckPoint();
  ApplyEffects(dst);
  meta.Width = dst.Width();
  meta.Height = dst.Height();
  CheckPoint();
  const bool saved = SaveImage(dst, output);
  if (saved && S.Action == baMove) DeleteMovedSource(source);
  Trace(QStringLiteral("ResizeImage end"));
  return saved;
}

bool TPicResizer::Work::EffectsOnlyPath(const QString& source, const QString& output) {
  Info(QStringLiteral("Processing \"%s\"..."), {source});
  CheckPoint();
  if (!LoadIntoBitmap(TDecodePlan{}) || src.Empty()) {
    LogLoadFailure(source);
    return false;
  }
  host.Progress(owner, currentIndex, source, int(S.FileList.size()));
  CheckPoint();
  ApplyEffects(src);
  meta.Width = src.Width();
  meta.Height = src.Height();
  CheckPoint();
  const bool saved = SaveImage(src, output);
  if (saved && S.Action == baMove) DeleteMovedSource(source);
  Trace(QStringLiteral("ResizeImage end"));
  return saved;
}

void TPicResizer::Work::ApplyEffects(TBitmap32& bitmap) { effects.ApplyEffects(bitmap, S, log); }

void TPicResizer::Work::LogLoadFailure(const QString& source) {
  // The loaders' reason is English text of its own, never part of the
  // translated pattern.
  QString text = SafeWideFormat(Tr(QStringLiteral("Error loading \"%s\", skipped")), {source});
  if (!currentLoadReason.isEmpty()) text += QStringLiteral(": ") + ReasonText(currentLoadReason);
  if (log) log->LogWarning(text);
  ++errors;
}
