#pragma once
// Reading values out of EXIF property items and making new ones, for the
// loaders of this folder.
#include "ImageLoader/metadata/ExifItem.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace pack {

// The first item with this tag in IFD0 or the Exif IFD (GPS tags share
// numbers with nothing the loaders look for, but are skipped all the same).
const TExifItem* FindItem(const TExifItems& items, std::uint16_t tag);

// The first value as an integer (BYTE, SHORT, LONG, their signed forms and
// UNDEFINED); nothing for other types or an empty item.
std::optional<std::int64_t> FirstInteger(const TExifItem& item);
// The first value as a real number (the rationals, FLOAT, DOUBLE, or any
// integer type); a rational with denominator 0 is 0.
std::optional<double> FirstReal(const TExifItem& item);
// ASCII text up to its first zero byte.
QByteArray AsciiText(const TExifItem& item);

// New items (IFD chosen by the tag, as the writer files them).
TExifItem AsciiItem(std::uint16_t tag, QByteArrayView text);
TExifItem ShortItem(std::uint16_t tag, std::uint16_t value);
TExifItem RationalItem(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator);
TExifItem SRationalItem(std::uint16_t tag, std::int32_t numerator, std::int32_t denominator);

}  // namespace pack
