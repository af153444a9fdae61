/*
 * Reads single values out of EXIF items and builds one-value items. Every read goes through
 * ValueAt, which copies the element at an index from the item's bytes in host order and answers
 * nothing when the bytes are too short. FirstReal falls back to FirstInteger for integer types.
 * The makers fill tag, type, count, value and the IFD that ExifIfdOfTag gives.
 */
#include "ImageLoader/raw/ExifItemValues.h"

#include "ImageLoader/metadata/ExifConvert.h"

#include <cstring>

namespace pack {

namespace {

template <typename T>
std::optional<T> ValueAt(const TExifItem& item, int index) {
  // The bounds test is done in 64 bits: element 1 of a uint32_t needs 8 bytes, so a 4-byte
  // rational fails; memcpy reads without alignment needs.
  if (qint64(index + 1) * qint64(sizeof(T)) > item.Value.size()) return std::nullopt;
  T v;
  std::memcpy(&v, item.Value.constData() + qint64(index) * qint64(sizeof(T)), sizeof(T));
  return v;
}

// One value of `type`, its bytes in host order.
TExifItem Item(std::uint16_t tag, std::uint16_t type, const void* bytes) {
  TExifItem i;
  i.Tag = tag;
  i.Type = type;
  i.Count = 1;
  // TiffTypeSize gives the bytes of one value, such as 8 for RATIONAL's two words, which is what
  // bytes must hold.
  i.Value = QByteArray(static_cast<const char*>(bytes), TiffTypeSize(type));
  i.Ifd = ExifIfdOfTag(tag);
  return i;
}

}  // namespace

const TExifItem* FindItem(const TExifItems& items, std::uint16_t tag) {
  // The first match wins among duplicates, and items filed in the GPS IFD never match.
  for (const TExifItem& i : items)
    if (i.Tag == tag && i.Ifd != TExifIfd::Gps) return &i;
  return nullptr;
}

std::optional<std::int64_t> FirstInteger(const TExifItem& item) {
  switch (item.Type) {
    // UNDEFINED is read as an unsigned byte, like BYTE.
    case ttByte: case ttUndefined: if (auto v = ValueAt<std::uint8_t>(item, 0)) return *v; break;
    case ttSByte: if (auto v = ValueAt<std::int8_t>(item, 0)) return *v; break;
    case ttShort: if (auto v = ValueAt<std::uint16_t>(item, 0)) return *v; break;
    case ttSShort: if (auto v = ValueAt<std::int16_t>(item, 0)) return *v; break;
    case ttLong: if (auto v = ValueAt<std::uint32_t>(item, 0)) return *v; break;
    case ttSLong: if (auto v = ValueAt<std::int32_t>(item, 0)) return *v; break;
    default: break;
  }
  return std::nullopt;
}

std::optional<double> FirstReal(const TExifItem& item) {
  switch (item.Type) {
    case ttRational: {
      // Numerator and denominator are 32-bit elements 0 and 1, and both must be present; n/0 gives
      // 0 rather than infinity.
      const auto num = ValueAt<std::uint32_t>(item, 0), den = ValueAt<std::uint32_t>(item, 1);
      if (!num || !den) return std::nullopt;
      return *den ? double(*num) / *den : 0.0;
    }
    case ttSRational: {
      const auto num = ValueAt<std::int32_t>(item, 0), den = ValueAt<std::int32_t>(item, 1);
      if (!num || !den) return std::nullopt;
      return *den ? double(*num) / *den : 0.0;
    }
    case ttFloat: if (auto v = ValueAt<float>(item, 0)) return double(*v); break;
    case ttDouble: if (auto v = ValueAt<double>(item, 0)) return *v; break;
    default:
      // Integer types go through FirstInteger, which answers nothing for ASCII and other types.
      if (auto v = FirstInteger(item)) return double(*v);
      break;
  }
  return std::nullopt;
}

QByteArray AsciiText(const TExifItem& item) {
  // Without a zero byte the whole value is the text.
  const qsizetype zero = item.Value.indexOf('\0');
  return zero >= 0 ? item.Value.left(zero) : item.Value;
}

TExifItem AsciiItem(std::uint16_t tag, QByteArrayView text) {
  TExifItem i;
  i.Tag = tag;
  i.Type = ttAscii;
  // The terminating zero belongs to the value and to Count: "Canon" is stored as 6 bytes with
  // Count 6.
  i.Value = text.toByteArray() + '\0';
  i.Count = std::uint32_t(i.Value.size());
  i.Ifd = ExifIfdOfTag(tag);
  return i;
}

TExifItem ShortItem(std::uint16_t tag, std::uint16_t value) { return Item(tag, ttShort, &value); }

TExifItem RationalItem(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
  // Numerator and denominator lie side by side as the two words of one RATIONAL.
  const std::uint32_t v[2] = {numerator, denominator};
  return Item(tag, ttRational, v);
}

TExifItem SRationalItem(std::uint16_t tag, std::int32_t numerator, std::int32_t denominator) {
  const std::int32_t v[2] = {numerator, denominator};
  return Item(tag, ttSRational, v);
}

}  // namespace pack
