// Saving an output, the overwrite check, copy and move.
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "engine/loading/SourceProbe.h"
#include "engine/naming/OutputNaming.h"
#include "engine/saving/FileDates.h"
#include "engine/saving/OverwriteCheck.h"
#include "engine/worker/ResizerWork.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <cerrno>

namespace {

const char16_t* const kFormatExt[] = {u"", u".bmp", u".jpg", u".gif", u".png", u".tif"};

// The output named with the extension of its format. An extension that
// differs only in letter case (a camera's ".JPG") already names the format
// and stays: the output then names the same file it would on a system that
// ignores case, so resize original replaces the picture itself.
QString WithFormatExtension(const QString& path, const QString& extension) {
  if (WideExtractFileExt(path).compare(extension, Qt::CaseInsensitive) == 0) return path;
  return WideChangeFileExt(path, extension);
}

// The name's extension is one of the written format's.
bool NamesFormat(const QString& path, TOutputFormat format) {
  const TFormatRow* row = FormatRowOfFile(path);
  if (!row) return false;
  switch (row->Format) {
    case TPictureFormat::Bmp: return format == ofBmp;
    case TPictureFormat::Jpeg: return format == ofJpeg;
    case TPictureFormat::Gif: return format == ofGif;
    case TPictureFormat::Png: return format == ofPng;
    case TPictureFormat::Tiff: return format == ofTiff;
    default: return false;
  }
}

}  // namespace

bool TPicResizer::Work::CheckOverwrite(QString& output) { return host.CheckOverwrite(owner, output); }

bool TPicResizer::Work::SaveImage(TBitmap32& bitmap, QString output) {
  Trace(SafeWideFormat(QStringLiteral("SaveImage(Bitmap, \"%s\")"), {output}));
  // The size tags come from the mask; a source written over in place keeps
  // its own name whatever it holds.
  if (S.Action != baResizeOriginal) output = FillSizeTags(output, bitmap.Width(), bitmap.Height());
  if (pic.ForceJpeg) output = WithFormatExtension(output, QStringLiteral(".jpg"));
  WideForceDirectories(WideExtractFilePath(output));

  const TOutputFormat format = OutputFormatFor(S, pic.SourceFormat, pic.ForceJpeg);
  // The name says what the file holds: "as original" keeps the source's
  // extension only when it names the format written (".jpeg", ".TIF"), not
  // a JPEG named ".nef" or a bitmap named ".ico".
  if (S.OutputFormat != ofAsOriginal || !NamesFormat(output, format))
    output = WithFormatExtension(output, QString::fromUtf16(kFormatExt[format]));
  if (!CheckOverwrite(output)) return false;
  if (SameFile(output, currentSource) && SourceHoldsSeveralPictures(sourceFile, pic.SourceFormat)) {
    // Only the first page or frame was loaded: writing it over the source
    // would lose all the others.
    Warning(QStringLiteral("\"%s\" holds several pages or frames and only the first can be written: the file is "
                           "left unchanged"),
            {currentSource});
    ++errors;
    return false;
  }
  if (pic.Damaged && SameFile(output, currentSource)) {
    Warning(QStringLiteral("\"%s\" is damaged and only part of it could be read: the file is left unchanged"),
            {currentSource});
    ++errors;
    return false;
  }
  // A new file never replaces one that another program created under its
  // name after the check: the name's new owner keeps it, and the policy
  // decides again about the file that is there now.
  for (int round = 1;; ++round) {
    const TWriteResult written = WriteOutput(bitmap, format, output, !replaceDecided);
    if (written == TWriteResult::Written) break;
    if (written == TWriteResult::Failed) return false;
    if (!NameTakenMeanwhile(output, round)) return false;
  }

  Info(QStringLiteral("Saved as \"%s\""), {output});
  outputList.append(output);
  if (S.KeepFileDate && !SetFileDate(output, sourceFileDate))
    Warning(QStringLiteral("Unable to set file date for \"%s\""), {output});
  lastOutputFile = output;
  Trace(QStringLiteral("SaveImage exit"));
  return true;
}

bool TPicResizer::Work::NameTakenMeanwhile(QString& output, int round) {
  Info(QStringLiteral("\"%s\" was created by another program while the output was written"), {output});
  if (round < kMaxNameRounds) return CheckOverwrite(output);
  Error(QStringLiteral("Error saving \"%s\": the name is taken again each time"), {output});
  ++errors;
  return false;
}

TPicResizer::Work::TWriteResult TPicResizer::Work::WriteOutput(TBitmap32& bitmap, TOutputFormat format,
                                                               const QString& output, bool newFileOnly) {
  static const char16_t* const kTraceName[] = {u"Jpg", u"Bmp", u"Jpg", u"Gif", u"Png", u"Tiff"};
  Trace(SafeWideFormat(QStringLiteral("SaveAs%s(Bitmap, \"%s\")"),
                       {QString::fromUtf16(kTraceName[format <= ofTiff ? format : ofJpeg]), output}));
  // Encoded once, whatever the number of names tried; by the pool ahead of
  // the worker when it could.
  if (!pic.Encoded || pic.EncodedFormat != format) EncodePicture(S, format, bitmap, pic);
  TQELGDIPLoader writer;
  writer.SetNewFilesOnly(newFileOnly);
  TLoadStatus status = pic.EncodeStatus;
  QString error = pic.EncodeError;
  if (status == lsLoaded) {
    status = writer.WriteEncoded(pic.Bytes, output);
    error = writer.LastError();
  }
  if (status == lsLoaded) {
    // A source tag that cannot be written is left out alone; the user learns
    // which.
    for (const QString& note : pic.EncodeNotes)
      Warning(QStringLiteral("EXIF information left out of \"%s\": %s"), {output, note});
    for (const QString& repair : pic.EncodeRepairs)
      Info(QStringLiteral("EXIF information mended in \"%s\": %s"), {output, repair});
    return TWriteResult::Written;
  }
  if (writer.TargetExisted()) return TWriteResult::NameTaken;
  QString text = SafeWideFormat(Tr(QStringLiteral("Error saving \"%s\"")), {output});
  if (!error.isEmpty()) text += QStringLiteral(": ") + ReasonText(error);
  if (log) log->LogError(text);
  // A picture that could not be written is a failure of the batch, like a
  // failed copy: the summary and the exit code must not report success.
  ++errors;
  return TWriteResult::Failed;
}

void TPicResizer::Work::DeleteMovedSource(const QString& source) {
  // The output may be the source itself (same folder, mask "%F"): then the
  // save has already replaced it, and deleting it would lose the picture.
  if (SameFile(source, lastOutputFile)) return;
  if (pic.Damaged) {
    Warning(QStringLiteral("\"%s\" is damaged and only part of it could be read: the source is kept"), {source});
    return;
  }
  if (SourceHoldsSeveralPictures(sourceFile, pic.SourceFormat)) {
    Warning(QStringLiteral("\"%s\" holds several pages or frames and only the first was written: the source is kept"),
            {source});
    return;
  }
  // A move that leaves its source behind did not do what was asked: an
  // error, so the summary and the exit code do not report success.
  if (!WideDeleteFile(source)) {
    Error(QStringLiteral("Unable to delete \"%s\": %s"), {source, plat::LastErrorText()});
    ++errors;
  }
}

bool TPicResizer::Work::CopyOrMove(const QString& source, QString output) {
  if (output == source || SameFile(output, source)) {
    Info(QStringLiteral("Nothing to do, file \"%s\" skipped"), {source});
    return false;
  }
  if (!CheckOverwrite(output)) {
    Trace(QStringLiteral("ResizeImage end"));
    return false;
  }
  bool ok;
  // A link moved as a link would lead nowhere from its new folder: the
  // picture it leads to is copied and the link removed, as the other paths
  // do; the picture itself stays where it is.
  plat::FindData info;
  const bool link = S.Action == baMove && plat::QueryFile(source, &info) && info.IsSymLink();
  for (int round = 1;; ++round) {
    // A new file never replaces one that appeared under its name meanwhile.
    const bool replace = replaceDecided;
    if (S.Action == baMove && link)
      ok = WideCopyFile(source, output, !replace) && WideDeleteFile(source);
    else if (S.Action == baMove)
      ok = plat::MoveFile(source, output, replace);
    else
      ok = WideCopyFile(source, output, !replace);
    if (ok || replace || errno != EEXIST) break;
    if (!NameTakenMeanwhile(output, round)) {
      Trace(QStringLiteral("ResizeImage end"));
      return false;
    }
  }
  if (S.Action == baMove) {
    if (ok)
      Info(QStringLiteral("Moved \"%s\" to \"%s\""), {source, output});
    else
      Info(QStringLiteral("Error moving \"%s\" to \"%s\": %s"), {source, output, plat::LastErrorText()});
  } else {
    if (ok)
      Info(QStringLiteral("Copied \"%s\" to \"%s\""), {source, output});
    else
      Info(QStringLiteral("Error copying \"%s\" to \"%s\": %s"), {source, output, plat::LastErrorText()});
  }
  if (ok)
    lastOutputFile = output;
  else
    ++errors;
  Trace(QStringLiteral("ResizeImage end"));
  return ok;
}
