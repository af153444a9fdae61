#pragma once
// Random-access bytes for the header readers: a file is read only where a
// header lives, so asking a large TIFF for its size does not read it whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/CodecResult.h"

namespace codecs {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to `count` bytes from `offset`; answers how many were copied
  // (fewer at the end of the data or on a read error).
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;

  // All of `count` bytes or false.
  bool ReadExact(uint64_t offset, void* buffer, size_t count) const {
    return ReadAt(offset, buffer, count) == count;
  }
};

// Bytes the caller holds; they must outlive the source.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Opens a regular file read-only (path in UTF-8) and never waits: a named
// pipe, device or socket is refused with ReadError ("not a regular file")
// instead of being opened, a folder with ReadError ("not a file"), a missing
// file with FileMissing. Answers the descriptor, which the caller closes, and
// the file's size; -1 with `result` set otherwise.
int OpenRegularFile(const std::string& path, uint64_t& size, CodecResult& result);

// Largest file ReadFileBytes accepts by default: no picture within the pixel
// cap needs more (2^28 pixels x 4 channels x 16 bits), and a larger file is
// far more likely a mistake than a picture.
constexpr uint64_t kMaxImageFileBytes = uint64_t{2} << 30;

// Reads a whole regular file into `out` (opened as OpenRegularFile opens
// it). TooLarge when the file is bigger than `maxBytes`.
CodecResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out,
                          uint64_t maxBytes = kMaxImageFileBytes);

}  // namespace codecs
