#pragma once
// Where a JPEG file's picture ends: the end-of-image marker, found by
// walking the marker segments and the entropy-coded data after each scan
// header. Fed the growing front of the file as it is read, so a reader can
// stop at the picture's end instead of reading what follows (a camera's
// trailer, a damaged tail, the hole of a sparse file).
#include <cstddef>
#include <cstdint>

class TJpegExtent {
 public:
  // `data` holds the file's first `available` bytes (more with each call).
  // Answers the picture's length (through the end marker) once found, else
  // 0: more bytes are needed, or the bytes are no JPEG structure (Lost()).
  std::size_t Advance(const std::uint8_t* data, std::size_t available);
  // The bytes broke the structure: the end cannot be told.
  bool Lost() const { return lost_; }

 private:
  std::size_t pos_ = 0;
  bool started_ = false;
  bool inScan_ = false;
  bool lost_ = false;
};
