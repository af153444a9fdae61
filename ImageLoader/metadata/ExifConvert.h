#pragma once
// Conversions between property items and the metadata object: the parsed
// TExifData fields (first value of an item) and the raw TExifTag kept for
// writing back (every value of the item).
#include "ImageLoader/metadata/ExifItem.h"
#include "ImageLoader/metadata/MetaData.h"

#include <QByteArrayView>
#include <QString>

// 8-bit EXIF text up to its first zero byte: UTF-8 when it is valid UTF-8,
// otherwise Latin-1 (older cameras write their code page, mostly Latin-1).
QString DecodeExifText(QByteArrayView bytes);

// Sets the TExifData field that the item's tag maps to, if any (IFD0 and
// Exif IFD items only). A rational with denominator 0 stores 0.
void StoreExifField(const TExifItem& item, TExifData& exif);

// The raw tag for an item of any of the twelve TIFF types, with all its
// values, the IFD it was read from, what is known of a maker note and the
// item itself (TExifTag::Read); false for an unknown type.
bool ExifItemToTag(const TExifItem& item, TExifTag& tag);

// Stores a picture's items in reading order: first the parsed field, then a
// raw tag. HasExif becomes true when there is any item. Answers the number of
// raw tags added.
int StoreExifItems(const TExifItems& items, TQELMetaData& meta);

// The item a raw tag writes back, in the IFD it was read from (by its number
// when that is unknown): the item it was read from, count and bytes as they
// were, while Kind and Value still say the same; false when the tag is not
// written: an SLONG tag whose single value is 0 (a rule), or a tag that
// cannot be written (value form not matching its kind, no values, a tag
// number out of range), which sets *whyNot.
bool ExifTagToItem(const TExifTag& tag, TExifItem& item, QString* whyNot = nullptr);

// The IFD a tag number belongs to: GPS for 0..255, the Exif IFD for the
// tags Exif defines there, IFD0 for everything else.
TExifIfd ExifIfdOfTag(int tag);
