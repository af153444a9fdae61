#pragma once
// Where the EXIF thumbnail of a JPEG lies: the JPEG stream that IFD1 of the
// first APP1 "Exif" segment points to (JPEGInterchangeFormat and its
// length). Every offset is checked against the segment in 64 bits.
#include <cstddef>
#include <cstdint>

struct TJpegThumbnailSpan {
  std::size_t offset = 0;  // in the file
  std::size_t size = 0;    // 0: no thumbnail
};

TJpegThumbnailSpan FindExifThumbnail(const std::uint8_t* jpeg, std::size_t size);
