/*
 * Turns the worker's counts and the elapsed time into the finished batch's texts, and picks the
 * folder to open. BuildBatchSummary chooses singular or plural wording by Processed == 1 and names
 * the skipped count only when it is nonzero. It then appends the stopped, errors and space lines
 * to StatusText in that order, each after CR LF. Every text is looked up in the given store before
 * it is formatted.
 */
#include "ui/batch/BatchSummary.h"

#include "core/common/file_names.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/fileutils/system_utils.h"
#include "support/fileutils/wide_paths.h"

#include <algorithm>

QString TimeTakenText(TDateTime duration) {
  // A negative duration is clamped to zero before formatting.
  const QString text = FormatDelphiDateTime(QStringLiteral("hh:nn:ss"), std::max(duration, 0.0));
  // A batch whose duration formats as "00:00:00" is reported as one second, so the line never
  // claims no time at all.
  return text == u"00:00:00" ? QStringLiteral("00:00:01") : text;
}

QString FolderToOpen(const QStringList& outputs, const QString& destination) {
  if (outputs.isEmpty()) return {};
  const QString firstFolder = WideExcludeTrailingPathDelimiter(WideExtractFilePath(outputs.first()));
  if (outputs.size() == 1) return firstFolder;
  // A relative destination names no single folder when there are several outputs, so it falls
  // through to the first output's folder.
  if (!destination.isEmpty() && !IsRelativeDestination(destination)) return destination;
  return firstFolder;
}

TBatchSummary BuildBatchSummary(const TBatchCounts& c, TDateTime duration, const TTextStorage& ts) {
  auto tr = [&ts](const char16_t* text) { return ts.GetText(QString::fromUtf16(text)); };
  TBatchSummary s;
  s.TimeTaken = TimeTakenText(duration);
  if (c.Skipped == 0)
    s.SummaryLine = SafeWideFormat(
        tr(c.Processed == 1 ? u"%d image processed in %s." : u"%d images processed in %s."),
        {c.Processed, s.TimeTaken});
  else
    s.SummaryLine = SafeWideFormat(tr(c.Processed == 1 ? u"%d image processed (%d skipped) in %s."
                                                       : u"%d images processed (%d skipped) in %s."),
                                   {c.Processed, c.Skipped, s.TimeTaken});
  s.StatusText = s.SummaryLine;
  s.Stopped = c.Stopped;
  if (c.Stopped) {
    s.StoppedLine = tr(u"The batch was stopped before all images were processed.");
    s.StatusText += QStringLiteral("\r\n") + s.StoppedLine;
  }
  if (c.Errors > 0) {
    s.ErrorsLine = tr(u"There were errors, check details for more information.");
    s.StatusText += QStringLiteral("\r\n") + s.ErrorsLine;
  }
  // No space line when nothing was processed or the totals are equal.
  if (c.Processed > 0 && c.InputBytes != c.OutputBytes) {
    const bool saved = c.InputBytes > c.OutputBytes;
    // The difference is always taken as a positive count; `saved` carries the sign into the text.
    const int64_t diff = saved ? c.InputBytes - c.OutputBytes : c.OutputBytes - c.InputBytes;
    // A batch of empty sources has no base to compare with; call it all new.
    double percent = c.InputBytes > 0 ? double(diff) / double(c.InputBytes) * 100.0 : 100.0;
    // A floor of 0.01 keeps a small change from reading as zero: 1,000,000 bytes in and 999,990
    // out gives 0.001%, shown as 0.01.
    percent = std::max(percent, 0.01);
    s.SpaceLine = SafeWideFormat(tr(saved ? u"Space saved: %s (-%f%%)" : u"Space gained: %s (+%f%%)"),
                                 {FormatByteSize(diff), percent});
    s.StatusText += QStringLiteral("\r\n") + s.SpaceLine;
  }
  s.FolderToOpen = FolderToOpen(c.OutputList, c.Destination);
  return s;
}
