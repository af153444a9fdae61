#pragma once
// One EXIF property item as read from (or to be written into) a TIFF IFD
// structure: the stand-in for a decoder's "property item".
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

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

// The IFD an item lives in. Tag numbers are local to their IFD (0x000B is
// ProcessingSoftware in IFD0 and GPSDOP in the GPS IFD), so an item keeps the
// IFD it was read from. IFD1 (the thumbnail) is not read: its tags would be
// stale.
enum class TExifIfd : std::uint8_t { Ifd0, Exif, Gps, Interop };

// English name of an IFD, for messages.
inline const char* ExifIfdName(TExifIfd ifd) {
  switch (ifd) {
    case TExifIfd::Ifd0: return "IFD0";
    case TExifIfd::Exif: return "Exif";
    case TExifIfd::Gps: return "GPS";
    case TExifIfd::Interop: return "Interop";
  }
  return "IFD";
}

// Tags that hold the structure, not the picture's properties.
inline constexpr std::uint16_t kTagExifIfdPointer = 34665;
inline constexpr std::uint16_t kTagGpsIfdPointer = 34853;
inline constexpr std::uint16_t kTagInteropIfdPointer = 40965;  // in the Exif IFD

// The maker note: a camera's own block in the Exif IFD.
inline constexpr std::uint16_t kTagMakerNote = 37500;

// What the reader found out about a maker note, so that it can be written
// back valid. Most maker notes are IFDs of their own whose entries point at
// values beside them; the reader extends the note's value over every block
// its entries point to (values often lie just past the bytes the note
// declares), so that copying the value copies them all.
struct TMakerNoteInfo {
  // The byte order of the structure the note was read from: notes that carry
  // no byte-order mark of their own are read in it, so a structure holding
  // the note is written in it too.
  bool SourceBigEndian = false;
  // The note's offsets count from the TIFF header of the structure holding
  // it: it stays valid only where it lay, or moved with HeaderOffsets fixed.
  bool CountsFromTiffHeader = false;
  // Where, counted from the note's first byte, a 32-bit offset counting from
  // the TIFF header is stored (byte order NoteBigEndian); each one moves with
  // the note. Only meaningful when Parsed.
  QList<std::uint32_t> HeaderOffsets;
  // Likewise for 32-bit offsets counting from the start of the file that
  // held the structure (Canon's original decision data in a JPEG), whose
  // TIFF header lay at TiffFileOffset in it: each moves with the note and
  // with the structure's place in the file written.
  QList<std::uint32_t> FileOffsets;
  std::int64_t TiffFileOffset = 0;
  bool NoteBigEndian = false;
  // Its entries were read: every block they point to is known and inside the
  // value. Otherwise the note is copied as the bytes it declares.
  bool Parsed = false;
  // Its entries point outside the source's data or before the note: it
  // cannot be written valid and is left out whole.
  bool Broken = false;
  QString Problem;  // why Broken, in English
  // The value's offsets were this many bytes off when read (an editor had
  // moved the note without them, MakerNote.h) and are corrected in the
  // value; 0 when they were right.
  std::int64_t Corrected = 0;
  std::uint32_t DeclaredSize = 0;  // the bytes the source's entry declared
};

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
  // Set on a maker note read from a TIFF structure.
  std::shared_ptr<const TMakerNoteInfo> MakerNote{};

  // The same property: where it lay in a file does not count.
  bool operator==(const TExifItem& o) const {
    return Tag == o.Tag && Type == o.Type && Count == o.Count && Value == o.Value && Ifd == o.Ifd;
  }
};

using TExifItems = QList<TExifItem>;
