/*
 * Converts between raw EXIF items (type, count, value bytes) and the metadata model: the named
 * fields of TExifData, the typed TExifTag list, and back to items for writing. Reading goes item
 * by item through StoreExifField and ExifItemToTag; the tag keeps a shared copy of its source
 * item. ExifTagToItem checks that copy with AsRead and, when the tag still says what it said,
 * writes the source bytes back unchanged; otherwise it encodes the tag's values afresh. Values are
 * copied out with memcpy in host byte order, and text is read as UTF-8 with a Latin-1 fallback.
 */
#include "ImageLoader/metadata/ExifConvert.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// Answers a zero value instead of reading past the bytes: for a 6-byte SHORT item, index 2 reads
// bytes 4 and 5, index 3 answers 0.
template <typename T>
T ValueAt(const TExifItem& item, int index, int elementSize) {
  T v{};
  if (qint64(index + 1) * elementSize <= item.Value.size())
    std::memcpy(&v, item.Value.constData() + qint64(index) * elementSize, sizeof(T));
  return v;
}

// The first value of a numeric item as an integer, whatever its type.
qint64 FirstInteger(const TExifItem& item) {
  // Real types answer 0 here; FirstReal is the reader for them.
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

// Rationals take value 0 as numerator and value 1 as denominator, 0.0 for a zero denominator;
// integer types fall back to FirstInteger, so a SHORT 400 gives 400.0.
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
  // Text ends at the first NUL, so padding and bytes after it are dropped.
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes = bytes.first(zero);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  // Bytes that are not valid UTF-8 are taken as Latin-1, which decodes any byte sequence.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return text;
}

void StoreExifField(const TExifItem& item, TExifData& exif) {
  // The parsed fields are IFD0 and Exif IFD tags; GPS and interoperability
  // tag numbers mean other things.
  if (item.Ifd == TExifIfd::Gps || item.Ifd == TExifIfd::Interop) return;
  // With {"Normal", "Low", "High"}, 2 gives "High", while 0, -1 and 5 all give "Normal".
  const auto choose = [](qint64 v, std::initializer_list<const char*> names) {
    // names[0] is the answer for any value that has no name of its own.
    const auto* list = names.begin();
    return QString::fromLatin1(v >= 1 && v < qint64(names.size()) ? list[v] : list[0]);
  };
  switch (item.Tag) {
    // Integer fields take the first value cut to 32 bits; an item of a real type stores 0 through
    // FirstInteger.
    case 256: exif.ImageWidth = std::int32_t(FirstInteger(item)); break;
    case 257: exif.ImageHeight = std::int32_t(FirstInteger(item)); break;
    case 270: exif.ImageDescription = Text(item); break;
    case 272: exif.Model = Text(item); break;
    case 274: exif.Orientation = std::int32_t(FirstInteger(item)); break;
    case 305: exif.Software = Text(item); break;
    case 315: exif.Artist = Text(item); break;
    case 33432: exif.Copyright = Text(item); break;
    // Real fields accept any numeric type, since FirstReal falls back to the integer reading.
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

namespace {

// Kind and Value of the tag for an item.
bool SetTagValue(const TExifItem& item, TExifTag& tag) {
  // Values are counted from the bytes at hand, whatever Count claims.
  const int typeSize = TiffTypeSize(item.Type);
  // A type of no known size cannot be counted, so no tag is made from it.
  if (typeSize == 0) return false;
  // n is the smaller of Count and the whole values in the bytes: Count 5 with 6 bytes of SHORT
  // gives n 3.
  const int n = int(std::min<qint64>(item.Count, item.Value.size() / typeSize));
  tag.Tag = item.Tag;
  // Size is the byte length of the value, not the number of values.
  tag.Size = int(item.Value.size());
  tag.SourceOffset = item.SourceOffset;
  tag.Ifd = item.Ifd;
  tag.MakerNote = item.MakerNote;
  switch (item.Type) {
    case ttByte:
    case ttUndefined:
      tag.Kind = item.Type == ttByte ? ekByte : ekUndefined;
      // Byte and undefined values keep all their bytes, whatever n says.
      tag.Value = item.Value;
      return true;
    case ttAscii: {
      tag.Kind = ekAscii;
      const qsizetype zero = item.Value.indexOf('\0');
      // The terminating NUL and anything after it are dropped; ExifTagToItem appends one NUL
      // again.
      tag.Value = zero >= 0 ? item.Value.first(zero) : item.Value;
      return true;
    }
    case ttShort:
    case ttLong:
    case ttSLong:
    case ttSByte:
    case ttSShort: {
      TExifIntegers values;
      values.reserve(n);
      for (int i = 0; i < n; ++i) {
        switch (item.Type) {
          case ttShort: values.append(ValueAt<quint16>(item, i, 2)); break;
          case ttLong: values.append(ValueAt<quint32>(item, i, 4)); break;
          case ttSLong: values.append(ValueAt<qint32>(item, i, 4)); break;
          case ttSByte: values.append(ValueAt<qint8>(item, i, 1)); break;
          // The remaining kind in this group is SSHORT.
          default: values.append(ValueAt<qint16>(item, i, 2)); break;
        }
      }
      tag.Kind = item.Type == ttShort   ? ekShort
                 : item.Type == ttLong  ? ekLong
                 : item.Type == ttSLong ? ekSLong
                 : item.Type == ttSByte ? ekSByte
                                        : ekSShort;
      tag.Value = std::move(values);
      return true;
    }
    case ttRational:
    case ttSRational: {
      TRational values;
      values.reserve(2 * n);
      // Each rational adds two values, numerator then denominator, both read as qint32 for signed
      // and unsigned items alike.
      for (int i = 0; i < 2 * n; ++i) values.append(ValueAt<qint32>(item, i, 4));
      tag.Kind = item.Type == ttRational ? ekRational : ekSRational;
      tag.Value = std::move(values);
      return true;
    }
    case ttFloat:
    case ttDouble: {
      TExifReals values;
      values.reserve(n);
      for (int i = 0; i < n; ++i)
        values.append(item.Type == ttFloat ? double(ValueAt<float>(item, i, 4)) : ValueAt<double>(item, i, 8));
      tag.Kind = item.Type == ttFloat ? ekFloat : ekDouble;
      tag.Value = std::move(values);
      return true;
    }
    default:
      return false;
  }
}

// The tag still says what the item it was read from said.
bool AsRead(const TExifTag& tag) {
  // A tag with no source item, or whose tag number was changed, counts as edited.
  if (!tag.Read || tag.Read->Tag != tag.Tag) return false;
  TExifTag fresh;
  // The source item is decoded afresh and compared by kind and value, so any change to either
  // makes ExifTagToItem encode the tag anew.
  return SetTagValue(*tag.Read, fresh) && fresh.Kind == tag.Kind && fresh.Value == tag.Value;
}

}  // namespace

bool ExifItemToTag(const TExifItem& item, TExifTag& tag) {
  if (!SetTagValue(item, tag)) return false;
  // The shared copy is what AsRead later decodes again to tell an unedited tag from an edited one.
  tag.Read = std::make_shared<const TExifItem>(item);
  return true;
}

int StoreExifItems(const TExifItems& items, TQELMetaData& meta) {
  // HasExif is set for any non-empty list, even when no item becomes a tag.
  if (!items.isEmpty()) meta.HasExif = true;
  int added = 0;
  for (const TExifItem& item : items) {
    // Named fields are filled from every item, including those SetTagValue refuses for their type.
    StoreExifField(item, meta.Exif);
    TExifTag tag;
    if (!ExifItemToTag(item, tag)) continue;
    meta.ExifTags.Add() = std::move(tag);
    ++added;
  }
  // The count is of tags added, which may be fewer than the items.
  return added;
}

// Picks an IFD for a tag with none recorded: numbers 0 to 255 go to GPS, the listed numbers and
// ranges to the Exif IFD, all others to IFD0. For example 37380 lies in 37377-37386 and goes to
// Exif, 256 goes to IFD0.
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
  // Bytes are appended in host order with the width of T: a qint8 adds one byte, a quint16 two.
  out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

}  // namespace

bool ExifTagToItem(const TExifTag& tag, TExifItem& item, QString* whyNot) {
  auto refuse = [whyNot](const char* reason) {
    if (whyNot) *whyNot = QString::fromLatin1(reason);
    return false;
  };
  // Cleared first, so a success or the silent SLONG skip leaves whyNot empty.
  if (whyNot) whyNot->clear();
  if (tag.Tag < 0 || tag.Tag > 0xFFFF) return refuse("its tag number is out of range");
  // The item is reset only after the tag number passes, so an out-of-range number leaves the
  // caller's item untouched.
  item = TExifItem{};
  item.Tag = quint16(tag.Tag);
  // An IFD recorded on the tag wins; otherwise it is derived from the tag number.
  item.Ifd = tag.Ifd ? *tag.Ifd : ExifIfdOfTag(tag.Tag);
  item.SourceOffset = tag.SourceOffset;
  item.MakerNote = tag.MakerNote;
  // An SLONG tag whose single value is 0 is not written: a rule of the
  // write-back, not a loss to report.
  if (const TExifIntegers* v = tag.Integers(); tag.Kind == ekSLong && v && v->size() == 1 && v->front() == 0)
    return false;
  // An unedited tag copies its source item's type, count and bytes, so an ASCII value with bytes
  // after its NUL keeps them, and a Count larger than the bytes stays as read.
  if (AsRead(tag)) {
    item.Type = tag.Read->Type;
    item.Count = tag.Read->Count;
    item.Value = tag.Read->Value;
    return true;
  }
  const char* const kWrongForm = "its value does not match its type";
  switch (tag.Kind) {
    case ekByte:
    case ekUndefined: {
      const QByteArray* bytes = tag.Bytes();
      if (!bytes) return refuse(kWrongForm);
      // An empty byte value is refused, while an empty ASCII text is allowed and becomes a single
      // NUL.
      if (bytes->isEmpty()) return refuse("it holds no value");
      item.Type = tag.Kind == ekByte ? ttByte : ttUndefined;
      item.Value = *bytes;
      break;
    }
    case ekAscii: {
      const QByteArray* text = tag.Bytes();
      if (!text) return refuse(kWrongForm);
      item.Type = ttAscii;
      const qsizetype zero = text->indexOf('\0');
      item.Value = zero >= 0 ? text->first(zero) : *text;
      // Exactly one NUL ends the text, and Count includes it: "abc" gives Count 4.
      item.Value.append('\0');
      break;
    }
    case ekShort:
    case ekLong:
    case ekSLong:
    case ekSByte:
    case ekSShort: {
      const TExifIntegers* values = tag.Integers();
      if (!values) return refuse(kWrongForm);
      if (values->isEmpty()) return refuse("it holds no value");
      switch (tag.Kind) {
        case ekShort: item.Type = ttShort; break;
        case ekLong: item.Type = ttLong; break;
        case ekSLong: item.Type = ttSLong; break;
        case ekSByte: item.Type = ttSByte; break;
        default: item.Type = ttSShort; break;
      }
      for (qint64 v : *values) {
        switch (tag.Kind) {
          // Each value is cut to the width of its kind: SSHORT -1 writes two 0xFF bytes, and a
          // LONG keeps only its low 32 bits.
          case ekSByte: Append(item.Value, qint8(v)); break;
          case ekShort: case ekSShort: Append(item.Value, quint16(v)); break;
          default: Append(item.Value, quint32(v)); break;
        }
      }
      break;
    }
    case ekRational:
    case ekSRational: {
      const TRational* values = tag.Rational();
      if (!values) return refuse(kWrongForm);
      if (values->size() < 2) return refuse("it holds no value");
      item.Type = tag.Kind == ekRational ? ttRational : ttSRational;
      // A last value without its partner is left out: five values give two rationals.
      for (qsizetype i = 0; i + 1 < values->size(); i += 2) {
        Append(item.Value, (*values)[i]);
        Append(item.Value, (*values)[i + 1]);
      }
      break;
    }
    case ekFloat:
    case ekDouble: {
      const TExifReals* values = tag.Reals();
      if (!values) return refuse(kWrongForm);
      if (values->isEmpty()) return refuse("it holds no value");
      item.Type = tag.Kind == ekFloat ? ttFloat : ttDouble;
      for (double v : *values) {
        if (tag.Kind == ekFloat) Append(item.Value, float(v));
        else Append(item.Value, v);
      }
      break;
    }
    default:
      return refuse("its type is unknown");
  }
  // Count comes from the bytes written: three rationals, 24 bytes, give Count 3.
  item.Count = quint32(item.Value.size() / TiffTypeSize(item.Type));
  return true;
}
