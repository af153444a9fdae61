// Building the image list at start-up, and the first-activation steps that
// prepare the options.
#include "core/common/errors.h"
#include "core/common/registry_access.h"
#include "core/common/unicode_text.h"
#include "core/settings/ProgramSettings.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"
#include "ui/main/MainWindow.h"

#include <QComboBox>
#include <QTabWidget>

// Order matters: profiles are listed before LoadSavedDefaults selects a stored profile index
// bounded by cbProfile's count, and stock control values are shown before the saved ones overwrite
// them.
void TfrmMain::PrepareStart() {
  // The image list follows the desktop's choice about showing hidden and super-hidden files.
  images_.ShowHidden = ExplorerShowsHidden();
  images_.ShowSuperHidden = ExplorerShowsSuperHidden();
  pcOptions->setCurrentIndex(0);
  profileFile_ = UserProfileFile();
  SyncUserProfiles();
  ListProfiles();
  ApplyControlDefaults();
  RestoreOptionPages();
  LoadSavedDefaults();
}

void TfrmMain::ApplyControlDefaults() {
  // A default-constructed TBatchOptions supplies stock values, and only these five options are
  // shown from it.
  const TBatchOptions defaults;
  ShowOptions(defaults, {opResUnit, opFiltering, opFormat, opAction, opResizeMode});
}

void TfrmMain::RestoreOptionPages() {
  // Restores whether the option pages were unfolded, as lbMoreClick stored it.
  optionsExpanded_ = ReadProgramFlag(psMoreOptions);
  if (optionsExpanded_) ExpandOptions();
  else CollapseOptions();
}

void TfrmMain::ShowNotFound(const QString& text) {
  TellDropped(SafeWideFormat(T(QStringLiteral("File or folder \"%s\" not found.")), {text}));
}

// Every dropped file or list problem is both shown and logged.
void TfrmMain::TellDropped(const QString& text) {
  Message(text, TMsgIcon::Warning, mbOK, true);
  // A run nobody watches (cron, a batch file) must find it in the log too.
  if (log_) log_->LogWarning(text);
}

// A count of 0 reports one line by its number; a nonzero count reports a summary of that many
// lines. TooLarge and Unreadable use neither, and MissingNames always reads as a summary.
void TfrmMain::ShowListProblem(const QString& list, TImageList::TListProblem problem, int line, qint64 count) {
  using P = TImageList::TListProblem;
  // How many problem lines have already been named one by one before a summary.
  const int told = int(kListLinesTold);
  const QString all = QString::number(count);
  QString text;
  switch (problem) {
    case P::TooLarge:
      // The shift turns the byte limit into whole megabytes, rounding down: a limit of 16777216
      // bytes prints 16.
      text = SafeWideFormat(T(QStringLiteral("The list file \"%s\" is larger than %d MB, more than any list of "
                                             "pictures holds: nothing is taken from it.")),
                            {list, int(kMaxListFileBytes >> 20)});
      break;
    case P::Unreadable:
      text = SafeWideFormat(T(QStringLiteral("The list file \"%s\" could not be read.")), {list});
      break;
    case P::DamagedLine:
      text = count ? SafeWideFormat(T(QStringLiteral("The list file \"%s\" holds %s lines with a NUL character, "
                                                     "all skipped; the first %d are named above.")),
                                    {list, all, told})
                   : SafeWideFormat(T(QStringLiteral("Line %d of the list file \"%s\" holds a NUL character: it is "
                                                     "damaged and skipped.")),
                                    {line, list});
      break;
    case P::BadAddress:
      text = count ? SafeWideFormat(T(QStringLiteral("The list file \"%s\" holds %s lines that are no valid address "
                                                     "of a file on this computer, all skipped; the first %d are "
                                                     "named above.")),
                                    {list, all, told})
                   : SafeWideFormat(T(QStringLiteral("Line %d of the list file \"%s\" is no valid address of a file "
                                                     "on this computer: it is skipped.")),
                                    {line, list});
      break;
    case P::LongLine:
      text = count ? SafeWideFormat(T(QStringLiteral("The list file \"%s\" holds %s lines longer than %d "
                                                     "characters, all skipped; the first %d are named above.")),
                                    {list, all, int(kMaxTextLineUnits), told})
                   : SafeWideFormat(T(QStringLiteral("Line %d of the list file \"%s\" is longer than %d characters, "
                                                     "more than any path: it is skipped.")),
                                    {line, list, int(kMaxTextLineUnits)});
      break;
    case P::MissingNames:
      text = SafeWideFormat(T(QStringLiteral("The list file \"%s\" names %s files or folders that were not "
                                             "found; the first %d are named above.")),
                            {list, all, told});
      break;
    case P::RootFolder:
      text = count ? SafeWideFormat(T(QStringLiteral("The list file \"%s\" holds %s lines naming the root folder "
                                                     "\"/\", none scanned; the first %d are named above.")),
                                    {list, all, told})
                   : SafeWideFormat(T(QStringLiteral("Line %d of the list file \"%s\" names the root folder \"/\": "
                                                     "it is not scanned.")),
                                    {line, list});
      break;
  }
  TellDropped(text);
}

QStringList TfrmMain::OpenDialogFilterList() const { return OpenDialogFilters(*ts_); }

bool TfrmMain::ShowOpenDialog() {
  TOpenFilesRequest r;
  r.owner = this;
  const QString last = ReadProgramText(psLastPath);
  if (WideDirectoryExists(last)) r.folder = last;
  r.filters = OpenDialogFilterList();
  // The last filter is preselected.
  r.selectedFilter = int(r.filters.size()) - 1;
  const QStringList files = ui_->OpenFiles(r);
  // An empty selection returns false and leaves the list untouched.
  if (files.isEmpty()) return false;
  try {
    // Stores the first file's folder without a trailing delimiter; a failed write is only logged
    // and the files are still taken.
    WriteProgramSetting(psLastPath, WideExcludeTrailingPathDelimiter(WideExtractFilePath(files.first())));
  } catch (const ERegistryException& e) {
    if (log_) log_->LogWarning(e.Message());
  }
  // Files are stored as absolute paths.
  for (const QString& f : files) images_.FileList.append(AbsolutePath(f));
  return true;
}

bool TfrmMain::CollectStartImages() {
  const QString sub = cmdLine_.OptionValue(QStringLiteral("subfolders"));
  // Only "1" or "true" switch recursion on; any other value, "0" included, falls back to the
  // stored flag, which can still enable it.
  const bool recursive = sub == u"1" || sub == u"true" ||
                         ReadProgramFlag(psIncludeSubfolders);
  // Earlier contents are discarded, so a second call starts from nothing.
  images_.Clear();
  rootFolder_.clear();

  QString root;
  // Only what names pictures: an option's own text or its value is never
  // looked up as a file, however it reads as a path.
  const QStringList& args = cmdLine_.PathArguments();
  // A list file takes precedence: with "fl" present the path arguments are not looked at.
  if (cmdLine_.HasOption(QStringLiteral("fl"))) {
    const QString list = cmdLine_.OptionValue(QStringLiteral("fl"));
    if (!images_.LoadFileList(list)) {
      // A folder is there, but no list.
      const bool folder = !list.isEmpty() && WideDirectoryExists(AbsolutePath(list));
      const QString text =
          SafeWideFormat(T(folder ? QStringLiteral("\"%s\" is a folder, not a list file.")
                                  : QStringLiteral("Filelist not found \"%s\"")),
                         {list});
      Message(text, TMsgIcon::Information, mbOK, true);
      // Logged as an error, since the run ends here with false.
      if (log_) log_->LogError(text);
      return false;
    }
  } else if (!args.isEmpty()) {
    const QString first = AbsolutePath(WideExcludeTrailingPathDelimiter(args.first()));
    // A first argument naming an existing folder becomes the root to scan.
    if (!args.first().isEmpty() && WideDirectoryExists(first)) {
      root = first;
    } else {
      bool accepted = false;
      for (const QString& a : args)
        if (images_.AddPathArgument(a, recursive)) {
          accepted = true;
          break;
        }
      // Returns false when no path argument is accepted.
      if (!accepted) return false;
    }
  } else if (!cmdLine_.Arguments().isEmpty()) {
    // Options alone name no picture.
    return false;
  }

  // The open dialog is offered only when nothing was collected, no root was found and the command
  // line holds no arguments at all.
  if (images_.FileList.isEmpty() && root.isEmpty() && cmdLine_.Arguments().isEmpty() && !ShowOpenDialog())
    return false;

  // A single collected entry that is a folder is scanned as the root instead of being kept as a
  // file.
  if (images_.FileList.size() == 1 && WideDirectoryExists(images_.FileList.first())) {
    root = WideExcludeTrailingPathDelimiter(images_.FileList.first());
    images_.FileList.clear();
  }
  if (!root.isEmpty()) {
    rootFolder_ = root;
    // Scanned with "*.*", descending into subfolders only when recursive.
    images_.ScanFolder(root, QStringLiteral("*.*"), recursive);
  }
  return true;
}

void TfrmMain::FinishImageList() {
  // The deepest folder holding every image, not the first image's folder:
  // a recreated folder structure must have room for all of them.
  if (rootFolder_.isEmpty()) rootFolder_ = DeepestCommonFolder(images_.FileList);
  UpdateCaption();
}
