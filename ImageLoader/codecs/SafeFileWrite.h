#pragma once
// Replacing a file without ever leaving it half-written.
//
// The new content goes to a temporary file in the target's folder (so the
// final rename cannot cross file systems); only when everything is written and
// flushed to disk is it renamed over the target. A failure at any point leaves
// the old file exactly as it was and removes the temporary file; a write that
// passes a file size limit (ulimit -f) is such a failure, as on a full disk,
// never the end of the process. A replaced file keeps its permission bits; a
// new one gets 0666 less the umask.
//
// Paths are the system's bytes (plat::SystemName). A target that is a
// symbolic link is replaced by the new file; the file it pointed to is left
// alone.
//
// The temporary file is named as plat::TempNameFor names it and recorded
// while it exists (platform/temp_files.h), so a program ended by a signal
// still removes it and a later run into the folder removes one left by a
// process that died.
//
// With CommitMode::NewFileOnly the rename never replaces anything: when the
// name was taken while the file was written (another program writing into
// the same folder), the commit fails with CodecStatus::TargetExists and the
// file that took the name is left as it is.
#include <cstddef>
#include <string>

#include "ImageLoader/codecs/CodecResult.h"

namespace codecs {

enum class CommitMode : unsigned char {
  Replace,      // the new content replaces an existing target
  NewFileOnly,  // the target must not exist when the file is renamed into place
};

class SafeFileWriter {
 public:
  explicit SafeFileWriter(std::string targetPath, CommitMode mode = CommitMode::Replace);
  ~SafeFileWriter();  // discards unless committed
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Creates the temporary file.
  CodecResult Open();
  CodecResult Write(const void* data, size_t size);
  // Flushes the data to disk, then renames the temporary file over the target.
  CodecResult Commit();
  // Closes and removes the temporary file; the target is untouched.
  void Discard();

  const std::string& TargetPath() const { return target_; }
  const std::string& TempPath() const { return temp_; }

 private:
  void ForgetTemp();

  std::string target_;
  std::string temp_;
  CommitMode mode_ = CommitMode::Replace;
  int fd_ = -1;
  int record_ = -1;  // the temporary file's slot in the platform's record
  bool failed_ = false;
};

// Writes `data` as the new content of `target`, all or nothing.
CodecResult WriteFileSafely(const std::string& target, const void* data, size_t size,
                            CommitMode mode = CommitMode::Replace);

}  // namespace codecs
