#pragma once
// The decision for an output that may already exist: write it, write it
// under the next free numbered name, leave it unwritten, or end the batch.
// It runs on the UI thread (it may ask the user); the worker waits.
//
// - "Resize original" writing over its own source never asks. An output of
//   that action with another path (the format changed its extension) is an
//   ordinary output: an existing file there is handled by the policy, not
//   silently replaced.
// - "Create copies" never writes over its own source: an output that names
//   the source takes the next free numbered name without a question.
// - No file at the output: write it.
// - A stored policy (overwrite all, skip all, rename all) decides alone.
// - Otherwise the dialog is asked; an answer "and all following" stores its
//   policy, Cancel ends the batch. Where nobody can be asked the batch ends
//   too, with an error entry that says so.
// Every decision about an existing file is logged as an information entry.
#include "core/settings/BatchSettings.h"

#include <QString>

#include <functional>

// Overwrite dialog answers.
enum TOverwriteAnswer : int {
  oaCancel = 2,
  oaOverwrite = 101,
  oaSkip = 102,
  oaRename = 103,
  oaOverwriteAll = 111,
  oaSkipAll = 112,
  oaRenameAll = 113,
  // Not the user's answers: nobody can be asked (no display), or the batch
  // is being stopped already (its reason logged). Both end the batch as
  // Cancel does, each logging its own reason instead of the user's cancel.
  oaNobodyToAsk = 201,
  oaStopping = 202,
};

struct TOverwriteContext {
  TBatchAction Action = baCreateCopies;
  QString Source;                         // the current source file
  TOverwriteBehavior* Behavior = nullptr; // the batch's policy, read and written
  bool* Cancelled = nullptr;              // set by Cancel
  // The dialog: (existing path, file name a rename would use) -> answer.
  std::function<int(const QString&, const QString&)> Ask;
  // An information entry; the text is already translated and formatted.
  std::function<void(const QString&)> LogInfo;
  // An error entry, likewise.
  std::function<void(const QString&)> LogError;
  // Translation of a pattern (identity when empty).
  std::function<QString(const QString&)> Translate;
};

// True to write `output` (which may have been renamed), false not to.
// `replace` (when given) tells whether the decision was to write over a file
// that exists; false means a new file, which must then be created without
// replacing anything: a file that takes the name meanwhile (another program
// writing into the same folder) is decided about anew.
bool DecideOverwrite(QString& output, const TOverwriteContext& context, bool* replace = nullptr);

// True when a and b name the same file: the same device and inode when both
// exist, else the same absolute, cleaned path text.
bool SameFile(const QString& a, const QString& b);
