#pragma once
// File and folder primitives, shaped like the Windows calls the program was
// designed around (create/open dispositions, find-first/find-next, copy,
// move), over POSIX calls.
//
// Conventions for every function here:
// - Paths are QString; they reach the system through SystemName (names.h):
//   UTF-8, and the bytes of a name that was no valid UTF-8 as they were.
//   '/' is the only path delimiter; '\' and ':' are ordinary name characters.
// - Failures return false / kInvalidFile / nullptr and leave the reason in
//   errno (the stand-in for the Windows "last error"); LastErrorText() turns
//   it into a readable text. Successes may leave errno changed.
// - Nothing here follows a Windows share mode: Linux has no mandatory sharing,
//   so other processes may open a file we hold.
// - All functions are safe to call from any thread (errno is per thread).
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace plat {

// ---- errors ---------------------------------------------------------------

// Readable text of errno, e.g. "No such file or directory".
QString LastErrorText();
// Readable text of a given errno value.
QString ErrorText(int err);

// ---- file times -------------------------------------------------------------

// File times are nanoseconds since 1970-01-01 00:00 UTC.
using FileTimeNs = int64_t;

// ---- opening files ------------------------------------------------------------

constexpr int kInvalidFile = -1;

enum class FileAccess { Read, Write, ReadWrite };

// What to do when the file exists or not (the Windows creation dispositions).
enum class FileDisposition {
  CreateNew,         // create; fails with EEXIST when it exists
  CreateAlways,      // create, or empty the existing file
  OpenExisting,      // open; fails with ENOENT when missing
  OpenAlways,        // open, or create when missing
  TruncateExisting,  // open and empty; fails when missing; needs write access
};

// Opens or creates a regular file and returns its descriptor (close-on-exec),
// or kInvalidFile. New files get mode 0666 minus the umask. Folders, devices,
// FIFOs and sockets are refused (EISDIR / EINVAL), so a FIFO planted among
// pictures can never block a reader. Symbolic links are followed.
int OpenFile(const QString& path, FileAccess access, FileDisposition disposition);

// Closes a descriptor from OpenFile; false (errno) when the close reports an
// error, which for a written file can mean lost data. kInvalidFile is a no-op
// that returns true.
bool CloseFile(int fd);

// ---- file information and folder searches -------------------------------------

// Attribute bits, with the Windows values so they read the same in logs.
enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x01,   // we may not write it (access(W_OK) as this user)
  kAttrHidden = 0x02,     // the name starts with '.' ("." and ".." are not hidden)
  kAttrDirectory = 0x10,  // a folder (for a symbolic link: its target is a folder)
  kAttrNormal = 0x80,     // none of the others (a plain regular file)
  kAttrSymLink = 0x400,   // the entry itself is a symbolic link (the Windows reparse point)
};

struct FindData {
  QString name;           // the entry's name, without folder
  uint32_t attributes = 0;
  int64_t size = 0;       // bytes; 0 for folders
  FileTimeNs created = 0; // birth time when the file system keeps one, else the modification time
  FileTimeNs accessed = 0;
  FileTimeNs modified = 0;

  bool IsDirectory() const { return attributes & kAttrDirectory; }
  bool IsSymLink() const { return attributes & kAttrSymLink; }
  bool IsHidden() const { return attributes & kAttrHidden; }
  bool IsReadOnly() const { return attributes & kAttrReadOnly; }
};

// Information about one path, following symbolic links (kAttrSymLink is set
// when the path itself is a link). False (errno) when it does not exist,
// also for a link that leads nowhere (ENOENT).
bool QueryFile(const QString& path, FindData* out);

// Searches. The pattern is a folder, '/', and a name mask in the last part
// only ("/photos/*.jpg"; a pattern without '/' searches the current folder).
// Mask rules:
// - "*" matches any run of characters (also none), "?" exactly one character.
// - "*.*" matches every name, also one without a dot; a mask ending ".*" also
//   matches the names that lack that dotted tail ("photo.*" finds "photo").
// - Wildcard masks match without regard to case, as on Windows: cameras write
//   IMG_0001.JPG, and someone asking for *.jpg means those files too.
// - A mask without wildcards names one entry exactly (case-sensitive, as the
//   file system is); it finds that file or folder itself.
// - Hidden names (leading '.') are reported too, with kAttrHidden; "." and
//   ".." are reported first when the mask matches them, except at "/".
// - Entries are reported sorted by name (case-insensitive, then exact). An
//   entry that vanishes between listing and reporting is skipped.
// - A symbolic link is reported with kAttrSymLink plus the attributes, size
//   and times of its target (a dangling link: of the link itself). Folder
//   scans that must not follow links to folders check IsSymLink().
// - Names that are not valid UTF-8 are reported losslessly (names.h), so
//   the name found opens the file found.
// A search is used from one thread at a time.
struct FindState;
using FindHandle = FindState*;

// First match, or nullptr (errno ENOENT when nothing matches, or the error of
// reading the folder) .
FindHandle FindFirst(const QString& pattern, FindData* out);
// Next match; false (errno ENOENT) at the end.
bool FindNext(FindHandle h, FindData* out);
// Ends a search; nullptr is a no-op.
void FindClose(FindHandle h);

// Closes a search when it goes out of scope.
class FindGuard {
 public:
  explicit FindGuard(FindHandle h = nullptr) : h_(h) {}
  ~FindGuard() { FindClose(h_); }
  FindGuard(const FindGuard&) = delete;
  FindGuard& operator=(const FindGuard&) = delete;
  FindHandle get() const { return h_; }
  void reset(FindHandle h = nullptr) {
    FindClose(h_);
    h_ = h;
  }

 private:
  FindHandle h_;
};

// The path with every symbolic link and "." or ".." level resolved, as the
// system would walk it. Levels that do not exist yet are appended cleaned,
// to the resolved part that exists. False (errno) when the path is empty or
// a level cannot be looked up (no permission, a loop of links).
bool ResolvePath(const QString& path, QString* resolved);

// The file a chain of symbolic links at `path` leads to (relative targets
// taken from each link's folder), whether or not it exists; `path` itself
// when it is no link or cannot be read as one. Writing "through" a link
// replaces this file and keeps the link.
QString FinalLinkTarget(const QString& path);

// The mask rule of FindFirst on one name (wildcard masks only).
bool WildcardMatch(const QString& mask, const QString& name);

// ---- changing files and folders --------------------------------------------------

// Removes a file (also a symbolic link, never its target). Folders: EISDIR.
bool DeleteFile(const QString& path);

// Creates one folder (mode 0777 minus the umask); false with EEXIST when
// something of that name exists.
bool CreateFolder(const QString& path);

// Creates a folder and every missing parent. True when the whole chain
// exists as folders afterwards (also when it existed before); ENOTDIR when a
// level is a file. An empty path is refused (ENOENT).
bool CreateFolderChain(const QString& path);

// Copies a regular file's bytes, permission bits and access/modification
// times. The copy is written to a temporary file in the destination folder,
// flushed to disk and then renamed over the destination, so a failed copy
// leaves no half file and an existing destination intact. With failIfExists
// an existing destination fails the copy (EEXIST), also when it appears
// while we copy. A folder at the destination fails it (EISDIR), and so does
// copying a file onto itself (EINVAL). A destination that is a symbolic link
// is replaced as file_replace.h says: the file it leads to, not the link.
bool CopyFile(const QString& source, const QString& destination, bool failIfExists);

// Moves or renames a file or folder. Without replaceExisting an existing
// destination fails the move (EEXIST). Across file systems a regular file is
// copied (as CopyFile), the copy's size checked against the source, and only
// then the source deleted; when that delete fails the call fails with its
// errno and both files remain. Folders and links cannot move across file
// systems (EXDEV). With replaceExisting, a destination that is a symbolic
// link is replaced as file_replace.h says: the file it leads to.
bool MoveFile(const QString& source, const QString& destination, bool replaceExisting);

// Renames `from` (encoded path bytes, see names.h) to `to` only when nothing
// has that name: atomically (renameat2 RENAME_NOREPLACE, or a hard link
// where the file system lacks it), so two writers racing for one name never
// replace each other. EEXIST when the name is taken, EISDIR when a folder
// has it.
bool RenameWithoutReplacing(const char* from, const char* to);

// Sets the access and/or modification time; an absent value is left as it is.
// Linux cannot set a birth time, so there is no creation time to pass.
bool SetFileTimes(const QString& path, std::optional<FileTimeNs> accessed,
                  std::optional<FileTimeNs> modified);

// Test hook: makes MoveFile take its cross-file-system path (copy, check,
// delete) even when a rename would work.
void SetForceCopyOnMoveForTests(bool on);

}  // namespace plat
