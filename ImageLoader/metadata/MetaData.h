#pragma once
// Everything known about one picture besides its pixels. The batch worker
// owns one object and reuses it: LoadImage clears it before each picture,
// the loaders fill it, the worker corrects orientation and size, the writers
// read it back when they copy metadata into the output.
#include "ImageLoader/metadata/ExifTags.h"
#include "ImageLoader/metadata/MetaInfoFlags.h"

#include <QByteArray>
#include <QString>
#include <QByteArrayView>

#include <cstdint>

// Parsed EXIF values; a text the source does not give stays empty, a number 0.
struct TExifData {
  std::int32_t ImageWidth = 0;
  std::int32_t ImageHeight = 0;
  QString ImageDescription;
  double DateTime = 0;  // days since 1899-12-30; filled by the image-pack loader only
  QString Model;
  QString Software;
  QString Artist;
  QString Copyright;
  double ApertureValue = 0;
  double FNumber = 0;
  double ExposureTime = 0;  // seconds
  std::int32_t ISOSpeed = 0;
  double ShutterSpeedValue = 0;
  double FocalLength = 0;  // millimetres
  QString SubjectDistanceRange;
  double SubjectDistance = 0;  // metres
  QString SceneCaptureType;
  QString Sharpness;
  QString Saturation;
  QString WhiteBalance;
  std::int32_t Orientation = 0;  // 1..8; 0 when the source gives none
  std::int32_t ColorSpace = 0;
};

struct TXmpData {
  bool Present = false;
  QByteArray Packet;  // the packet's bytes exactly as stored (normally UTF-8)
};

class TQELMetaData {
 public:
  // Backup-stream name of the side stream: ":" U+0005 "QelSummaryInformation:$DATA".
  static QString SideStreamName();

  TQELMetaData();

  // Resets the picture's metadata for the next load. ReadFlags, the file
  // times, FileSize, Width and Height are left alone: LoadImage and the
  // loaders that serve them set those themselves.
  void Clear();

  // Reads the XML form of rating and comment (root element "QELMetaData").
  // Text that is not XML, a foreign root or an Interest that is not an
  // integer changes nothing.
  void ReadSideStreamXml(QByteArrayView xml);
  // The XML form of Interest and Comment, as stored in the side stream.
  QByteArray SideStreamXml() const;
  // One backup-stream record (20-byte header, the UTF-16 stream name, the XML).
  void BuildSideStream(QByteArray& stream) const;

  QString StreamName;
  std::int32_t Interest = 0;
  TMetaInfoFlags ReadFlags = 0;
  QString Comment;
  double CreationTime = 0;  // local date-time, days since 1899-12-30
  double LastAccessTime = 0;
  double LastWriteTime = 0;
  std::int64_t FileSize = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  TExifData Exif;
  bool HasExif = false;  // gates the EXIF write-back
  TExifList ExifTags;    // every raw tag read, in reading order
  TXmpData Xmp;
  // The ICC profile of the decoded pixels (the loader's decode result):
  // picture data, not camera data, so the writers keep it whether or not
  // EXIF is copied. Empty for none.
  QByteArray IccProfile;
};
