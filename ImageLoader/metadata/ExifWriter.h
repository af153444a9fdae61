#pragma once
// EXIF write-back: the raw tags of the source, brought up to date for the
// written picture, as a JPEG APP1 payload or as entries for a TIFF encoder.
//
// What is written must not contradict the picture: the orientation becomes
// the current Exif.Orientation, the pixel dimensions (PixelXDimension,
// PixelYDimension, and ImageWidth/ImageLength when the source has them)
// become the written size, and tags that describe the source's encoding or
// point into the source file (strips, tiles, compression, the thumbnail of
// IFD1, IFD pointers, sub-IFDs) are left out - IFD1 is never written. So is
// what a camera RAW source says about its sensor data: the colour filter
// array and the DNG standard's tags (levels, matrices, crop, private data).
#include "ImageLoader/metadata/ExifItem.h"
#include "ImageLoader/metadata/MetaData.h"

#include <QByteArray>

// Largest TIFF structure that fits in one APP1 segment after "Exif\0\0".
inline constexpr int kMaxExifTiffBytes = 65533 - 6;

// Tags describing the source's encoding or layout, never copied.
bool IsExifLayoutTag(int tag);

// The items to write for an output of outWidth x outHeight (sizes <= 0 leave
// the dimension tags as they were): nothing unless meta.HasExif; otherwise
// meta.ExifTags converted, with the orientation and dimension tags brought
// up to date and layout tags left out; of a repeated tag the last one; sorted
// by IFD, then tag number.
TExifItems PrepareExifItems(const TQELMetaData& meta, int outWidth, int outHeight);

// A little-endian ("II") TIFF structure: IFD0, then the Exif IFD and the GPS
// IFD when they have items, no IFD1. When it would exceed maxBytes, items are
// dropped until it fits: the largest value first (ties: the higher tag
// number), never the orientation or the dimension tags. The items actually
// written go to *written when given. Empty when there are no items. A maker
// note keeps its SourceOffset, the rest of the structure flowing around it,
// whenever the structure still fits: offsets inside it that count from the
// TIFF header then still hold.
QByteArray BuildExifTiff(const TExifItems& items, int maxBytes = kMaxExifTiffBytes,
                         TExifItems* written = nullptr);

// The payload of a JPEG APP1 Exif segment ("Exif\0\0" + TIFF structure),
// at most 65533 bytes; empty when there is nothing to write.
QByteArray BuildExifApp1Payload(const TExifItems& items, TExifItems* written = nullptr);

// For a TIFF output: the entries of IFD0, the Exif IFD and the GPS IFD, with
// values in host byte order, for the TIFF encoder to set. ImageWidth and
// ImageLength are not among them: the encoder writes its own.
struct TTiffExifEntries {
  TExifItems Ifd0;
  TExifItems Exif;
  TExifItems Gps;
};
TTiffExifEntries PrepareTiffExifEntries(const TQELMetaData& meta, int outWidth, int outHeight);
