#pragma once
// The codecs' way to the platform's whole-file writer (platform/
// file_replace.h), with its answer as a CodecResult: the new content goes to
// a temporary file beside the target and is renamed over it only once it is
// complete and on disk, so a failed save (a full disk, a file size limit)
// leaves the old file exactly as it was and no temporary file behind. A
// target that is a symbolic link stays one; the file it leads to is
// replaced, as every writer of ours does. A replaced file keeps its
// permission bits; a new one gets 0666 less the umask.
//
// Paths are the system's bytes (plat::SystemName).
//
// With CommitMode::NewFileOnly the rename never replaces anything: when the
// name is taken (by a file or a link, also while the file was written by
// another program writing into the same folder), the write fails with
// CodecStatus::TargetExists and what holds the name is left as it is.
#include <cstddef>
#include <string>

#include "ImageLoader/codecs/CodecResult.h"

namespace codecs {

enum class CommitMode : unsigned char {
  Replace,      // the new content replaces an existing target
  NewFileOnly,  // the target must not exist when the file is renamed into place
};

// Writes `data` as the new content of `target`, all or nothing.
CodecResult WriteFileSafely(const std::string& target, const void* data, size_t size,
                            CommitMode mode = CommitMode::Replace);

}  // namespace codecs
