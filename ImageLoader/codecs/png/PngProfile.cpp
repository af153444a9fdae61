#include "ImageLoader/codecs/png/PngProfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/ColorProfile.h"

namespace codecs {

namespace {

constexpr size_t kIccHeaderBytes = 128;
constexpr size_t kMaxNameBytes = 79;

// The zlib stream inflated, when it ends within maxBytes.
bool Inflate(const uint8_t* in, size_t inSize, size_t maxBytes, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.clear();
  uint8_t chunk[16384];
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = uInt(inSize);
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof chunk - z.avail_out;
    if (got > maxBytes - out.size()) {
      status = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + got);
    if (status == Z_OK && got == 0 && z.avail_in == 0) status = Z_DATA_ERROR;  // ends early
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

bool Usable(const std::vector<uint8_t>& profile, bool colour) {
  if (profile.size() < kIccHeaderBytes || GetBE32(profile.data()) != profile.size() ||
      std::memcmp(profile.data() + 36, "acsp", 4) != 0)
    return false;
  const IccColourSpace space = ProfileColourSpace(profile.data(), profile.size());
  return colour ? space == IccColourSpace::Rgb : space == IccColourSpace::Grey;
}

}  // namespace

std::vector<uint8_t> FindPngProfile(const uint8_t* data, size_t size, bool colour) {
  std::vector<uint8_t> profile;
  if (!data || size < 8 || std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) != 0) return profile;
  size_t at = 8;
  while (size - at >= 12) {
    const uint32_t length = GetBE32(data + at);
    const uint8_t* type = data + at + 4;
    if (length > size - at - 12) break;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint8_t* body = type + 4;
      const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), type, uInt(length) + 4));
      if (crc != GetBE32(body + length)) break;
      const void* zero = std::memchr(body, 0, std::min<size_t>(length, kMaxNameBytes + 1));
      if (!zero) break;
      const size_t nameEnd = size_t(static_cast<const uint8_t*>(zero) - body);
      if (nameEnd == 0 || nameEnd + 2 > length || body[nameEnd + 1] != 0) break;  // method 0: zlib
      try {
        if (Inflate(body + nameEnd + 2, length - nameEnd - 2, kMaxIccProfileBytes, profile) && Usable(profile, colour))
          return profile;
      } catch (const std::bad_alloc&) {
      }
      profile.clear();
      break;  // one iCCP chunk only
    }
    at += size_t(length) + 12;
  }
  return profile;
}

}  // namespace codecs
