/*
 * Decides, for one output path, whether to write it, rename it, skip it or stop the batch.
 * DecideOverwrite first handles an output that names its own source, then checks whether a file
 * exists, then applies the stored policy, and only then calls Ask. Answers that apply to all
 * following files rewrite the policy Behavior points to, so later calls see it.
 */
#include "engine/saving/OverwriteCheck.h"

#include "core/common/file_names.h"
#include "platform/names.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString Tr(const TOverwriteContext& c, const QString& text) { return c.Translate ? c.Translate(text) : text; }

void Log(const TOverwriteContext& c, const QString& pattern, const QString& path) {
  // The pattern is translated before the path is filled in, so the path text itself is never
  // translated.
  if (c.LogInfo) c.LogInfo(SafeWideFormat(Tr(c, pattern), {path}));
}

}  // namespace

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  const bool ha = ::stat(plat::SystemName(a).constData(), &sa) == 0;
  const bool hb = ::stat(plat::SystemName(b).constData(), &sb) == 0;
  // When both exist, device and inode catch hard links and differently spelled paths. When only
  // one exists they are different files. When neither exists the cleaned absolute paths are
  // compared.
  if (ha && hb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ha != hb) return false;
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool DecideOverwrite(QString& output, const TOverwriteContext& c, bool* replace) {
  bool unused = false;
  // Lets every branch set replaces without checking for a null pointer.
  bool& replaces = replace ? *replace : unused;
  replaces = false;
  // The text comparison comes first and spares the stat calls when the paths are equal.
  if (c.Action == baResizeOriginal && (output == c.Source || SameFile(output, c.Source))) {
    replaces = true;
    return true;
  }
  // A copy is never written over the picture it is a copy of (a mask of
  // "%F" into the same folder in the same format names the source itself):
  // it takes the next free name, whatever the policy, and nobody is asked.
  if (c.Action == baCreateCopies && (output == c.Source || SameFile(output, c.Source))) {
    const QString source = output;
    output = MakeUniqueName(output);
    Log(c, QStringLiteral("\"%s\" is the source image itself, changing output filename."), source);
    return true;
  }

  if (!WideFileExists(output)) return true;
  // Computed once, so the rename policies and the name the dialog suggests agree.
  const QString proposed = MakeUniqueName(output);
  // Behavior must be non-null from here on; writes through this reference persist for later files.
  TOverwriteBehavior& behavior = *c.Behavior;

  switch (behavior) {
    case obOverwriteAll:
      Log(c, QStringLiteral("\"%s\" already exists, overwriting."), output);
      replaces = true;
      return true;
    case obSkipAll:
      Log(c, QStringLiteral("\"%s\" already exists, skipping."), output);
      return false;
    case obRenameAll:
      Log(c, QStringLiteral("\"%s\" already exists, changing output filename."), output);
      output = proposed;
      return true;
    case obAsk:
      break;
  }

  // Without an Ask callback the answer is Skip, and the file is left unwritten.
  const int answer = c.Ask ? c.Ask(output, WideExtractFileName(proposed)) : oaSkip;
  switch (answer) {
    case oaOverwrite:
      Log(c, QStringLiteral("\"%s\" already exists, user selected to overwrite the file."), output);
      replaces = true;
      return true;
    case oaSkip:
      Log(c, QStringLiteral("\"%s\" already exists, user selected to skip the file."), output);
      return false;
    case oaRename:
      Log(c, QStringLiteral("\"%s\" already exists, user selected to rename the new file."), output);
      output = proposed;
      return true;
    case oaOverwriteAll:
      Log(c, QStringLiteral("\"%s\" already exists, user selected to overwrite the file and all following."),
          output);
      behavior = obOverwriteAll;
      replaces = true;
      return true;
    case oaSkipAll:
      Log(c, QStringLiteral("\"%s\" already exists, user selected to skip the file and all following."), output);
      behavior = obSkipAll;
      return false;
    case oaRenameAll:
      Log(c, QStringLiteral("\"%s\" already exists, user selected to rename the new file and all following."),
          output);
      output = proposed;
      behavior = obRenameAll;
      return true;
    case oaCancel:
      if (c.LogInfo) c.LogInfo(Tr(c, QStringLiteral("Operation cancelled by user")));
      if (c.Cancelled) *c.Cancelled = true;
      return false;
    case oaNobodyToAsk:
      if (c.LogError)
        c.LogError(SafeWideFormat(
            Tr(c, QStringLiteral("\"%s\" already exists; there is no display to ask, so the batch stops.")),
            {output}));
      if (c.Cancelled) *c.Cancelled = true;
      return false;
    case oaStopping:
      // Ends the batch like Cancel, but logs nothing.
      if (c.Cancelled) *c.Cancelled = true;
      return false;
    // Any other answer leaves the output unwritten, logs nothing and does not end the batch.
    default:
      return false;
  }
}
