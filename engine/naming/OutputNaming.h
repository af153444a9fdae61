#pragma once
// Output names and folders of a batch.
//
// The name comes from the mask (the mask typed in the main window with
// ".%ext" appended). Its tags are replaced in this order, every occurrence
// regardless of case, each on the result of the one before (so text that
// an earlier tag inserts can hold a later tag):
//   %f      the source's file name without folder and extension
//   counter the counter tag found when the batch started (below)
//   %d %m   the day and the month, two digits
//   %yyyy   the year, four digits;  %yy  the year, two digits
//   %ext    the source's extension without its dot, in its own case
//   %p      the profile name; with none, the tag is dropped together with
//           brackets around it and the separators that set it apart
// "%w" and "%h" stay: they are filled once the size of the written picture
// is known (FillSizeTags).
//
// The counter tag is the first match of "%([Nn]+)(?:=(\d+))?" in the mask:
// as many digits at least as there are N letters, starting at the number
// after "=" (1 without one, or when it is too large to be a number). The
// value grows by one per file; it is 64 bits wide, so counting on from the
// largest start value never wraps.
#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>

struct TCounterTag {
  bool Present = false;
  QString Text;    // the whole match, e.g. "%NNN=5"
  int Digits = 1;  // minimum number of digits
  int Start = 1;   // the first value
};

TCounterTag ParseCounterTag(const QString& mask);

// The counter value as the tag writes it: zero-padded to the tag's digits.
QString FormatCounter(const TCounterTag& tag, int64_t value);

// The output file name (no folder) for one source. `today` gives the date;
// it is asked anew for each date tag.
QString BuildOutputName(const QString& mask, const QString& sourcePath, const TCounterTag& counter,
                        int64_t counterValue, const QString& profileName,
                        const std::function<QDate()>& today = &QDate::currentDate);

// The folder an output goes to, by the first rule that applies:
//  1. sameFolder: the source's own folder;
//  2. a relative destination ("./sub", IsRelativeDestination): that folder
//     below the source's folder;
//  3. recreateFolderStruct: the destination followed by the source's folder
//     with the first occurrence of rootFolder (exact case) taken out, so
//     /photos/2010/may with root /photos and destination /out gives
//     /out/2010/may/;
//  4. the destination as it is.
QString BuildOutputFolder(const QString& sourcePath, bool sameFolder, const QString& destination,
                          bool recreateFolderStruct, const QString& rootFolder);

// folder + '/' (when missing) + name.
QString JoinOutputPath(const QString& folder, const QString& name);

// Whether a name built from the mask names one file of its folder: no '/',
// and its part before the extension is neither empty nor only dots (a
// source named ".jpg" under the mask "%F" would give a hidden ".jpg").
bool OutputNameIsPlain(const QString& name);

// The folder that the outputs of one source must stay within: the
// destination when the folder structure is recreated below it, otherwise
// the output folder itself (the same arguments as BuildOutputFolder).
QString OutputRootFolder(const QString& sourcePath, bool sameFolder, const QString& destination,
                         bool recreateFolderStruct, const QString& rootFolder);

// Whether `path` lies within `root` (or is root) once both are resolved:
// symbolic links followed and "." and ".." levels applied, so a link inside
// the destination cannot lead an output out of it. False when either cannot
// be resolved.
bool PathInsideFolder(const QString& path, const QString& root);

// Replaces every "%w" and "%h" (any case) in the file-name part of path by
// width and height; the folders are left alone, so a folder named "%w" keeps
// its name.
QString FillSizeTags(const QString& path, int width, int height);
