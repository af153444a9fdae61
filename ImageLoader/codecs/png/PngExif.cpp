/*
 * Returns the TIFF bytes of a PNG's EXIF by walking the chunk headers after the signature. Only
 * eXIf chunks, and text chunks whose keyword starts with "Raw profile type ", are read whole. An
 * eXIf chunk ends the walk and wins. The first matching text profile is inflated when compressed,
 * read as hex and kept while the walk goes on. Both sources pass through TiffOf.
 */
#include "ImageLoader/codecs/png/PngExif.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/png/PngInflate.h"

namespace codecs {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::string_view kExifSignature("Exif\0\0", 6);

// Both TIFF byte orders are accepted; 8 bytes are needed for the header and its first-directory
// offset.
bool IsTiffHeader(const uint8_t* p, size_t n) {
  return n >= 8 && ((std::memcmp(p, "II*\0", 4) == 0) || (std::memcmp(p, "MM\0*", 4) == 0));
}

// The TIFF structure of an EXIF block that may start with "Exif\0\0".
std::vector<uint8_t> TiffOf(std::vector<uint8_t> block) {
  if (block.size() >= kExifSignature.size() &&
      std::memcmp(block.data(), kExifSignature.data(), kExifSignature.size()) == 0)
    block.erase(block.begin(), block.begin() + std::ptrdiff_t(kExifSignature.size()));
  if (!IsTiffHeader(block.data(), block.size())) return {};
  return block;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\n<name>\n<length>\n<hex digits, in lines>": the profile's bytes.
bool DecodeRawProfile(std::string_view text, uint64_t maxBytes, std::vector<uint8_t>& out) {
  size_t i = 0;
  auto skipSpace = [&]() {
    while (i < text.size() && (text[i] == '\n' || text[i] == '\r' || text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipSpace();
  while (i < text.size() && text[i] != '\n') ++i;  // the profile's name
  skipSpace();
  uint64_t length = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    length = length * 10 + uint64_t(text[i] - '0');
    // Checked after each digit, so a long run of digits is refused as soon as it passes maxBytes.
    if (length > maxBytes) return false;
  }
  if (digits == 0 || length == 0) return false;
  out.clear();
  out.reserve(size_t(length));
  int high = -1;
  for (; i < text.size() && out.size() < length; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) {
      if (text[i] == '\n' || text[i] == '\r' || text[i] == ' ' || text[i] == '\t') continue;
      return false;
    }
    if (high < 0) {
      high = d;
    } else {
      out.push_back(uint8_t(high << 4 | d));
      high = -1;
    }
  }
  // Fewer hex pairs than the stated length before the text ends leaves out short, which is a
  // failure.
  return out.size() == length;
}

// The text of a tEXt, zTXt or iTXt chunk whose keyword is `keyword`'s; false
// for another keyword or a damaged chunk.
bool ChunkText(std::string_view type, const std::vector<uint8_t>& data, uint64_t limit, std::string_view& keyword,
               std::string& text) {
  const auto* p = reinterpret_cast<const char*>(data.data());
  // The keyword ends at the first zero byte, so a chunk without one is damaged.
  const size_t zero = std::string_view(p, data.size()).find('\0');
  if (zero == std::string_view::npos) return false;
  keyword = std::string_view(p, zero);
  size_t at = zero + 1;
  bool compressed = false;
  if (type == "zTXt") {
    // zTXt needs a compression method byte of 0 right after the keyword.
    if (at >= data.size() || data[at] != 0) return false;
    compressed = true;
    ++at;
  } else if (type == "iTXt") {
    // iTXt carries a compression flag of 0 or 1 and a method byte of 0, followed by two zero-ended
    // strings.
    if (at + 2 > data.size() || (data[at] != 0 && data[at] != 1) || data[at + 1] != 0) return false;
    compressed = data[at] == 1;
    at += 2;
    for (int skip = 0; skip < 2; ++skip) {  // language tag, translated keyword
      const size_t end = std::string_view(p + at, data.size() - at).find('\0');
      if (end == std::string_view::npos) return false;
      at += end + 1;
    }
  }
  if (compressed) {
    std::vector<uint8_t> inflated;
    if (!InflateChunkData(data.data() + at, data.size() - at, size_t(limit), inflated)) return false;
    text.assign(inflated.begin(), inflated.end());
    return true;
  }
  if (data.size() - at > limit) return false;
  text.assign(p + at, data.size() - at);
  return true;
}

}  // namespace

std::vector<uint8_t> FindPngExif(const ByteSource& source, uint64_t maxBytes) {
  uint8_t head[8];
  if (!source.ReadExact(0, head, 8) || std::memcmp(head, kSignature, 8) != 0) return {};
  // Two hex digits a byte, a line break every 36 bytes, a short head.
  const uint64_t textLimit = std::min<uint64_t>(maxBytes * 2 + maxBytes / 16 + 256, 1ull << 30);
  std::vector<uint8_t> fromText;
  const uint64_t size = source.Size();
  // Each chunk takes 12 bytes besides its data: its length, type and CRC.
  for (uint64_t pos = 8; pos + 12 <= size;) {
    if (!source.ReadExact(pos, head, 8)) break;
    const uint32_t length = GetBE32(head);
    // A length above 2^31-1, or one that runs past the end of the file, stops the walk and keeps
    // any profile found before it.
    if (length > 0x7FFFFFFFu || uint64_t(length) + 12 > size - pos) break;
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IEND") break;
    const bool exif = type == "eXIf";
    // Only the first profile is decoded; later text chunks are skipped.
    const bool text = fromText.empty() && (type == "tEXt" || type == "zTXt" || type == "iTXt");
    // A raw profile's keyword comes first: only its chunk is read whole.
    static constexpr std::string_view kRawProfile("Raw profile type ");
    uint8_t keyword[32];
    // At most 32 bytes are read to compare the 17-byte prefix; a chunk no longer than the prefix
    // is never a profile.
    const bool maybeProfile = text && length > kRawProfile.size() &&
                              source.ReadExact(pos + 8, keyword, std::min<size_t>(length, sizeof keyword)) &&
                              std::memcmp(keyword, kRawProfile.data(), kRawProfile.size()) == 0;
    if (exif || maybeProfile) {
      // An oversized eXIf chunk gives an empty result, even when a text profile was found earlier.
      if (exif && length > maxBytes + kExifSignature.size()) return {};
      std::vector<uint8_t> data(length);
      if (!source.ReadExact(pos + 8, data.data(), length)) break;
      if (exif) return TiffOf(std::move(data));
      std::string_view name;
      std::string body;
      std::vector<uint8_t> profile;
      // The keyword must be one of the two names in full; other raw profile types are passed over.
      if (ChunkText(type, data, textLimit, name, body) &&
          (name == "Raw profile type exif" || name == "Raw profile type APP1") &&
          DecodeRawProfile(body, maxBytes + kExifSignature.size(), profile))
        fromText = TiffOf(std::move(profile));
    }
    // CRCs are not checked here; the walk moves straight to the next chunk header.
    pos += uint64_t(length) + 12;
  }
  return fromText;
}

}  // namespace codecs
