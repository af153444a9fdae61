#pragma once
// Writing a whole file so that it is either the old one or the new one,
// never a mix: the bytes go to a hidden temporary file beside the target
// (temp_files.h), are flushed to disk, and only then renamed over it.
//
// A short write (a full disk, a size limit) counts as a failure: the old
// file stays as it was and no partial file is left.
//
// Symbolic links, the one rule for every writer of ours (pictures, texts,
// the registry store, copies): a name that is a link (a dotfiles checkout, a
// picture linked into an album) stays a link, and the file it leads to is
// what gets replaced, in that file's folder. A write that must not replace
// anything fails on a link as on any other file at the name.
#include <QByteArray>
#include <QString>

#include <cstddef>

#include <sys/types.h>

namespace plat {

// Writes every byte to `fd`; false (errno) on any error or a write that
// stops short. A file size limit gives EFBIG, never the end of the process
// (file_size_signal.h).
bool WriteAllTo(int fd, const void* data, std::size_t size);
inline bool WriteAllTo(int fd, const QByteArray& data) {
  return WriteAllTo(fd, data.constData(), std::size_t(data.size()));
}

// Flushes a folder, so that a rename inside it is on disk.
void SyncFolder(const QByteArray& folder);

// What a whole-file write does with a file already at the name.
enum class ExistingFile : unsigned char {
  Replace,  // replaces it (through its links)
  Keep,     // fails with EEXIST, also when the name is taken while the bytes are written
};

struct FileReplaceOptions {
  mode_t newFileMode = 0644;  // a new file's permission bits, less the umask
  bool forceMode = false;     // newFileMode exactly, umask ignored, for a replaced file too
  ExistingFile existing = ExistingFile::Replace;
};

// Replaces `path` (or the file its links lead to) with `size` bytes at
// `data`. A replaced file keeps its permission bits unless forceMode is set.
// False with errno when any step fails.
bool ReplaceFileContents(const QString& path, const void* data, std::size_t size, const FileReplaceOptions& options);

inline bool ReplaceFileContents(const QString& path, const QByteArray& data, mode_t newFileMode = 0644,
                                bool forceMode = false) {
  return ReplaceFileContents(path, data.constData(), std::size_t(data.size()), {newFileMode, forceMode});
}

}  // namespace plat
