/*
 * Scans a PNG's chunks by hand for its iCCP profile. FindPngProfile walks from the signature up to
 * the first IDAT or IEND, checks the iCCP CRC and name, and inflates the rest under
 * kMaxIccProfileBytes. Usable then checks the result's header against the picture's colour.
 */
#include "ImageLoader/codecs/png/PngProfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/png/PngInflate.h"

namespace codecs {

namespace {

constexpr size_t kIccHeaderBytes = 128;
constexpr size_t kMaxNameBytes = 79;

bool Usable(const std::vector<uint8_t>& profile, bool colour) {
  // Bytes 0..3 give the declared length, which must equal the inflated size; bytes 36..39 hold the
  // signature.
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
  // Each chunk takes 12 bytes besides its body; a file cut short just ends the search.
  while (size - at >= 12) {
    const uint32_t length = GetBE32(data + at);
    const uint8_t* type = data + at + 4;
    if (length > size - at - 12) break;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint8_t* body = type + 4;
      // The CRC covers type and body, not the length field.
      const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), type, uInt(length) + 4));
      if (crc != GetBE32(body + length)) break;
      const void* zero = std::memchr(body, 0, std::min<size_t>(length, kMaxNameBytes + 1));
      if (!zero) break;
      const size_t nameEnd = size_t(static_cast<const uint8_t*>(zero) - body);
      // The name must be 1 to 79 bytes, followed by its NUL and a compression byte.
      if (nameEnd == 0 || nameEnd + 2 > length || body[nameEnd + 1] != 0) break;  // method 0: zlib
      try {
        if (InflateChunkData(body + nameEnd + 2, length - nameEnd - 2, kMaxIccProfileBytes, profile) && Usable(profile, colour))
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
