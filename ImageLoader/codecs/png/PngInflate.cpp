/*
 * Inflates a zlib stream into a vector through a 16 KiB stack buffer. Each piece is appended only
 * while the total stays within the limit, and only zlib's end-of-stream status counts as success.
 */
#include "ImageLoader/codecs/png/PngInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace codecs {

bool InflateChunkData(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.clear();
  uint8_t buffer[16384];
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(std::min<size_t>(size, UINT_MAX));
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof buffer - z.avail_out;
    // Comparing got with the room left means out.size() + got can never overflow.
    if (got > limit - out.size()) {
      status = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), buffer, buffer + got);
    if (status == Z_OK && got == 0 && z.avail_in == 0) status = Z_DATA_ERROR;  // ends early
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

}  // namespace codecs
