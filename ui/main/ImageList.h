#pragma once
// The image list of a batch: full paths of the pictures to process, in the
// order they were found, gathered from a list file, from path arguments or
// folder scans. QtCore only; the main window supplies the warning box.
//
// Paths: '/' is the only delimiter. A relative path (argument or list line)
// is made absolute against the current folder before anything else, so it is
// never looked for anywhere else. Folder scans do not follow symbolic links
// to folders, so a link that points back up the tree cannot make a scan loop
// or list a picture twice.
#include "core/common/file_names.h"
#include "platform/files.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TTextStorage;

// The largest list file read: far more paths than any selection holds.
inline constexpr std::int64_t kMaxListFileBytes = std::int64_t{32} << 20;
// How many lines of one kind a list file's reader tells one by one (names
// that are not there, and each kind of line it refuses); the rest of that
// kind are counted in one line.
inline constexpr qint64 kListLinesTold = 10;

// What a list file's line names.
enum class TListLine {
  Path,        // a path
  HoldsNul,    // a NUL in it, encoded or not: no path
  BadAddress,  // a "file://" line that is no address of a file of this
               // computer: a broken percent escape, another host
};
// The path a list file's line names: the line itself, or the decoded path
// of a file URI, "file:///path" or "file://localhost/path" (percent-encoded
// bytes, names being bytes).
TListLine ListLinePath(const QString& line, QString* path);

// True when the file name's extension (from the last '.', when no '/'
// follows it) is, after lower-casing, one of the extensions a folder scan
// takes: those of every format a loader of the batch decodes
// (ImageLoader/formats/PictureFormats.h: ScanExtensions).
bool IsSupportedImage(const QString& fileName);

// Whether `path` is a list file that the file-manager integration wrote for
// one pick: "Images-" + six letters or digits + ".fl", directly in the
// per-user data folder, a regular file of this user. Such a file is read once
// and then removed; no other list file is ever removed.
bool IsShellListFile(const QString& path);

// The open dialog's filters in Qt's form ("JPEG (*.jpg *.jpeg *.jpe *.jfif)"),
// one entry per dialog entry of the format table, then "All supported image
// files" with every mask. "Camera raw image files" and the last entry are
// translated through `ts`.
QStringList OpenDialogFilters(const TTextStorage& ts);

class TImageList {
 public:
  // Called for a path argument or list line that names nothing and does not
  // look like an option; receives the text as written.
  using NotFoundHandler = std::function<void(const QString& text)>;

  QStringList FileList;
  // Folders (with trailing '/') that a scan added pictures from, each once.
  QStringList FolderList;
  // After each picture a scan adds: it was the first one found in its folder.
  bool LastFileFirstInFolder = false;
  // Hidden entries (names starting with '.') are listed only when both are
  // set; there are no "system" files on Linux.
  bool ShowHidden = false;
  bool ShowSuperHidden = false;

  void SetNotFoundHandler(NotFoundHandler h) { notFound_ = std::move(h); }
  // Called for a folder met by a scan that exists but cannot be listed (no
  // permission, an I/O error, a path over the system's limit), and for a
  // picture whose path is over that limit: they are missing from the list,
  // and the user should learn why. Receives the path and the system's
  // reason.
  using UnreadableFolderHandler = std::function<void(const QString& folder, const QString& reason)>;
  void SetUnreadableFolderHandler(UnreadableFolderHandler h) { unreadable_ = std::move(h); }
  // What a list file holds that is not taken, and why.
  enum class TListProblem {
    TooLarge,    // over kMaxListFileBytes: nothing of it is read
    Unreadable,  // it exists but could not be read
    DamagedLine, // a line holding a NUL (also a percent-encoded one): no path
    BadAddress,  // a file URI that is no address of a file here
    RootFolder,  // a line naming the file system's root
    LongLine,    // a line over kMaxTextLineUnits: refused whole, never cut
    MissingNames,// names that are not there beyond the first kListLinesTold
  };
  // Receives the list file, the problem, the line's number (from 1; 0 for
  // the whole file) and a count. A refused line of a kind met fewer than
  // kListLinesTold times before has a call of its own (count 0); once the
  // file is read, a kind met more often has one more call with line 0 and
  // how many lines of that kind there were in all. MissingNames comes
  // that way alone, the first names having gone to the not-found handler.
  using ListProblemHandler =
      std::function<void(const QString& list, TListProblem problem, int line, qint64 count)>;
  void SetListProblemHandler(ListProblemHandler h) { listProblem_ = std::move(h); }
  // The folder relative paths are taken against; empty (default) means the
  // process's current folder at the time of the call.
  void SetBaseFolder(const QString& folder) { base_ = folder; }

  // Adds the pictures among the entries of `folder` that match `pattern`
  // ("*.*" when empty), in name order; with `recursive`, sub-folders are
  // scanned at once where they are met (except those whose name starts with
  // '.', and symbolic links). Folder entries are never listed as pictures.
  void ScanFolder(const QString& folder, const QString& pattern, bool recursive);

  // Adds what one path names: a file, or a wildcard pattern (its folder only,
  // never sub-folders), or a folder (with sub-folders per `recursive`). A
  // file that exists is that file, also when its name holds '*' or '?'. True
  // when the path named an existing file, a pattern in an existing folder or
  // a folder, also when nothing was added. Otherwise false, and the
  // not-found handler is told unless the text looks like an option ("-...")
  // or is empty.
  bool AddPathArgument(const QString& text, bool recursive);

  // Adds what a list file names, line by line as it is read (see
  // unicode_text.h for the encodings and line breaks); empty lines and lines
  // starting with ';' are passed over; folders are scanned with their
  // sub-folders. A line "file:///..." is a file URI, for a path that holds
  // a line break or bytes that are no UTF-8 (ListLinePath). False when no
  // file `path` exists; a file that exists but cannot be read, or is over
  // kMaxListFileBytes, adds nothing. The first kListLinesTold names that
  // are not there go to the not-found handler, the others are counted and
  // told once as MissingNames. A line too long to be held is refused whole.
  //
  // A list whose text went wrong must not widen what is processed: a line
  // holding a NUL is no path (cut at the NUL it could name a folder far
  // above the one meant), and a line naming the file system's root would
  // take every picture of the machine; both are passed over. The list
  // problem handler is told of each of these. A list of the file-manager
  // integration (IsShellListFile) is removed once read.
  bool LoadFileList(const QString& path);

  // How many names asked for were left out since the last Clear: paths and
  // list lines that name nothing (options aside), refused list lines,
  // folders that could not be read and pictures over the path limit; a
  // list file that could not be read counts once.
  qint64 Dropped() const { return dropped_; }

  void Clear();

 private:
  void AddPicture(const QString& folderWithSlash, const QString& name);
  // Adds a non-folder entry of a scan or a named file, when it passes the
  // hidden and extension tests.
  void AddEntry(const QString& folderWithSlash, const plat::FindData& entry);

  QSet<QString> folderSet_;
  NotFoundHandler notFound_;
  UnreadableFolderHandler unreadable_;
  ListProblemHandler listProblem_;
  QString base_;
  qint64 dropped_ = 0;
};
