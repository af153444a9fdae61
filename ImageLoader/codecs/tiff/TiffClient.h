#pragma once
// libtiff over memory and over a ByteSource, with per-handle error handlers
// that keep every message out of stderr and out of the global handlers.
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteSource.h"

namespace codecs {

// Messages libtiff reported for one handle.
struct TiffMessages {
  int errors = 0;
  int warnings = 0;
  std::string firstError;
  // Once set, the first warning from then on is kept: a warning while the
  // pixels are decoded tells of damaged data that libtiff read past (a
  // fax line cut short), unlike the warnings of a directory's odd tags.
  bool keepWarning = false;
  std::string keptWarning;
};

// What the client procedures read from or write to.
struct TiffStream {
  const uint8_t* data = nullptr;    // reading from memory (mapped: no copies)
  const ByteSource* source = nullptr;  // reading through a source
  std::vector<uint8_t>* out = nullptr;  // writing
  uint64_t size = 0;
  uint64_t pos = 0;
  bool failed = false;  // a write could not grow the buffer
  TiffMessages messages;
};

// Opens a handle for reading; null when libtiff refuses the data (the reason
// is in stream.messages). The stream must outlive the handle.
TIFF* OpenTiffReader(TiffStream& stream, uint64_t maxSingleAllocation);

// Opens a handle that writes into stream.out, little-endian unless bigEndian.
TIFF* OpenTiffWriter(TiffStream& stream, bool bigEndian = false);

}  // namespace codecs
