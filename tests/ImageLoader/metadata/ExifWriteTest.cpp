// From property items to the metadata object and back into an EXIF block:
// parsed fields, raw tags with every value, write-back that matches the
// written picture, and the size limit of one JPEG segment.
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "ImageLoader/metadata/JpegSegments.h"
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace test;

namespace {

const TExifItem* Find(const TExifItems& items, int tag) {
  for (const TExifItem& i : items)
    if (i.Tag == tag) return &i;
  return nullptr;
}

quint32 FirstNumber(const TExifItem& item) {
  return item.Type == ttShort ? qFromUnaligned<quint16>(item.Value.constData())
                              : qFromUnaligned<quint32>(item.Value.constData());
}

// A camera JPEG's EXIF in Motorola order, as many cameras write it.
QByteArray CameraTiff() {
  const bool le = false;
  return Tiff(le,
              {Ascii(271, "Maker\0"), Ascii(272, "Model 7\0"), Entry(le, 274, ttShort, {6}),
               Entry(le, 282, ttRational, {72, 1}), Entry(le, 296, ttShort, {2}),
               Ascii(306, "2024:05:01 10:00:00\0"), Entry(le, 531, ttShort, {1})},
              {Entry(le, 33434, ttRational, {1, 250}), Entry(le, 33437, ttRational, {28, 10}),
               Entry(le, 34855, ttShort, {200, 400}), {36864, ttUndefined, 4, "0231"},
               Entry(le, 37380, ttSRational, {-1, 3}), Entry(le, 37386, ttRational, {50, 1}),
               {37510, ttUndefined, 12, QByteArray("ASCII\0\0\0Hi!!", 12)},
               Entry(le, 40961, ttShort, {65535}), Entry(le, 40962, ttLong, {4000}),
               Entry(le, 40963, ttLong, {3000}), Entry(le, 41987, ttShort, {2}),
               Entry(le, 41990, ttShort, {3}), Entry(le, 41996, ttShort, {9})},
              {{0, ttByte, 4, QByteArray("\2\3\0\0", 4)}, Ascii(1, "N\0"),
               Entry(le, 2, ttRational, {51, 1, 30, 1, 1234, 100}), Ascii(3, "W\0"),
               Entry(le, 4, ttRational, {0, 1, 7, 1, 3999, 100}), Entry(le, 5, ttByte, {0}),
               Entry(le, 6, ttRational, {35, 1}), Entry(le, 7, ttRational, {10, 1, 0, 1, 0, 1}),
               Ascii(29, "2024:05:01\0")},
              {Entry(le, 259, ttShort, {6}), Entry(le, 513, ttLong, {900}), Entry(le, 514, ttLong, {5000})});
}

TQELMetaData LoadedMeta(const QByteArray& tiff) {
  TQELMetaData meta;
  StoreExifItems(ReadTiffExifItems(tiff), meta);
  return meta;
}

TEST(ExifConvert, ParsedFieldsTakeTheFirstValue) {
  const TQELMetaData meta = LoadedMeta(CameraTiff());
  EXPECT_TRUE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Model, "Model 7");
  EXPECT_EQ(meta.Exif.Orientation, 6);
  EXPECT_DOUBLE_EQ(meta.Exif.ExposureTime, 0.004);
  EXPECT_DOUBLE_EQ(meta.Exif.FNumber, 2.8);
  EXPECT_EQ(meta.Exif.ISOSpeed, 200);
  EXPECT_DOUBLE_EQ(meta.Exif.FocalLength, 50.0);
  EXPECT_EQ(meta.Exif.ColorSpace, 65535);
  EXPECT_EQ(meta.Exif.WhiteBalance, "Auto");
  EXPECT_EQ(meta.Exif.SceneCaptureType, "Night Scene");
  EXPECT_EQ(meta.Exif.SubjectDistanceRange, "Unknown");
  EXPECT_TRUE(meta.Exif.Copyright.isEmpty());
  EXPECT_EQ(meta.Exif.ImageWidth, 0);
}

TEST(ExifConvert, NamedValuesAndZeroDenominator) {
  struct Case { int tag; long long value; QString TExifData::*field; const char* text; };
  const Case cases[] = {
      {41987, 0, &TExifData::WhiteBalance, "Auto"}, {41987, 1, &TExifData::WhiteBalance, "Manual"},
      {41990, 0, &TExifData::SceneCaptureType, "Standard"},
      {41990, 2, &TExifData::SceneCaptureType, "Portrait"},
      {41993, 1, &TExifData::Saturation, "Low"}, {41993, 7, &TExifData::Saturation, "Normal"},
      {41994, 2, &TExifData::Sharpness, "Hard"}, {41996, 1, &TExifData::SubjectDistanceRange, "Macro"},
      {41996, 3, &TExifData::SubjectDistanceRange, "Distant"},
  };
  for (const Case& c : cases) {
    TExifData exif;
    StoreExifField({std::uint16_t(c.tag), ttShort, 1, HostNumbers(ttShort, {c.value}), TExifIfd::Exif}, exif);
    EXPECT_EQ(exif.*c.field, c.text) << c.tag << " = " << c.value;
  }
  TExifData exif;
  exif.FNumber = 9;
  StoreExifField({33437, ttRational, 1, HostNumbers(ttRational, {28, 0}), TExifIfd::Exif}, exif);
  EXPECT_EQ(exif.FNumber, 0.0);
}

TEST(ExifConvert, TextIsUtf8OrLatin1) {
  EXPECT_EQ(DecodeExifText(QByteArray("Caf\xC3\xA9\0junk", 10)), QString::fromUtf8("Café"));
  EXPECT_EQ(DecodeExifText(QByteArray("Caf\xE9", 4)), QString::fromUtf8("Café"));
  EXPECT_EQ(DecodeExifText(QByteArray("\0abc", 4)), QString());
}

// The fault: multi-value tags were cut to their first value. Every value is
// kept in the raw tag and comes back with its count.
TEST(ExifWriteBack, MultiValueGpsTagsRoundTrip) {
  const TExifItems source = ReadTiffExifItems(CameraTiff());
  const TQELMetaData meta = LoadedMeta(CameraTiff());
  const TExifTag* latitude = meta.ExifTags.FindTag(2);
  ASSERT_NE(latitude, nullptr);
  EXPECT_EQ(latitude->Kind, ekRational);
  EXPECT_EQ(latitude->Size, 24);
  EXPECT_EQ(*latitude->Rational(), TRational({51, 1, 30, 1, 1234, 100}));

  const QByteArray written = BuildExifTiff(PrepareExifItems(meta, 0, 0));
  const TExifItems reread = ReadTiffExifItems(written);
  int gps = 0;
  for (const TExifItem& item : source) {
    if (item.Ifd != TExifIfd::Gps) continue;
    ++gps;
    const TExifItem* back = Find(reread, item.Tag);
    ASSERT_NE(back, nullptr) << item.Tag;
    EXPECT_EQ(*back, item) << item.Tag;
  }
  EXPECT_EQ(gps, 9);
  // Other multi-value tags too: both ISO ratings.
  ASSERT_NE(Find(reread, 34855), nullptr);
  EXPECT_EQ(Find(reread, 34855)->Count, 2u);
}

// The written EXIF must not contradict the written picture.
TEST(ExifWriteBack, OrientationAndDimensionsFollowTheOutput) {
  TQELMetaData meta = LoadedMeta(CameraTiff());
  meta.ExifTags.Add() = TExifTag{256, ekShort, 2, TExifIntegers{4000}};
  meta.ExifTags.Add() = TExifTag{257, ekLong, 4, TExifIntegers{3000}};
  meta.Exif.Orientation = 1;  // the worker turned the picture upright
  const TExifItems items = ReadTiffExifItems(BuildExifTiff(PrepareExifItems(meta, 800, 70000)));
  ASSERT_NE(Find(items, 274), nullptr);
  EXPECT_EQ(FirstNumber(*Find(items, 274)), 1u);
  EXPECT_EQ(Find(items, 274)->Type, ttShort);
  EXPECT_EQ(FirstNumber(*Find(items, 40962)), 800u);
  EXPECT_EQ(FirstNumber(*Find(items, 40963)), 70000u);
  EXPECT_EQ(Find(items, 40963)->Type, ttLong);
  EXPECT_EQ(FirstNumber(*Find(items, 256)), 800u);
  EXPECT_EQ(Find(items, 256)->Type, ttShort);
  EXPECT_EQ(FirstNumber(*Find(items, 257)), 70000u);
  // Unrelated tags are copied unchanged.
  EXPECT_EQ(Find(items, 272)->Value, QByteArray("Model 7\0", 8));
  EXPECT_EQ(Find(items, 37380)->Value, HostNumbers(ttSRational, {-1, 3}));
  EXPECT_EQ(Find(items, 37380)->Type, ttSRational);

  // An orientation outside 1..8 is written as 1; none is added when absent.
  meta.Exif.Orientation = 0;
  EXPECT_EQ(FirstNumber(*Find(PrepareExifItems(meta, 800, 600), 274)), 1u);
  TQELMetaData plain = LoadedMeta(Tiff(true, {Ascii(272, "M\0")}));
  plain.Exif.Orientation = 1;
  EXPECT_EQ(Find(PrepareExifItems(plain, 10, 10), 274), nullptr);
  EXPECT_EQ(Find(PrepareExifItems(plain, 10, 10), 40962), nullptr);
}

TEST(ExifWriteBack, NoThumbnailNoLayoutTagsNoIfd1) {
  TQELMetaData meta = LoadedMeta(CameraTiff());
  // Layout tags that another loader may have kept must not come through.
  meta.ExifTags.Add() = TExifTag{513, ekLong, 4, TExifIntegers{900}};
  meta.ExifTags.Add() = TExifTag{273, ekLong, 4, TExifIntegers{8}};
  const QByteArray tiff = BuildExifTiff(PrepareExifItems(meta, 100, 100));
  ASSERT_FALSE(tiff.isEmpty());
  EXPECT_EQ(tiff.left(4), QByteArray("II*\0", 4));
  const int count = qFromLittleEndian<quint16>(tiff.constData() + 8);
  EXPECT_EQ(qFromLittleEndian<quint32>(tiff.constData() + 8 + 2 + 12 * count), 0u) << "IFD1 linked";
  const TExifItems items = ReadTiffExifItems(tiff);
  for (int tag : {513, 514, 273, 259}) EXPECT_EQ(Find(items, tag), nullptr) << tag;
  // Each IFD is sorted ascending.
  for (qsizetype i = 1; i < items.size(); ++i)
    if (items[i].Ifd == items[i - 1].Ifd) {
      EXPECT_LT(items[i - 1].Tag, items[i].Tag);
    }
}

// A camera RAW source's directories describe its sensor data: none of that
// may reach a developed picture, least of all DNGVersion, which would make a
// TIFF output claim to be a DNG.
TEST(ExifWriteBack, TheSensorDataOfARawSourceStaysBehind) {
  TQELMetaData meta = LoadedMeta(CameraTiff());
  const int raw[] = {330,    // sub-IFDs
                     33421, 33422,  // colour filter array
                     50706, 50707, 50710, 50712, 50714, 50717, 50721, 50727, 50740, 50741, 50778,
                     50829, 50830, 50828, 50931, 50964, 51008, 51022, 51041, 51125, 52525};
  for (int tag : raw) meta.ExifTags.Add() = TExifTag{tag, ekLong, 4, TExifIntegers{8}};
  // Near neighbours that describe the picture itself stay.
  meta.ExifTags.Add() = TExifTag{41730, ekUndefined, 8, QByteArray("\2\0\2\0\0\1\1\2", 8)};
  meta.ExifTags.Add() = TExifTag{50898, ekAscii, 6, QByteArray("Title")};
  meta.ExifTags.Add() = TExifTag{50708, ekAscii, 8, QByteArray("Maker X")};   // unique camera model
  meta.ExifTags.Add() = TExifTag{50735, ekAscii, 5, QByteArray("1234")};      // serial number
  const TExifItems items = ReadTiffExifItems(BuildExifTiff(PrepareExifItems(meta, 100, 100)));
  for (int tag : raw) EXPECT_EQ(Find(items, tag), nullptr) << tag;
  for (int tag : {271, 272, 306, 41730, 50898, 50708, 50735}) EXPECT_NE(Find(items, tag), nullptr) << tag;
}

TEST(ExifWriteBack, KindsAsTheWriterPutsThem) {
  TQELMetaData meta;
  meta.HasExif = true;
  meta.ExifTags.Add() = TExifTag{50001, ekSLong, 4, TExifIntegers{0}};
  meta.ExifTags.Add() = TExifTag{50002, ekSLong, 4, TExifIntegers{-5}};
  meta.ExifTags.Add() = TExifTag{50003, ekAscii, 1, QByteArray()};
  meta.ExifTags.Add() = TExifTag{50004, ekShort, 2, QByteArray("wrong form")};
  meta.ExifTags.Add() = TExifTag{50005, ekRational, 8, TRational{1}};
  meta.ExifTags.Add() = TExifTag{50006, ekByte, 0, QByteArray()};
  const TExifItems items = ReadTiffExifItems(BuildExifTiff(PrepareExifItems(meta, 0, 0)));
  EXPECT_EQ(Find(items, 50001), nullptr);
  ASSERT_NE(Find(items, 50002), nullptr);
  EXPECT_EQ(Find(items, 50002)->Value, HostNumbers(ttSLong, {-5}));
  ASSERT_NE(Find(items, 50003), nullptr);
  EXPECT_EQ(Find(items, 50003)->Value, QByteArray(1, '\0'));
  for (int tag : {50004, 50005, 50006}) EXPECT_EQ(Find(items, tag), nullptr) << tag;

  meta.HasExif = false;
  EXPECT_TRUE(PrepareExifItems(meta, 0, 0).isEmpty());
}

// One APP1 segment holds at most 65533 bytes: the largest values go first,
// orientation and dimensions stay.
TEST(ExifWriteBack, FitsOneSegmentDroppingTheLargestFirst) {
  TQELMetaData meta = LoadedMeta(CameraTiff());
  meta.ExifTags.Add() = TExifTag{37500, ekUndefined, 40000, QByteArray(40000, 'M')};  // maker note
  meta.ExifTags.Add() = TExifTag{700, ekByte, 30000, QByteArray(30000, 'X')};
  meta.ExifTags.Add() = TExifTag{270, ekAscii, 20000, QByteArray(19999, 'D')};
  TExifItems written;
  const QByteArray payload = BuildExifApp1Payload(PrepareExifItems(meta, 640, 480), &written);
  ASSERT_FALSE(payload.isEmpty());
  EXPECT_LE(payload.size(), kMaxJpegSegmentPayload);
  EXPECT_TRUE(payload.startsWith(QByteArray("Exif\0\0", 6)));
  const TExifItems items = ReadTiffExifItems(QByteArrayView(payload).sliced(6));
  EXPECT_EQ(items, written);
  EXPECT_EQ(Find(items, 37500), nullptr);
  ASSERT_NE(Find(items, 700), nullptr);
  ASSERT_NE(Find(items, 270), nullptr);
  EXPECT_NE(Find(items, 274), nullptr);
  EXPECT_NE(Find(items, 2), nullptr);
  EXPECT_FALSE(MakeJpegSegment(kJpegApp1, payload).isEmpty());
}

// Maker notes of many cameras (Canon, Panasonic, Sony) point at their values
// with offsets counted from the start of the EXIF structure, so moving one
// breaks it. The write-back keeps a maker note where it lay when it can, and
// otherwise moves it with those offsets fixed.
TEST(ExifWriteBack, MakerNoteKeepsItsPlace) {
  const bool le = true;
  const QByteArray lens("LENS-XYZ-0123456", 16);
  QByteArray note("Panasonic\0\0\0", 12);
  note += Numbers(le, ttShort, {1}) + Numbers(le, ttShort, {0x51}) + Numbers(le, ttShort, {ttAscii}) +
          Numbers(le, ttLong, {16}) + Numbers(le, ttLong, {0}) + Numbers(le, ttLong, {0}) + lens;
  const int pointerAt = 12 + 2 + 8;  // the entry's value offset, inside the note
  // With values on both sides of it in the source; and after source encoding
  // tags that are not written back, so that without care the note would
  // move up by their size.
  for (const int strips : {0, 100, 20000}) {
    SCOPED_TRACE(strips);
    QList<RawEntry> ifd0 = {Ascii(271, "Maker\0")};
    if (strips) ifd0.append({273, ttLong, quint32(strips), QByteArray(strips * 4, '\0')});
    QByteArray tiff = Tiff(le, ifd0,
                           {Entry(le, 33434, ttRational, {1, 250}), {37500, ttUndefined, quint32(note.size()), note},
                            Entry(le, 37386, ttRational, {50, 1})});
    const qsizetype at = tiff.indexOf(note);
    ASSERT_GT(at, 0);
    qToLittleEndian<quint32>(quint32(at + note.size() - lens.size()), tiff.data() + at + pointerAt);
    const TQELMetaData meta = LoadedMeta(tiff);

    const QByteArray written = BuildExifTiff(PrepareExifItems(meta, 0, 0));
    const qsizetype to = written.indexOf(note.first(pointerAt));
    ASSERT_GT(to, 0);
    // Whole, and its entry points at its value wherever the note went.
    EXPECT_EQ(written.mid(to + pointerAt + 4, note.size() - pointerAt - 4), tiff.mid(at + pointerAt + 4, note.size() - pointerAt - 4));
    EXPECT_EQ(written.mid(qFromLittleEndian<quint32>(written.constData() + to + pointerAt), lens.size()), lens);
    const TExifItems reread = ReadTiffExifItems(written);
    ASSERT_NE(Find(reread, 37500), nullptr);
    EXPECT_NE(Find(reread, 37386), nullptr);
    if (strips <= 100) {
      EXPECT_EQ(to, at);
      EXPECT_EQ(written.mid(to, note.size()), tiff.mid(at, note.size()));  // pointer unchanged
      // And inside one JPEG segment, counted from the TIFF header as well.
      const QByteArray payload = BuildExifApp1Payload(PrepareExifItems(meta, 0, 0));
      EXPECT_EQ(payload.indexOf(note.first(pointerAt)) - 6, at);
    } else {
      // A note that lay beyond what one JPEG segment holds cannot keep its
      // place: moved, its offset moved with it.
      EXPECT_NE(to, at);
    }
  }
}

// A TIFF output's EXIF: every directory in its place, the picture's own size
// left to the encoder, nothing Exif records for compressed files only.
TEST(ExifWriteBack, TiffOutputStructureByIfd) {
  TQELMetaData meta = LoadedMeta(CameraTiff());
  meta.ExifTags.Add() = TExifTag{256, ekShort, 2, TExifIntegers{4000}};
  meta.Exif.Orientation = 1;
  TExifItems written;
  const TExifItems items = ReadTiffExifItems(BuildTiffOutputExif(PrepareExifItems(meta, 10, 20), &written));
  EXPECT_EQ(items, written);
  auto find = [&](int tag, TExifIfd ifd) -> const TExifItem* {
    for (const TExifItem& i : items)
      if (i.Tag == tag && i.Ifd == ifd) return &i;
    return nullptr;
  };
  EXPECT_EQ(find(256, TExifIfd::Ifd0), nullptr);
  EXPECT_EQ(FirstNumber(*find(274, TExifIfd::Ifd0)), 1u);
  EXPECT_NE(find(33434, TExifIfd::Exif), nullptr);
  EXPECT_EQ(find(40962, TExifIfd::Exif), nullptr);
  EXPECT_EQ(find(2, TExifIfd::Gps)->Count, 3u);
}

// A real JPEG carrying the written segment decodes and reads back.
TEST(ExifWriteBack, LibjpegAcceptsTheSegment) {
  TQELMetaData meta = LoadedMeta(CameraTiff());
  meta.Exif.Orientation = 1;
  const QByteArray payload = BuildExifApp1Payload(PrepareExifItems(meta, 16, 8));
  const QByteArray jpeg = EncodeJpeg(16, 8, {{0xE1, payload}});
  int w = 0, h = 0;
  ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h));
  EXPECT_EQ(w, 16);
  const TExifItems items = ReadExifItems(jpeg);
  EXPECT_EQ(FirstNumber(*Find(items, 274)), 1u);
  EXPECT_EQ(FirstNumber(*Find(items, 40962)), 16u);
  EXPECT_EQ(FirstNumber(*Find(items, 40963)), 8u);
}

}  // namespace

namespace {

const TExifItem* FindIn(const TExifItems& items, int tag, TExifIfd ifd) {
  for (const TExifItem& i : items)
    if (i.Tag == tag && i.Ifd == ifd) return &i;
  return nullptr;
}

}  // namespace

// Every value keeps its count and bytes as read, unless the program changed
// the tag. The faults: an empty GPS reference of two zero bytes came out as
// one ("Non-standard count"), and texts of no bytes were left out.
TEST(ExifWriteBack, ValuesKeepTheirCountAndBytesAsRead) {
  const bool le = true;
  const QByteArray source =
      Tiff(le,
           {{270, ttAscii, 0, {}}, {271, ttAscii, 8, QByteArray("Cam\0\0\0\0\0", 8)}, {272, ttAscii, 0, {}},
            Ascii(305, "Tool 1\0"), {33432, ttAscii, 0, {}}},
           {Entry(le, 33434, ttRational, {1, 250}), {37396, ttShort, 0, {}}},
           {{1, ttAscii, 2, QByteArray(2, '\0')}, {16, ttAscii, 2, QByteArray(2, '\0')}, Ascii(3, "W\0"),
            {29, ttAscii, 11, QByteArray("2024:05:01\0", 11)}});
  TQELMetaData meta = LoadedMeta(source);
  // The one tag the program changes is written as it now says.
  for (int i = 0; i < meta.ExifTags.Count(); ++i)
    if (meta.ExifTags[i].Tag == 305) meta.ExifTags[i].Value = QByteArray("Pictavo");
  const TExifItems read = ReadTiffExifItems(source);
  const TExifItems written = ReadTiffExifItems(BuildExifTiff(PrepareExifItems(meta, 0, 0)));

  struct Case {
    int tag;
    TExifIfd ifd;
  };
  for (const Case& c : {Case{270, TExifIfd::Ifd0}, Case{271, TExifIfd::Ifd0}, Case{272, TExifIfd::Ifd0},
                        Case{33432, TExifIfd::Ifd0}, Case{37396, TExifIfd::Exif}, Case{1, TExifIfd::Gps},
                        Case{16, TExifIfd::Gps}, Case{3, TExifIfd::Gps}, Case{29, TExifIfd::Gps}}) {
    SCOPED_TRACE(c.tag);
    const TExifItem* before = FindIn(read, c.tag, c.ifd);
    const TExifItem* after = FindIn(written, c.tag, c.ifd);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Type, before->Type);
    EXPECT_EQ(after->Count, before->Count);
    EXPECT_EQ(after->Value, before->Value);
  }
  const TExifItem* software = FindIn(written, 305, TExifIfd::Ifd0);
  ASSERT_NE(software, nullptr);
  EXPECT_EQ(software->Value, QByteArray("Pictavo\0", 8));
}
