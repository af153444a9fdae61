/*
 * Thin wrappers over the platform file layer. They check the name and the mode word, set errno to
 * EINVAL when refusing, and otherwise pass the call on to the matching plat function.
 */
#include "support/fileutils/wide_files.h"

#include <cerrno>

int WideFileOpen(const QString& name, uint16_t mode) {
  // For example, mode 0x0022 gives access 2 (read/write) and sharing 0x20, which passes; 0x0050 is
  // refused because its sharing is above 0x40.
  const unsigned access = mode & 0x3;
  const unsigned sharing = mode & 0xF0;
  if (name.isEmpty() || access == 3 || sharing > fmShareDenyNone) {
    errno = EINVAL;
    return plat::kInvalidFile;
  }
  const plat::FileAccess a = access == 0 ? plat::FileAccess::Read
                             : access == 1 ? plat::FileAccess::Write
                                           : plat::FileAccess::ReadWrite;
  // The sharing bits are dropped here, and OpenExisting means this never creates a file.
  return plat::OpenFile(name, a, plat::FileDisposition::OpenExisting);
}

int WideCreateFile(const QString& name, plat::FileAccess access, plat::FileDisposition disposition) {
  if (name.isEmpty()) {
    errno = EINVAL;
    return plat::kInvalidFile;
  }
  return plat::OpenFile(name, access, disposition);
}

bool WideDeleteFile(const QString& name) { return plat::DeleteFile(name); }

plat::FindHandle WideFindFirst(const QString& pattern, plat::FindData& data) { return plat::FindFirst(pattern, &data); }

bool WideFindNext(plat::FindHandle handle, plat::FindData& data) { return plat::FindNext(handle, &data); }

void WideFindClose(plat::FindHandle handle) { plat::FindClose(handle); }

bool WideFileExists(const QString& name) {
  plat::FindData d;
  // An empty name gives false without a query; otherwise the result depends on the query
  // succeeding and on whether it reports a directory.
  return !name.isEmpty() && plat::QueryFile(name, &d) && !d.IsDirectory();
}

bool WideDirectoryExists(const QString& name) {
  plat::FindData d;
  return !name.isEmpty() && plat::QueryFile(name, &d) && d.IsDirectory();
}

bool WideCopyFile(const QString& source, const QString& destination, bool failIfExists) {
  return plat::CopyFile(source, destination, failIfExists);
}

bool WideCreateDirectory(const QString& name) { return plat::CreateFolder(name); }

bool WideForceDirectories(const QString& path) {
  // An empty path gives true without a system call.
  if (path.isEmpty()) return true;
  return plat::CreateFolderChain(path);
}
