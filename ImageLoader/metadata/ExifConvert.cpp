#include "ImageLoader/metadata/ExifConvert.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
T ValueAt(const TExifItem& item, int index, int elementSize) {
  T v{};
  if (qint64(index + 1) * elementSize <= item.Value.size())
    std::memcpy(&v, item.Value.constData() + qint64(index) * elementSize, sizeof(T));
  return v;
}

// The first value of a numeric item as an integer, whatever its type.
qint64 FirstInteger(const TExifItem& item) {
  switch (item.Type) {
    case ttByte: case ttUndefined: return ValueAt<quint8>(item, 0, 1);
    case ttSByte: return ValueAt<qint8>(item, 0, 1);
    case ttShort: return ValueAt<quint16>(item, 0, 2);
    case ttSShort: return ValueAt<qint16>(item, 0, 2);
    case ttLong: return ValueAt<quint32>(item, 0, 4);
    case ttSLong: return ValueAt<qint32>(item, 0, 4);
    case ttRational: case ttSRational: case ttFloat: case ttDouble: return 0;
    default: return 0;
  }
}

double FirstReal(const TExifItem& item) {
  switch (item.Type) {
    case ttRational: {
      const quint32 den = ValueAt<quint32>(item, 1, 4);
      return den ? double(ValueAt<quint32>(item, 0, 4)) / den : 0.0;
    }
    case ttSRational: {
      const qint32 den = ValueAt<qint32>(item, 1, 4);
      return den ? double(ValueAt<qint32>(item, 0, 4)) / den : 0.0;
    }
    case ttFloat: return ValueAt<float>(item, 0, 4);
    case ttDouble: return ValueAt<double>(item, 0, 8);
    default: return double(FirstInteger(item));
  }
}

QString Text(const TExifItem& item) { return DecodeExifText(item.Value); }

}  // namespace

QString DecodeExifText(QByteArrayView bytes) {
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes = bytes.first(zero);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return text;
}

void StoreExifField(const TExifItem& item, TExifData& exif) {
  const auto choose = [](qint64 v, std::initializer_list<const char*> names) {
    // names[0] is the answer for any value that has no name of its own.
    const auto* list = names.begin();
    return QString::fromLatin1(v >= 1 && v < qint64(names.size()) ? list[v] : list[0]);
  };
  switch (item.Tag) {
    case 256: exif.ImageWidth = std::int32_t(FirstInteger(item)); break;
    case 257: exif.ImageHeight = std::int32_t(FirstInteger(item)); break;
    case 270: exif.ImageDescription = Text(item); break;
    case 272: exif.Model = Text(item); break;
    case 274: exif.Orientation = std::int32_t(FirstInteger(item)); break;
    case 305: exif.Software = Text(item); break;
    case 315: exif.Artist = Text(item); break;
    case 33432: exif.Copyright = Text(item); break;
    case 33434: exif.ExposureTime = FirstReal(item); break;
    case 33437: exif.FNumber = FirstReal(item); break;
    case 34855: exif.ISOSpeed = std::int32_t(FirstInteger(item)); break;
    case 37377: exif.ShutterSpeedValue = FirstReal(item); break;
    case 37378: exif.ApertureValue = FirstReal(item); break;
    case 37382: exif.SubjectDistance = FirstReal(item); break;
    case 37386: exif.FocalLength = FirstReal(item); break;
    case 40961: exif.ColorSpace = std::int32_t(FirstInteger(item)); break;
    case 41987: exif.WhiteBalance = choose(FirstInteger(item), {"Auto", "Manual"}); break;
    case 41990:
      exif.SceneCaptureType =
          choose(FirstInteger(item), {"Standard", "Landscape", "Portrait", "Night Scene"});
      break;
    case 41993: exif.Saturation = choose(FirstInteger(item), {"Normal", "Low", "High"}); break;
    case 41994: exif.Sharpness = choose(FirstInteger(item), {"Normal", "Soft", "Hard"}); break;
    case 41996:
      exif.SubjectDistanceRange =
          choose(FirstInteger(item), {"Unknown", "Macro", "Close", "Distant"});
      break;
    default: break;
  }
}

bool ExifItemToTag(const TExifItem& item, TExifTag& tag) {
  // Values are counted from the bytes at hand, whatever Count claims.
  const int typeSize = TiffTypeSize(item.Type);
  if (typeSize == 0) return false;
  const int n = int(std::min<qint64>(item.Count, item.Value.size() / typeSize));
  tag.Tag = item.Tag;
  tag.Size = int(item.Value.size());
  tag.SourceOffset = item.SourceOffset;
  switch (item.Type) {
    case ttByte:
    case ttUndefined:
      tag.Kind = item.Type == ttByte ? ekByte : ekUndefined;
      tag.Value = item.Value;
      return true;
    case ttAscii: {
      tag.Kind = ekAscii;
      const qsizetype zero = item.Value.indexOf('\0');
      tag.Value = zero >= 0 ? item.Value.first(zero) : item.Value;
      return true;
    }
    case ttShort:
    case ttLong:
    case ttSLong: {
      TExifIntegers values;
      values.reserve(n);
      for (int i = 0; i < n; ++i)
        values.append(item.Type == ttShort  ? qint64(ValueAt<quint16>(item, i, 2))
                      : item.Type == ttLong ? qint64(ValueAt<quint32>(item, i, 4))
                                            : qint64(ValueAt<qint32>(item, i, 4)));
      tag.Kind = item.Type == ttShort ? ekShort : item.Type == ttLong ? ekLong : ekSLong;
      tag.Value = std::move(values);
      return true;
    }
    case ttRational:
    case ttSRational: {
      TRational values;
      values.reserve(2 * n);
      for (int i = 0; i < 2 * n; ++i) values.append(ValueAt<qint32>(item, i, 4));
      tag.Kind = item.Type == ttRational ? ekRational : ekSRational;
      tag.Value = std::move(values);
      return true;
    }
    default:
      return false;
  }
}

int StoreExifItems(const TExifItems& items, TQELMetaData& meta) {
  if (!items.isEmpty()) meta.HasExif = true;
  int added = 0;
  for (const TExifItem& item : items) {
    StoreExifField(item, meta.Exif);
    TExifTag tag;
    if (!ExifItemToTag(item, tag)) continue;
    meta.ExifTags.Add() = std::move(tag);
    ++added;
  }
  return added;
}

TExifIfd ExifIfdOfTag(int tag) {
  if (tag >= 0 && tag <= 0xFF) return TExifIfd::Gps;
  switch (tag) {
    case 33434: case 33437: case 34850: case 34852: case 34855: case 34856:
    case 34864: case 34865: case 34866: case 34867: case 34868: case 34869:
    case 36864: case 36867: case 36868: case 36880: case 36881: case 36882:
    case 37121: case 37122: case 37396: case 37500: case 37510:
    case 37520: case 37521: case 37522:
    case 42016: case 42032: case 42033: case 42034: case 42035: case 42036: case 42037:
    case 42080: case 42081: case 42082: case 42240:
      return TExifIfd::Exif;
    default: break;
  }
  if ((tag >= 37377 && tag <= 37386) || (tag >= 37888 && tag <= 37893) ||
      (tag >= 40960 && tag <= 40964) || (tag >= 41483 && tag <= 41495) ||
      (tag >= 41728 && tag <= 41730) || (tag >= 41985 && tag <= 41996) ||
      (tag >= 42038 && tag <= 42043))
    return TExifIfd::Exif;
  return TExifIfd::Ifd0;
}

namespace {

template <typename T>
void Append(QByteArray& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

}  // namespace

bool ExifTagToItem(const TExifTag& tag, TExifItem& item) {
  if (tag.Tag < 0 || tag.Tag > 0xFFFF) return false;
  item = TExifItem{};
  item.Tag = quint16(tag.Tag);
  item.Ifd = ExifIfdOfTag(tag.Tag);
  item.SourceOffset = tag.SourceOffset;
  switch (tag.Kind) {
    case ekByte:
    case ekUndefined: {
      const QByteArray* bytes = tag.Bytes();
      if (!bytes || bytes->isEmpty()) return false;
      item.Type = tag.Kind == ekByte ? ttByte : ttUndefined;
      item.Value = *bytes;
      break;
    }
    case ekAscii: {
      const QByteArray* text = tag.Bytes();
      if (!text) return false;
      item.Type = ttAscii;
      const qsizetype zero = text->indexOf('\0');
      item.Value = zero >= 0 ? text->first(zero) : *text;
      item.Value.append('\0');
      break;
    }
    case ekShort:
    case ekLong:
    case ekSLong: {
      const TExifIntegers* values = tag.Integers();
      if (!values || values->isEmpty()) return false;
      if (tag.Kind == ekSLong && values->size() == 1 && values->front() == 0) return false;
      item.Type = tag.Kind == ekShort ? ttShort : tag.Kind == ekLong ? ttLong : ttSLong;
      for (qint64 v : *values) {
        if (tag.Kind == ekShort)
          Append(item.Value, quint16(v));
        else
          Append(item.Value, quint32(v));
      }
      break;
    }
    case ekRational:
    case ekSRational: {
      const TRational* values = tag.Rational();
      if (!values || values->size() < 2) return false;
      item.Type = tag.Kind == ekRational ? ttRational : ttSRational;
      for (qsizetype i = 0; i + 1 < values->size(); i += 2) {
        Append(item.Value, (*values)[i]);
        Append(item.Value, (*values)[i + 1]);
      }
      break;
    }
    default:
      return false;
  }
  item.Count = quint32(item.Value.size() / TiffTypeSize(item.Type));
  return true;
}
