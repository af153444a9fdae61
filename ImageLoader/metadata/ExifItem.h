#pragma once
// One EXIF property item as read from (or to be written into) a TIFF IFD
// structure: the stand-in for a decoder's "property item".
#include <QByteArray>
#include <QList>

#include <cstdint>

// TIFF field types.
enum : std::uint16_t {
  ttByte = 1, ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5, ttSByte = 6,
  ttUndefined = 7, ttSShort = 8, ttSLong = 9, ttSRational = 10, ttFloat = 11, ttDouble = 12,
};

// Bytes per value of a TIFF type; 0 for a type we do not know.
constexpr int TiffTypeSize(std::uint16_t type) {
  switch (type) {
    case ttByte: case ttAscii: case ttSByte: case ttUndefined: return 1;
    case ttShort: case ttSShort: return 2;
    case ttLong: case ttSLong: case ttFloat: return 4;
    case ttRational: case ttSRational: case ttDouble: return 8;
    default: return 0;
  }
}

// The IFD an item lives in. The interoperability IFD and IFD1 (the
// thumbnail) are not read: their tags would be stale or collide with GPS tag
// numbers.
enum class TExifIfd : std::uint8_t { Ifd0, Exif, Gps };

// Tags that hold the structure, not the picture's properties.
inline constexpr std::uint16_t kTagExifIfdPointer = 34665;
inline constexpr std::uint16_t kTagGpsIfdPointer = 34853;
inline constexpr std::uint16_t kTagInteropIfdPointer = 40965;

struct TExifItem {
  std::uint16_t Tag = 0;
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;  // number of values of Type
  // Count x TiffTypeSize(Type) bytes, every multi-byte number in host byte
  // order (a rational is two 32-bit numbers, numerator first).
  QByteArray Value;
  TExifIfd Ifd = TExifIfd::Ifd0;
  // Where a value of more than 4 bytes lay in the source's TIFF structure,
  // counted from its header (0: stored in the entry, or not read from a
  // file). The writer keeps a maker note there: many cameras' maker notes
  // point at their own values with offsets counted from that header.
  std::uint32_t SourceOffset = 0;

  // The same property: where it lay in a file does not count.
  bool operator==(const TExifItem& o) const {
    return Tag == o.Tag && Type == o.Type && Count == o.Count && Value == o.Value && Ifd == o.Ifd;
  }
};

// The maker note: a camera's own block in the Exif IFD.
inline constexpr std::uint16_t kTagMakerNote = 37500;

using TExifItems = QList<TExifItem>;
