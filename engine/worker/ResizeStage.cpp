// The per-file work: one of three paths.
//  A. resample: load, size, resample or pad, effects, save;
//  B. effects only (per cent 100 x 100 with something to change): load,
//     effects, save;
//  C. unchanged (nothing to change on a JPEG, and no EXIF to leave out):
//     copy or move the file.
#include "engine/naming/OutputNaming.h"
#include "engine/saving/OverwriteCheck.h"
#include "engine/sizing/OutputSize.h"
#include "engine/worker/ResizerWork.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"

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
  if (!pic.Probed) ProbePicture(sourceFile, pic);

  if (!IsUnchangedSize(S)) return ResamplePath(source, output);
  if (!IsPlainCopy(S, pic.SourceFormat)) return EffectsOnlyPath(source, output);
  // A copy would keep the camera data the user asked to leave out.
  if (!S.CopyExif && JpegCarriesMetadata(sourceFile)) return EffectsOnlyPath(source, output);

  // Nothing changes the picture: the file itself is the output.
  QString target = output;
  if (S.Action != baResizeOriginal) target = FillSizeTags(output, pic.Probe.Width, pic.Probe.Height);
  CheckPoint();
  return CopyOrMove(source, target);
}

bool TPicResizer::Work::ResamplePath(const QString& source, const QString& output) {
  const TDecodePlan plan = PlanDecode(S, pic.Probe);
  CheckPoint();
  if (!LoadIntoBitmap(plan, true) || pic.Src.Empty()) {
    LogLoadFailure(source);
    return false;
  }
  host.Progress(owner, currentIndex, source, int(S.FileList.size()));

  const int W = pic.RealWidth;
  const int H = pic.RealHeight;
  const TPixelSize out = FinalOutputSize(S, W, H);
  Info(QStringLiteral("Resizing \"%s\" from %dx%d to %dx%d"), {source, W, H, out.Width, out.Height});
  // A picture the pool resampled ahead is reported here as if made now.
  if (pic.Resampled == TResampleOutcome::NotDone) ResamplePicture(S, pic);
  if (pic.Resampled == TResampleOutcome::SizeRefused) {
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
  if (pic.Resampled != TResampleOutcome::Done) {
    Error(QStringLiteral("Unable to resize \"%s\" to %dx%d, skipped"), {source, out.Width, out.Height});
    ++errors;
    return false;
  }
  Trace(QStringLiteral("after resize"));
  CheckPoint();
  ApplyEffects(pic.Dst);
  pic.Meta.Width = pic.Dst.Width();
  pic.Meta.Height = pic.Dst.Height();
  CheckPoint();
  const bool saved = SaveImage(pic.Dst, output);
  if (saved && S.Action == baMove) DeleteMovedSource(source);
  Trace(QStringLiteral("ResizeImage end"));
  return saved;
}

bool TPicResizer::Work::EffectsOnlyPath(const QString& source, const QString& output) {
  Info(QStringLiteral("Processing \"%s\"..."), {source});
  CheckPoint();
  if (!LoadIntoBitmap(TDecodePlan{}, false) || pic.Src.Empty()) {
    LogLoadFailure(source);
    return false;
  }
  host.Progress(owner, currentIndex, source, int(S.FileList.size()));
  CheckPoint();
  ApplyEffects(pic.Src);
  pic.Meta.Width = pic.Src.Width();
  pic.Meta.Height = pic.Src.Height();
  CheckPoint();
  const bool saved = SaveImage(pic.Src, output);
  if (saved && S.Action == baMove) DeleteMovedSource(source);
  Trace(QStringLiteral("ResizeImage end"));
  return saved;
}

void TPicResizer::Work::ApplyEffects(TBitmap32& bitmap) { effects.ApplyEffects(bitmap, S, log); }

void TPicResizer::Work::LogLoadFailure(const QString& source) {
  if (droppedByStop) return;
  // The loaders' reason is English text of its own, never part of the
  // translated pattern.
  QString text = SafeWideFormat(Tr(QStringLiteral("Error loading \"%s\", skipped")), {source});
  if (!currentLoadReason.isEmpty()) text += QStringLiteral(": ") + ReasonText(currentLoadReason);
  if (log) log->LogWarning(text);
  ++errors;
}
