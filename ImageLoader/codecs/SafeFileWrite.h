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
// Paths are UTF-8. A target that is a symbolic link is replaced by the new
// file; the file it pointed to is left alone.
#include <cstddef>
#include <string>

#include "ImageLoader/codecs/CodecResult.h"

namespace codecs {

class SafeFileWriter {
 public:
  explicit SafeFileWriter(std::string targetPath);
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
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// Writes `data` as the new content of `target`, all or nothing.
CodecResult WriteFileSafely(const std::string& target, const void* data, size_t size);

}  // namespace codecs
