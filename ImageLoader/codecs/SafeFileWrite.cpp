#include "ImageLoader/codecs/SafeFileWrite.h"

#include "platform/file_replace.h"
#include "platform/names.h"

#include <cerrno>
#include <cstring>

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
  return CodecResult::Failure(CodecStatus::WriteError, "cannot replace " + target + ": " + std::strerror(err));
}

}  // namespace codecs
