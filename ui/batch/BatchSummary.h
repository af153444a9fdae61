#pragma once
// The summary of a finished batch: the lines the progress window shows and
// logs, and the folder its "Open destination folder" command shows.
#include "support/DateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TTextStorage;

// What the worker counted.
struct TBatchCounts {
  int Processed = 0;
  int Skipped = 0;
  int Errors = 0;
  int64_t InputBytes = 0;
  int64_t OutputBytes = 0;
  QStringList OutputList;  // every output, in order
  QString Destination;     // the batch's destination; empty: beside the sources
  // The batch ended before its list did: Cancel in the overwrite question,
  // or Yes to the cancel question.
  bool Stopped = false;
};

struct TBatchSummary {
  QString TimeTaken;    // "hh:nn:ss", at least "00:00:01"
  QString SummaryLine;  // "%d images processed in %s." and its siblings; logged
  QString ErrorsLine;   // empty without errors; shown, not logged
  QString SpaceLine;    // "Space saved: ..." / "Space gained: ..."; empty when none; logged
  QString StoppedLine;  // empty unless stopped; shown, not logged (the cancel was)
  bool Stopped = false;
  // The summary line, then the stopped, errors and space lines, joined by
  // CR LF.
  QString StatusText;
  QString FolderToOpen; // empty: nothing to open
};

// "hh:nn:ss" of a duration in days; a batch never takes "00:00:00".
QString TimeTakenText(TDateTime duration);

// The summary of `counts` for a batch that took `duration` (days), its texts
// translated through `ts` (the main window's store).
TBatchSummary BuildBatchSummary(const TBatchCounts& counts, TDateTime duration, const TTextStorage& ts);

// The folder to show for the outputs: the folder of the one output; with
// more, the destination, or (outputs beside their sources, or a destination
// relative to each source) the folder of the first output; empty without
// outputs.
QString FolderToOpen(const QStringList& outputs, const QString& destination);
