/*
 * Gathers a picture's metadata into TPackParams and copies it into TQELMetaData. ReadPackParams
 * reads EXIF items only for formats whose row says they carry EXIF; for camera RAW it then asks
 * LibRaw to identify the file, when the RAW plug-in is on, and fills only the fields EXIF left
 * empty or zero. FillMetaFromImageEn decodes the text, parses the date and turns coded values into
 * words.
 */
#include "ImageLoader/raw/PackParams.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/SourceDevice.h"
#include "ImageLoader/formats/PictureProbe.h"
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/raw/ExifDate.h"
#include "ImageLoader/raw/ExifItemValues.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackBackends.h"
#include "ImageLoader/raw/RawExifItems.h"

#include <QFile>

#include <cmath>
#include <ctime>
#include <vector>

namespace pack {

namespace {

// absent lets callers tell a missing tag from a zero: the enumerated tags use -1, since 0 is a
// valid code for them.
std::int32_t Int(const TExifItems& items, std::uint16_t tag, std::int32_t absent) {
  if (const TExifItem* i = FindItem(items, tag))
    if (auto v = FirstInteger(*i)) return std::int32_t(*v);
  return absent;
}

double Real(const TExifItems& items, std::uint16_t tag) {
  if (const TExifItem* i = FindItem(items, tag))
    if (auto v = FirstReal(*i)) return *v;
  return 0;
}

QByteArray Text(const TExifItems& items, std::uint16_t tag) {
  if (const TExifItem* i = FindItem(items, tag)) return AsciiText(*i);
  return {};
}

QByteArray TimestampText(std::time_t t) {
  std::tm local{};
  // A zero or negative timestamp means not recorded and gives empty text, as does a time
  // localtime_r cannot convert; the date is in local time.
  if (t <= 0 || !localtime_r(&t, &local)) return {};
  return FormatExifDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                            local.tm_sec);
}

QString Trimmed(QString text) {
  while (!text.isEmpty() && (text.back() == QChar(0) || text.back() == u' ')) text.chop(1);
  return text;
}

}  // namespace

QString DecodeUserComment(const QByteArray& value) {
  // Values shorter than the 8-byte character code header are decoded as plain text.
  if (value.size() < 8) return Trimmed(DecodeExifText(value));
  const QByteArray code = value.left(8), text = value.mid(8);
  if (code.startsWith("UNICODE")) {
    // UTF-16 in the file's byte order, which the value alone does not tell:
    // text of Latin letters has its zero bytes on the high side.
    int zeroEven = 0, zeroOdd = 0;
    // Counts zero bytes at even and odd offsets: "A" stored as 00 41 gives one even zero and is
    // read high byte first, 41 00 low byte first. A trailing odd byte is ignored.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
      zeroEven += text[i] == '\0';
      zeroOdd += text[i + 1] == '\0';
    }
    QString out;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
      const auto a = std::uint8_t(text[i]), b = std::uint8_t(text[i + 1]);
      out += QChar(zeroEven > zeroOdd ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
    }
    return Trimmed(out);
  }
  // JIS text is taken byte by byte as Latin-1, not decoded as JIS.
  if (code.startsWith("JIS")) return Trimmed(QString::fromLatin1(text));
  return Trimmed(DecodeExifText(text));
}

TPackParams PackParamsFromExif(const TExifItems& items) {
  TPackParams p;
  p.HasExif = !items.isEmpty();
  if (!p.HasExif) return p;
  p.ExifImageWidth = Int(items, 40962, 0);
  p.ExifImageHeight = Int(items, 40963, 0);
  p.ImageDescription = Text(items, 270);
  p.DateTime = Text(items, 306);
  // Falls back to the original date tag when the date tag is empty.
  if (p.DateTime.isEmpty()) p.DateTime = Text(items, 36867);
  p.Model = Text(items, 272);
  p.Software = Text(items, 305);
  p.Artist = Text(items, 315);
  p.Copyright = Text(items, 33432);
  // Set whenever the tag exists, even if it decodes to empty text, so the comment then replaces
  // Meta.Comment.
  if (const TExifItem* c = FindItem(items, 37510)) {
    p.HasUserComment = true;
    p.UserComment = DecodeUserComment(c->Value);
  }
  p.ApertureValue = Real(items, 37378);
  p.FNumber = Real(items, 33437);
  p.ExposureTime = Real(items, 33434);
  p.IsoSpeed = Int(items, 34855, 0);
  p.Orientation = Int(items, 274, 0);
  p.ColorSpace = Int(items, 40961, 0);
  p.ShutterSpeedValue = Real(items, 37377);
  p.FocalLength = Real(items, 37386);
  p.SubjectDistanceRange = Int(items, 41996, -1);
  p.SubjectDistance = Real(items, 37382);
  p.SceneCaptureType = Int(items, 41990, -1);
  p.Sharpness = Int(items, 41994, -1);
  p.Saturation = Int(items, 41993, -1);
  p.WhiteBalance = Int(items, 41987, -1);
  return p;
}

void CompletePackParams(TPackParams& p, const TRawIdentity& raw) {
  // Without a maker or model the identification counts as empty and nothing is filled, not even
  // HasExif.
  const bool any = !raw.Make.isEmpty() || !raw.Model.isEmpty();
  if (!any) return;
  p.HasExif = true;
  if (p.Model.isEmpty()) p.Model = raw.Model;
  if (p.ImageDescription.isEmpty()) p.ImageDescription = raw.Description.trimmed();
  if (p.Artist.isEmpty()) p.Artist = raw.Artist.trimmed();
  if (p.DateTime.isEmpty()) p.DateTime = TimestampText(raw.Timestamp);
  if (p.IsoSpeed == 0 && raw.IsoSpeed > 0) p.IsoSpeed = std::int32_t(std::lround(raw.IsoSpeed));
  if (p.FNumber == 0 && raw.FNumber > 0) p.FNumber = raw.FNumber;
  // APEX aperture from the f-number: f/2.8 gives 2·log2(2.8) ≈ 2.97; also filled when FNumber came
  // from EXIF but the aperture tag was absent.
  if (p.ApertureValue == 0 && p.FNumber > 0) p.ApertureValue = 2 * std::log2(p.FNumber);
  if (p.ExposureTime == 0 && raw.ExposureTime > 0) p.ExposureTime = raw.ExposureTime;
  // APEX shutter speed: 1/250 s gives -log2(0.004) ≈ 7.97.
  if (p.ShutterSpeedValue == 0 && p.ExposureTime > 0) p.ShutterSpeedValue = -std::log2(p.ExposureTime);
  if (p.FocalLength == 0 && raw.FocalLength > 0) p.FocalLength = raw.FocalLength;
  // Orientation 0 means EXIF had none; LibRaw's value is then used, 1 when the file records no
  // turn.
  if (p.Orientation == 0) p.Orientation = raw.ExifOrientation;
}

TPackParams ReadPackParams(const codecs::ByteSource& source, const QString& fileName, TExifItems* rawExif) {
  if (rawExif) rawExif->clear();
  if (source.Size() == 0) return {};
  const TPictureFormat format = DetectPictureFormat(source, fileName);
  // Formats without EXIF give empty params and, with rawExif already cleared, no items.
  if (!FormatRow(format).CarriesExif) return {};
  codecs::SourceDevice device(source);
  const TExifItems items = ReadExifItems(device);
  TPackParams p = PackParamsFromExif(items);
  if (format != TPictureFormat::CameraRaw) return p;
  TRawIdentity raw;
  // A failed or skipped identification still leaves the EXIF params, and rawExif is built without
  // LibRaw's values.
  const bool identified = PackPluginAvailable(kRawPlugin) && IdentifyRawSource(source, raw);
  if (identified) CompletePackParams(p, raw);
  if (rawExif) *rawExif = CameraRawExifItems(items, identified ? &raw : nullptr);
  return p;
}

void FillMetaFromImageEn(TQELMetaData& Meta, const TPackParams& P) {
  Meta.HasExif = P.HasExif;
  if (!P.HasExif) return;
  TExifData& e = Meta.Exif;
  if (P.ExifImageWidth > 0 && P.ExifImageHeight > 0) {
    e.ImageWidth = P.ExifImageWidth;
    e.ImageHeight = P.ExifImageHeight;
  }
  e.ImageDescription = DecodeExifText(P.ImageDescription);
  e.DateTime = ParseExifDate(P.DateTime);
  e.Model = DecodeExifText(P.Model);
  e.Software = DecodeExifText(P.Software);
  e.Artist = DecodeExifText(P.Artist);
  e.Copyright = DecodeExifText(P.Copyright);
  if (P.HasUserComment) Meta.Comment = P.UserComment;
  e.ApertureValue = P.ApertureValue;
  e.FNumber = P.FNumber;
  e.ExposureTime = P.ExposureTime;
  e.ISOSpeed = P.IsoSpeed;
  e.Orientation = P.Orientation;
  e.ColorSpace = P.ColorSpace;
  // The APEX value becomes 2^value (7.97 gives about 250, the shutter's reciprocal); if that
  // overflows, the APEX value is kept as it is.
  const double shutter = std::pow(2.0, P.ShutterSpeedValue);
  e.ShutterSpeedValue = std::isfinite(shutter) ? shutter : P.ShutterSpeedValue;
  e.FocalLength = P.FocalLength;
  // Codes outside each table leave the field as it was, including the -1 that Int gives for a
  // missing tag.
  static const char* const kRange[] = {"Unknown", "Macro", "Close", "Distant"};
  if (P.SubjectDistanceRange >= 0 && P.SubjectDistanceRange <= 3)
    e.SubjectDistanceRange = QString::fromLatin1(kRange[P.SubjectDistanceRange]);
  e.SubjectDistance = P.SubjectDistance;
  static const char* const kScene[] = {"Standard", "Landscape", "Portrait", "Night Scene"};
  if (P.SceneCaptureType >= 0 && P.SceneCaptureType <= 3)
    e.SceneCaptureType = QString::fromLatin1(kScene[P.SceneCaptureType]);
  static const char* const kSharpness[] = {"Normal", "Soft", "Hard"};
  if (P.Sharpness >= 0 && P.Sharpness <= 2) e.Sharpness = QString::fromLatin1(kSharpness[P.Sharpness]);
  static const char* const kSaturation[] = {"Normal", "Low", "High"};
  if (P.Saturation >= 0 && P.Saturation <= 2) e.Saturation = QString::fromLatin1(kSaturation[P.Saturation]);
  static const char* const kWhiteBalance[] = {"Auto", "Manual"};
  if (P.WhiteBalance >= 0 && P.WhiteBalance <= 1)
    e.WhiteBalance = QString::fromLatin1(kWhiteBalance[P.WhiteBalance]);
}

}  // namespace pack
