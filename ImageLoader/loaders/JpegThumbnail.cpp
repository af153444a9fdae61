/*
 * Locates the EXIF thumbnail by walking the JPEG's segments and taking the first APP1 payload that
 * starts with the Exif header. It reads that payload's TIFF header for byte order, follows IFD0's
 * next-IFD link to IFD1, and collects the thumbnail offset and length tags there. Every read goes
 * through TTiffView, whose bounds are the TIFF block itself, so each value taken from the file is
 * range-checked before use.
 */
#include "ImageLoader/loaders/JpegThumbnail.h"

#include "ImageLoader/metadata/JpegSegments.h"

#include <cstring>

namespace {

constexpr int kTagThumbOffset = 513;  // JPEGInterchangeFormat
constexpr int kTagThumbLength = 514;  // JPEGInterchangeFormatLength
constexpr int kMaxEntries = 1024;

struct TTiffView {
  const std::uint8_t* data;
  std::uint64_t size;
  bool little;

  // Written as n <= size - at, after at <= size, so a huge at or n cannot wrap the sum around.
  bool Has(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
  std::uint32_t U16(std::uint64_t at) const {
    return little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
  }
  std::uint32_t U32(std::uint64_t at) const {
    return little ? std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                        std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24
                  : std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
                        std::uint32_t(data[at + 2]) << 8 | std::uint32_t(data[at + 3]);
  }
};

// Offset of the IFD after the one at `ifd`, or 0.
std::uint64_t NextIfd(const TTiffView& t, std::uint64_t ifd) {
  if (!t.Has(ifd, 2)) return 0;
  const std::uint64_t n = t.U16(ifd);
  // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset; the count cap keeps
  // n*12 small.
  if (n > kMaxEntries || !t.Has(ifd + 2, n * 12 + 4)) return 0;
  return t.U32(ifd + 2 + n * 12);
}

}  // namespace

TJpegThumbnailSpan FindExifThumbnail(const std::uint8_t* jpeg, std::size_t size) {
  if (!jpeg || size < 4) return {};
  const QByteArrayView file(reinterpret_cast<const char*>(jpeg), qsizetype(size));
  const TJpegLayout layout = WalkJpegSegments(file);
  for (const TJpegSegment& seg : layout.Segments) {
    if (seg.Marker != kJpegApp1 || seg.PayloadSize() < 6 + 8) continue;
    const std::uint8_t* payload = jpeg + seg.PayloadPos();
    if (std::memcmp(payload, "Exif\0\0", 6) != 0) continue;
    const std::uint64_t tiffStart = std::uint64_t(seg.PayloadPos()) + 6;
    TTiffView t{jpeg + tiffStart, std::uint64_t(seg.PayloadSize()) - 6, false};
    if (t.data[0] == 'I' && t.data[1] == 'I') t.little = true;
    else if (!(t.data[0] == 'M' && t.data[1] == 'M')) return {};
    if (t.U16(2) != 42) return {};
    const std::uint64_t ifd0 = t.U32(4);
    const std::uint64_t ifd1 = NextIfd(t, ifd0);
    // A missing second IFD, or an IFD1 that points back at IFD0, means no thumbnail.
    if (ifd1 == 0 || ifd1 == ifd0 || !t.Has(ifd1, 2)) return {};
    const std::uint64_t n = t.U16(ifd1);
    if (n > kMaxEntries || !t.Has(ifd1 + 2, n * 12)) return {};
    std::uint64_t offset = 0, length = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t e = ifd1 + 2 + i * 12;
      const std::uint32_t tag = t.U16(e), type = t.U16(e + 2), count = t.U32(e + 4);
      // Only single SHORT (3) or LONG (4) values are taken; such values sit inline in the entry's
      // 4-byte value field.
      if (count != 1 || (type != 3 && type != 4)) continue;
      const std::uint64_t value = type == 3 ? t.U16(e + 8) : t.U32(e + 8);
      if (tag == kTagThumbOffset) offset = value;
      else if (tag == kTagThumbLength) length = value;
    }
    if (length == 0 || !t.Has(offset, length)) return {};
    // TIFF offsets count from the TIFF header, so its file position is added: a payload at 30
    // gives tiffStart 36, and offset 8000 becomes file offset 8036.
    return {std::size_t(tiffStart + offset), std::size_t(length)};
  }
  return {};
}
