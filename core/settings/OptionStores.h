#pragma once
// The places options are kept and given: the saved defaults under the
// program's registry key, the sections of the profile file, and the command
// line. Each reads and writes a TBatchOptions through the option table, so
// no store spells an option's name or value itself.
//
// The profile box's entry is the window's business: the registry keeps its
// index and the command line names it, and both reach the window through
// the hooks below; the rows of kind Profile are skipped here.
#include "core/settings/BatchOptions.h"
#include "core/settings/OptionTable.h"
#include "platform/registry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class TProfileIni;

// The registry key of the program's settings.
inline const QString kSettingsKey = QStringLiteral("Software\\Qel\\Pictavo");

// ---- saved defaults --------------------------------------------------------------
// Reads the options that the saved defaults bring back `when` (WithDefaults
// or Always) from the program's key; missing and unreadable values give
// their defaults.
void ReadSavedOptions(TBatchOptions& options, TSavedAs when);
// The values that store the options under the program's key, in table
// order (without the profile box's index).
QList<std::pair<QString, plat::RegValue>> SavedOptionValues(const TBatchOptions& options);

// ---- profiles ------------------------------------------------------------------------
// Applies a profile section: the unit first, so a size ending in '%' wins
// over a stored unit of pixels; the watermark starts again from its own
// defaults; keys that are missing read their defaults. A key whose text is
// no value of its option (OptionFromProfile's `refused`) leaves the option
// as it is and is added to `refusedKeys` (when given), by its key name.
void ReadProfileOptions(TBatchOptions& options, const TProfileIni& ini, const QString& section,
                        QStringList* refusedKeys = nullptr);
// Writes every key of a profile into the section, in the table's order;
// keys of the section that the table does not know stay.
void WriteProfileOptions(const TBatchOptions& options, TProfileIni& ini, const QString& section);

// ---- command line ----------------------------------------------------------------------
// The command line as the options read it (the program's tokenizer).
class TOptionSource {
 public:
  virtual ~TOptionSource() = default;
  virtual bool HasOption(const QString& name) const = 0;
  virtual QString OptionValue(const QString& name) const = 0;
  // True when the option's value was written after '=' in the option's own
  // argument ("-h="): an empty value there was meant, where an option given
  // last has none.
  virtual bool ValueWrittenWithOption(const QString& name) const { return false; }
};

struct TCommandLineHooks {
  // "run": called first; returns the options to the fixed values of a run.
  std::function<void()> ResetForRun;
  // "profile": selects and applies the entry the value names; false refuses
  // the value.
  std::function<bool(const QString& value)> SelectProfile;
  // The translated word in the mask of the copy action ("%F (Copy)").
  QString CopyWord;
};

struct TCommandLineOutcome {
  // The first option refused, by the name the command line spells it; the
  // options after it were not applied. Empty when all were taken.
  QString Refused;
  // The refused option was WmFile: its value names no file (it has a
  // message of its own).
  bool WatermarkFileMissing = false;
};

// Applies the options present, in the command line's fixed order:
// run (reset), profile, w, h, unit, filter, format, quality, aspectratio,
// adjustportrait, exif, WmFile, WmAlpha, WmPosition, WmSpaceX, WmSpaceY,
// mask, filedate, invert, grayscale, sepia, action, dest. "minimized",
// "details" and the start of "run" are the caller's.
TCommandLineOutcome ApplyCommandLineOptions(TBatchOptions& options, const TOptionSource& args,
                                            const TCommandLineHooks& hooks);

// The options a run starts from before its own options apply: filtering,
// format, quality, keep aspect, adjust for portrait, copy EXIF, watermark
// opacity and position, mask and action at their defaults.
void ResetOptionsForRun(TBatchOptions& options);

// The action, with the mask that goes with it: "%F (" + copyWord + ")" for
// copies, "%F" otherwise.
void SetActionWithMask(TBatchOptions& options, TBatchAction action, const QString& copyWord);
