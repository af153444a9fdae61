#pragma once
// Writing a whole file so that it is either the old one or the new one,
// never a mix: the bytes go to a hidden temporary file beside the target
// (temp_files.h), are flushed to disk, and only then renamed over it.
//
// A short write (a full disk, a size limit) counts as a failure: the old
// file stays as it was and no partial file is left. A target that is a
// symbolic link (a dotfiles checkout) stays one: the file it leads to is
// what gets replaced.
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

// Replaces `path` (or the file its links lead to) with `data`. A new file
// gets `newFileMode`; an existing one keeps its permission bits unless
// `forceMode` is set. False with errno when any step fails.
bool ReplaceFileContents(const QString& path, const QByteArray& data, mode_t newFileMode = 0644,
                         bool forceMode = false);

}  // namespace plat
