#pragma once
// Raw EXIF tags as kept for writing back: one TExifTag per property item of
// the source, every value of the item kept (a GPS latitude keeps its degrees,
// minutes and seconds), so that the written tag has the source's count.
#include "ImageLoader/metadata/ExifItem.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <variant>

// Numerator/denominator pairs in order: two elements per rational value.
using TRational = QList<std::int32_t>;
using TDynByteArray = QByteArray;
// Integer values of a SHORT, LONG, SLONG, SBYTE or SSHORT tag, in order.
using TExifIntegers = QList<std::int64_t>;
// Values of a FLOAT or DOUBLE tag, in order (a FLOAT's value is exactly a
// double's).
using TExifReals = QList<double>;

// BYTE and UNDEFINED hold a byte array, ASCII the 8-bit text (up to the first
// zero byte) - both as QByteArray; SHORT, LONG, SLONG, SBYTE, SSHORT hold
// TExifIntegers; RATIONAL, SRATIONAL hold TRational; FLOAT, DOUBLE hold
// TExifReals.
using TExifValue = std::variant<QByteArray, TExifIntegers, TRational, TExifReals>;

// TExifTag::Kind: which TIFF field type the tag came from.
enum : std::uint8_t {
  ekByte = 0,        // BYTE (1)
  ekAscii = 1,       // ASCII (2)
  ekShort = 2,       // SHORT (3), values unsigned 16-bit
  ekLong = 3,        // LONG (4), values unsigned 32-bit
  ekRational = 4,    // RATIONAL (5)
  ekUndefined = 5,   // UNDEFINED (7)
  ekSLong = 6,       // SLONG (9)
  ekSRational = 7,   // SRATIONAL (10)
  ekSByte = 8,       // SBYTE (6)
  ekSShort = 9,      // SSHORT (8)
  ekFloat = 10,      // FLOAT (11)
  ekDouble = 11,     // DOUBLE (12)
};

struct TExifTag {
  std::int32_t Tag = 0;
  std::uint8_t Kind = ekByte;
  std::int32_t Size = 0;  // value length in bytes as the source stored it
  TExifValue Value;
  // Where the value lay in the source's EXIF structure (TExifItem's
  // SourceOffset); 0 when unknown.
  std::uint32_t SourceOffset = 0;
  // The IFD the tag was read from; when unknown, the writer files it by its
  // number (ExifIfdOfTag).
  std::optional<TExifIfd> Ifd{};
  // What the reader found out about a maker note (ExifItem.h).
  std::shared_ptr<const TMakerNoteInfo> MakerNote{};
  // The item the tag was read from, when it was: as long as Kind and Value
  // still say what it said, the tag is written back with its count and
  // bytes exactly (an ASCII value's padding after its text, a value of no
  // elements), which Value alone does not hold.
  std::shared_ptr<const TExifItem> Read{};

  // Convenience views; an empty list/array when Value holds another form.
  const QByteArray* Bytes() const { return std::get_if<QByteArray>(&Value); }
  const TExifIntegers* Integers() const { return std::get_if<TExifIntegers>(&Value); }
  const TRational* Rational() const { return std::get_if<TRational>(&Value); }
  const TExifReals* Reals() const { return std::get_if<TExifReals>(&Value); }
};

// Ordered list of raw tags. References returned by Add stay valid while
// further tags are added.
class TExifList {
 public:
  TExifTag& Add();
  // The last tag with this number (a source may repeat a tag), or null.
  TExifTag* FindTag(std::int32_t tag);
  const TExifTag* FindTag(std::int32_t tag) const;
  int Count() const { return int(items_.size()); }
  TExifTag& operator[](int i) { return items_[std::size_t(i)]; }
  const TExifTag& operator[](int i) const { return items_[std::size_t(i)]; }
  void Clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::deque<TExifTag> items_;
};
