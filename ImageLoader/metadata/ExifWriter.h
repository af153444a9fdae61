#pragma once
// EXIF write-back: the raw tags of the source, brought up to date for the
// written picture, as a JPEG APP1 payload or as the EXIF of a TIFF output.
//
// What is written must not contradict the picture: the orientation becomes
// the current Exif.Orientation, the pixel dimensions (PixelXDimension,
// PixelYDimension, and ImageWidth/ImageLength when the source has them)
// become the written size, and tags that describe the source's encoding or
// point into the source file (strips, tiles, compression, the thumbnail of
// IFD1, IFD pointers, sub-IFDs) are left out - IFD1 is never written. So is
// what a camera RAW source says about its sensor data: the colour filter
// array and the DNG standard's tags (levels, matrices, crop, private data).
//
// Everything else keeps its type, its values and the IFD it was read from:
// IFD0, the Exif IFD, the GPS IFD and the interoperability IFD. A maker note
// is written with every block its entries point to, where its offsets stay
// valid (MakerNote.h), or not at all. What cannot be written is left out
// alone, and said (TExifOmission).
#include "ImageLoader/metadata/ExifItem.h"
#include "ImageLoader/metadata/MetaData.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Largest TIFF structure that fits in one APP1 segment after "Exif\0\0".
inline constexpr int kMaxExifTiffBytes = 65533 - 6;
// Largest EXIF structure at the start of a TIFF output: as much as the
// reader takes from a source, and more than any camera writes.
inline constexpr int kMaxTiffOutputExifBytes = 24 << 20;

// A tag of the source left out of an output, and why (in English).
struct TExifOmission {
  std::uint16_t Tag = 0;
  TExifIfd Ifd = TExifIfd::Ifd0;
  QString Reason;
};
using TExifOmissions = QList<TExifOmission>;

// "Exif tag 0x9286: <reason>" (a maker note by its name).
QString DescribeExifOmission(const TExifOmission& omission);

// What was mended in a tag read from a source, for the log: "MakerNote:
// its offsets were 128 bytes off ..." for a maker note an editor had moved
// without its offsets (MakerNote.h); empty when nothing was.
QString DescribeExifRepair(const TExifItem& item);

// Tags describing the source's encoding or layout, never copied.
bool IsExifLayoutTag(int tag);

// The items to write for an output of outWidth x outHeight (sizes <= 0 leave
// the dimension tags as they were): nothing unless meta.HasExif; otherwise
// meta.ExifTags converted, with the orientation and dimension tags brought
// up to date and layout tags left out; of a tag repeated in one IFD the last
// one; sorted by IFD, then tag number. Tags that cannot be converted go to
// *omitted.
TExifItems PrepareExifItems(const TQELMetaData& meta, int outWidth, int outHeight,
                            TExifOmissions* omitted = nullptr);

// A TIFF structure: IFD0, then the Exif, GPS and interoperability IFDs when
// they have items (the Exif IFD also when only the interoperability IFD
// has), no IFD1; little-endian ("II"), or big-endian when a maker note read
// from a big-endian structure is written (its numbers are in that order).
// When it would exceed maxBytes, items are dropped until it fits: the
// largest value first (ties: the higher tag number), never the orientation
// or the dimension tags. A maker note keeps the offset it had in its source,
// the rest of the structure flowing around it, whenever the structure still
// fits (and fits in one JPEG segment: a note deep in a large source is not
// worth the empty bytes before it): offsets inside it that count from the
// TIFF header then still hold;
// otherwise it is moved with those offsets fixed, or, when they are not
// known, as it is. A maker note known to be broken is left out. The items
// actually written go to *written, the ones left out to *omitted. Empty when
// nothing is written. tiffFileOffset: where the structure's header will lie
// in the file written, for the offsets in a maker note that count from the
// file's start.
QByteArray BuildExifTiff(const TExifItems& items, int maxBytes = kMaxExifTiffBytes,
                         TExifItems* written = nullptr, TExifOmissions* omitted = nullptr,
                         qint64 tiffFileOffset = 0);

// Where the payload of the first segment after SOI and a JFIF APP0 segment
// lies in a JPEG file: where JPEG writers put the EXIF.
inline constexpr qint64 kExifApp1AfterJfif = 2 + 18 + 4;

// The payload of a JPEG APP1 Exif segment ("Exif\0\0" + TIFF structure),
// at most 65533 bytes, for a segment whose payload lies at payloadFileOffset
// of the file written; empty when there is nothing to write.
QByteArray BuildExifApp1Payload(const TExifItems& items, TExifItems* written = nullptr,
                                TExifOmissions* omitted = nullptr, qint64 payloadFileOffset = kExifApp1AfterJfif);

// The EXIF of a TIFF output: a TIFF structure (BuildExifTiff, up to
// kMaxTiffOutputExifBytes) for the encoder to place at the start of the file
// with its IFD0 entries joining the picture's own directory (TiffOutput.h).
// ImageWidth and ImageLength are the encoder's own; what Exif records for
// compressed files only (PixelXDimension, PixelYDimension,
// ComponentsConfiguration, CompressedBitsPerPixel, the DCF InteropIndex) is
// not written; IFD0 values that would make the picture's directory invalid
// (a ResolutionUnit other than 1, 2 or 3, a resolution that is not a
// positive RATIONAL) are left out and go to *omitted.
QByteArray BuildTiffOutputExif(const TExifItems& items, TExifItems* written = nullptr,
                               TExifOmissions* omitted = nullptr);
