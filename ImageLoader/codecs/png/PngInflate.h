// The zlib streams inside PNG chunks (iCCP, zTXt, iTXt), inflated with a
// bound, so a small hostile chunk cannot grow into a large allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

// Inflates `size` bytes of zlib data into `out` while it stays within
// `limit` bytes. False when the stream is damaged, ends early or would grow
// larger than `limit`; `out` then holds what was inflated so far.
bool InflateChunkData(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out);

}  // namespace codecs
