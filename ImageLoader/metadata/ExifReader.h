#pragma once
// Our own EXIF reader over the TIFF IFD structure. It reads IFD0, the Exif
// IFD (34665), the GPS IFD (34853) and the interoperability IFD (40965, in
// the Exif IFD) - never IFD1 - in both byte orders and for every TIFF type
// 1..12, and answers the property items in reading order with their values
// in host byte order, each marked with the IFD it was read from. A pointer
// to a sub-IFD may be of any integer type. An Exif IFD pointed to from the
// Exif IFD (as some writers nest them) is read into the one Exif IFD, a tag
// already read keeping its first value. A maker note's value is extended
// over the blocks its entries point to (MakerNote.h).
//
// Every offset and size is checked against the data before it is read
// (counts times type sizes in 64 bits); an IFD is read once at most, so
// pointers that loop are harmless; entries, items and value bytes are capped.
// A damaged structure yields the items that could be read safely.
#include "ImageLoader/metadata/ExifItem.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

struct TExifReadLimits {
  int MaxEntriesPerIfd = 1024;
  int MaxItems = 4096;
  qint64 MaxValueBytes = 1 << 20;     // one item's value; larger items are left out
  qint64 MaxTotalBytes = 16 << 20;    // all values together
};

// "Exif\0\0": the start of a JPEG APP1 payload that holds EXIF.
inline constexpr char kExifApp1Signature[] = "Exif\0\0";
inline constexpr int kExifApp1SignatureSize = 6;

// A TIFF structure in memory (the EXIF block of a JPEG APP1 segment after its
// signature, a PNG eXIf chunk, or a whole TIFF file).
TExifItems ReadTiffExifItems(QByteArrayView tiff, const TExifReadLimits& limits = {});
// A TIFF file on a random-access device; only the IFDs and values are read.
TExifItems ReadTiffExifItems(QIODevice& dev, const TExifReadLimits& limits = {});
// The first APP1 "Exif\0\0" segment of a JPEG.
TExifItems ReadJpegExifItems(QIODevice& dev, const TExifReadLimits& limits = {});
// The eXIf chunk of a PNG, or else its "Raw profile type exif" text chunk
// (PngExif.h).
TExifItems ReadPngExifItems(QIODevice& dev, const TExifReadLimits& limits = {});

// JPEG, TIFF or PNG, told apart by their first bytes; nothing for any other.
TExifItems ReadExifItems(QIODevice& dev, const TExifReadLimits& limits = {});
TExifItems ReadExifItems(QByteArrayView fileBytes, const TExifReadLimits& limits = {});
