#include "ImageLoader/codecs/SafeFileWrite.h"

#include "platform/file_replace.h"
#include "platform/names.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace codecs {

CodecResult WriteFileSafely(const std::string& target, const void* data, size_t size, CommitMode mode) {
  if (target.empty() || target.back() == '/')
    return CodecResult::Failure(CodecStatus::InvalidArgument, "no file name given");
  plat::FileReplaceOptions options;
  options.newFileMode = 0666;
  if (mode == CommitMode::NewFileOnly) options.existing = plat::ExistingFile::Keep;
  if (plat::ReplaceFileContents(plat::NameFromSystem(QByteArray::fromStdString(target)), data, size, options))
    return {};
  const int err = errno;
  if (err == EEXIST && mode == CommitMode::NewFileOnly)
    return CodecResult::Failure(CodecStatus::TargetExists, target + " was created by someone else meanwhile");
  // "Replace" only where there was a file to replace: a new file that could
  // not be made (a full disk, a name too long) was never there.
  struct stat st {};
  const bool existed = mode == CommitMode::Replace && ::lstat(target.c_str(), &st) == 0;
  return CodecResult::Failure(CodecStatus::WriteError,
                              (existed ? "cannot replace " : "cannot write ") + target + ": " + std::strerror(err));
}

}  // namespace codecs
