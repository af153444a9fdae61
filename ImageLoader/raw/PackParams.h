#pragma once
// The image pack's parameter read: a picture's EXIF values, read without
// decoding its pixels, and how they are copied into the metadata object.
//
// Sources: the EXIF (TIFF IFD) structure of JPEG, TIFF and PNG files and of
// the TIFF-based camera RAW files (our own EXIF reader); for camera RAW
// files, LibRaw's reading of the file fills what the EXIF structure lacks
// (the only source for RAW formats that are not TIFF-based).
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/metadata/ExifItem.h"
#include "ImageLoader/metadata/MetaData.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace pack {

struct TRawIdentity;

// Values as the pack names them (EXIF_MODEL, EXIF_FNUMBER, ...). A value
// the picture does not give is 0 or empty; the enumerations are -1.
struct TPackParams {
  bool HasExif = false;
  std::int32_t ExifImageWidth = 0;   // 40962
  std::int32_t ExifImageHeight = 0;  // 40963
  QByteArray ImageDescription;       // 270
  QByteArray DateTime;               // 306 (else 36867)
  QByteArray Model;                  // 272
  QByteArray Software;               // 305
  QByteArray Artist;                 // 315
  QByteArray Copyright;              // 33432
  bool HasUserComment = false;       // 37510
  QString UserComment;
  double ApertureValue = 0;          // 37378 (APEX)
  double FNumber = 0;                // 33437
  double ExposureTime = 0;           // 33434, seconds
  std::int32_t IsoSpeed = 0;         // 34855, the first rating
  std::int32_t Orientation = 0;      // 274
  std::int32_t ColorSpace = 0;       // 40961
  double ShutterSpeedValue = 0;      // 37377 (APEX)
  double FocalLength = 0;            // 37386
  std::int32_t SubjectDistanceRange = -1;  // 41996
  double SubjectDistance = 0;        // 37382
  std::int32_t SceneCaptureType = -1;      // 41990
  std::int32_t Sharpness = -1;       // 41994
  std::int32_t Saturation = -1;      // 41993
  std::int32_t WhiteBalance = -1;    // 41987
};

TPackParams PackParamsFromExif(const TExifItems& items);
// Fills what is still 0 or empty from LibRaw's reading of a RAW file.
void CompletePackParams(TPackParams& params, const TRawIdentity& raw);

// The parameter read of a picture, its headers read where they lie: EXIF for the
// formats that carry it (PictureFormats.h: JPEG, TIFF, PNG, camera RAW),
// completed from LibRaw for camera RAW files (when the RAW plug-in is
// available). Nothing for the other formats. For a camera RAW file, rawExif
// (when given) receives the items its EXIF write-back needs
// (RawExifItems.h); for any other file it is left empty. fileName serves the
// Targa test only.
TPackParams ReadPackParams(const codecs::ByteSource& source, const QString& fileName,
                           TExifItems* rawExif = nullptr);

// The EXIF user comment: its 8-byte character code ("ASCII", "UNICODE",
// "JIS" or none) and the text, trailing zeros and blanks removed.
QString DecodeUserComment(const QByteArray& value);

// Copies the parameters into Meta, replacing what an earlier loader found:
// HasExif always; nothing more when it is false. The enumerations (subject
// distance range, scene capture type, sharpness, saturation, white balance)
// take their names and leave the field alone for a value without one. The
// shutter speed becomes 2 raised to the APEX value (the value itself when
// that overflows). The comment is replaced only when the picture has a user
// comment. The raw tags (ExifTags) are left alone.
void FillMetaFromImageEn(TQELMetaData& Meta, const TPackParams& P);

}  // namespace pack
