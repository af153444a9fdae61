// The directories of an EXIF structure kept apart and whole: pointers of any
// integer type, each tag in the IFD it was read from, the interoperability
// IFD, the signed and floating-point types, and the EXIF a PNG holds.
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QtEndian>

#include <algorithm>

#include <gtest/gtest.h>

using namespace test;

namespace {

const TExifItem* Find(const TExifItems& items, int tag, TExifIfd ifd) {
  for (const TExifItem& i : items)
    if (i.Tag == tag && i.Ifd == ifd) return &i;
  return nullptr;
}

TQELMetaData LoadedMeta(const QByteArray& tiff) {
  TQELMetaData meta;
  StoreExifItems(ReadTiffExifItems(tiff), meta);
  return meta;
}

// Source structure -> metadata object -> written structure -> items.
TExifItems WrittenBack(const QByteArray& tiff) {
  return ReadTiffExifItems(BuildExifTiff(PrepareExifItems(LoadedMeta(tiff), 0, 0)));
}

class ExifByteOrder : public ::testing::TestWithParam<bool> {};

// The fault: a pointer stored as anything but LONG lost the whole Exif IFD
// or all GPS. Every integer type cameras and editors write leads there.
TEST_P(ExifByteOrder, PointersOfAnyIntegerTypeLeadToTheirIfd) {
  const bool little = GetParam();
  const std::uint16_t types[] = {ttLong, ttSLong, ttShort, ttSShort, 13 /* IFD */, ttByte};
  for (std::uint16_t type : types) {
    SCOPED_TRACE(type);
    QByteArray tiff = Tiff(little, {Ascii(272, "Cam\0")}, {Entry(little, 33434, ttRational, {1, 250})},
                           {Ascii(1, "N\0"), Entry(little, 2, ttRational, {51, 1, 30, 1, 0, 1})});
    RetypePointer(tiff, little, kTagExifIfdPointer, type);
    RetypePointer(tiff, little, kTagGpsIfdPointer, type);
    const TExifItems items = ReadTiffExifItems(tiff);
    EXPECT_NE(Find(items, 272, TExifIfd::Ifd0), nullptr);
    ASSERT_NE(Find(items, 33434, TExifIfd::Exif), nullptr);
    EXPECT_EQ(Find(items, 33434, TExifIfd::Exif)->Value, HostNumbers(ttRational, {1, 250}));
    ASSERT_NE(Find(items, 2, TExifIfd::Gps), nullptr);
    EXPECT_EQ(Find(items, 2, TExifIfd::Gps)->Count, 3u);
  }
}

// Bounded as before: a negative or outside target reads nothing more.
TEST_P(ExifByteOrder, PointersStayBounded) {
  const bool little = GetParam();
  QByteArray tiff = Tiff(little, {Ascii(272, "Cam\0")}, {Entry(little, 33434, ttRational, {1, 250})},
                         {Ascii(1, "N\0")});
  RetypePointer(tiff, little, kTagExifIfdPointer, ttSLong);
  const quint32 ifd0 = 8;
  const qsizetype exifEntry = EntryAt(tiff, little, ifd0, kTagExifIfdPointer);
  const qsizetype gpsEntry = EntryAt(tiff, little, ifd0, kTagGpsIfdPointer);
  if (little) {
    qToLittleEndian(qint32(-8), tiff.data() + exifEntry + 8);
    qToLittleEndian(quint32(tiff.size() + 100), tiff.data() + gpsEntry + 8);
  } else {
    qToBigEndian(qint32(-8), tiff.data() + exifEntry + 8);
    qToBigEndian(quint32(tiff.size() + 100), tiff.data() + gpsEntry + 8);
  }
  const TExifItems items = ReadTiffExifItems(tiff);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].Tag, 272);
}

// The fault: tags were filed by number, so IFD0's ProcessingSoftware (0x000B)
// came out as GPSDOP in a GPS IFD the source never had, and Exif IFD tags
// unknown to the number table moved to IFD0.
TEST_P(ExifByteOrder, TagsStayInTheIfdTheyWereReadFrom) {
  const bool little = GetParam();
  const QByteArray tiff =
      Tiff(little, {Ascii(0x000B, "Editor 2\0"), Entry(little, 274, ttShort, {1})},
           {Entry(little, 33434, ttRational, {1, 60}), Entry(little, 0xEA1D, ttSLong, {-42}),
            Ascii(0x9999, "private\0")});
  const TExifItems items = WrittenBack(tiff);
  ASSERT_NE(Find(items, 0x000B, TExifIfd::Ifd0), nullptr);
  EXPECT_EQ(Find(items, 0x000B, TExifIfd::Ifd0)->Value, QByteArray("Editor 2\0", 9));
  for (const TExifItem& i : items) EXPECT_NE(i.Ifd, TExifIfd::Gps) << i.Tag;
  ASSERT_NE(Find(items, 0xEA1D, TExifIfd::Exif), nullptr);
  EXPECT_EQ(Find(items, 0xEA1D, TExifIfd::Exif)->Value, HostNumbers(ttSLong, {-42}));
  EXPECT_NE(Find(items, 0x9999, TExifIfd::Exif), nullptr);
  EXPECT_EQ(Find(items, 0x9999, TExifIfd::Ifd0), nullptr);
  EXPECT_EQ(Find(items, 0xEA1D, TExifIfd::Ifd0), nullptr);

  // A tag given without its IFD (another loader's) is still filed by number.
  TQELMetaData meta;
  meta.HasExif = true;
  meta.ExifTags.Add() = TExifTag{33437, ekRational, 8, TRational{28, 10}};
  EXPECT_NE(Find(ReadTiffExifItems(BuildExifTiff(PrepareExifItems(meta, 0, 0))), 33437, TExifIfd::Exif), nullptr);
}

// The fault: the interoperability IFD was always dropped. Its tag numbers
// are its own (InteropIndex 1 is not GPSLatitudeRef 1).
TEST_P(ExifByteOrder, TheInteropIfdIsReadAndWrittenBack) {
  const bool little = GetParam();
  const QList<RawEntry> interop = {Ascii(1, "R03\0"), {2, ttUndefined, 4, "0100"}};
  const QByteArray tiff = Tiff(little, {Entry(little, 274, ttShort, {1})}, {Entry(little, 40961, ttShort, {65535})},
                               {Ascii(1, "N\0")}, {}, interop);
  const TExifItems read = ReadTiffExifItems(tiff);
  ASSERT_NE(Find(read, 1, TExifIfd::Interop), nullptr);
  EXPECT_EQ(Find(read, 1, TExifIfd::Interop)->Value, QByteArray("R03\0", 4));
  EXPECT_EQ(Find(read, 1, TExifIfd::Gps)->Value, QByteArray("N\0", 2));
  EXPECT_EQ(Find(read, kTagInteropIfdPointer, TExifIfd::Exif), nullptr);  // structure, not a property

  const TExifItems items = WrittenBack(tiff);
  ASSERT_NE(Find(items, 1, TExifIfd::Interop), nullptr);
  EXPECT_EQ(Find(items, 1, TExifIfd::Interop)->Value, QByteArray("R03\0", 4));
  ASSERT_NE(Find(items, 2, TExifIfd::Interop), nullptr);
  EXPECT_EQ(Find(items, 2, TExifIfd::Interop)->Value, QByteArray("0100"));
  EXPECT_EQ(Find(items, 1, TExifIfd::Gps)->Value, QByteArray("N\0", 2));
  EXPECT_NE(Find(items, 40961, TExifIfd::Exif), nullptr);

  // With nothing else of the Exif IFD, that IFD is written to hold the
  // pointer.
  const TExifItems alone = WrittenBack(Tiff(little, {Entry(little, 274, ttShort, {1})}, {}, {}, {}, {Ascii(1, "R98\0")}));
  ASSERT_NE(Find(alone, 1, TExifIfd::Interop), nullptr);
  EXPECT_EQ(Find(alone, 1, TExifIfd::Interop)->Value, QByteArray("R98\0", 4));
}

// The fault: SBYTE, SSHORT, FLOAT and DOUBLE tags were dropped on write-back.
TEST_P(ExifByteOrder, SignedAndFloatingPointTagsAreKept) {
  const bool little = GetParam();
  const QByteArray tiff = Tiff(little,
                               {Entry(little, 50001, ttSByte, {-3, 7}), {50002, ttFloat, 2, Floats(little, {1.5f, -2.25f})},
                                {50003, ttDouble, 1, Doubles(little, {3.125})}},
                               {Entry(little, 34858, ttSShort, {-5, 2})});  // TimeZoneOffset
  const TQELMetaData meta = LoadedMeta(tiff);
  ASSERT_NE(meta.ExifTags.FindTag(34858), nullptr);
  EXPECT_EQ(meta.ExifTags.FindTag(34858)->Kind, ekSShort);
  EXPECT_EQ(*meta.ExifTags.FindTag(34858)->Integers(), TExifIntegers({-5, 2}));
  EXPECT_EQ(meta.ExifTags.FindTag(50002)->Kind, ekFloat);
  EXPECT_EQ(*meta.ExifTags.FindTag(50002)->Reals(), TExifReals({1.5, -2.25}));

  const TExifItems source = ReadTiffExifItems(tiff);
  const TExifItems items = WrittenBack(tiff);
  ASSERT_EQ(items.size(), source.size());
  for (const TExifItem& s : source) {
    const TExifItem* back = Find(items, s.Tag, s.Ifd);
    ASSERT_NE(back, nullptr) << s.Tag;
    EXPECT_EQ(*back, s) << s.Tag;
  }
}

// The fault: an Exif IFD nested inside the Exif IFD (a second Exif pointer
// in the first, as some writers leave it) lost its tags without a word, and
// the output lacked ExifVersion and ColorSpace. They join the one Exif IFD,
// the first value of a tag read winning, and are written back.
TEST_P(ExifByteOrder, AnExifIfdNestedInTheExifIfdJoinsIt) {
  const bool little = GetParam();
  QByteArray tiff = Tiff(little, {Ascii(272, "Cam\0")},
                         {Entry(little, 33434, ttRational, {1, 250}), Entry(little, kTagExifIfdPointer, ttLong, {0})});
  const qsizetype exifPointer = EntryAt(tiff, little, 8, kTagExifIfdPointer);
  ASSERT_GT(exifPointer, 0);
  const quint32 exifAt = little ? qFromLittleEndian<quint32>(tiff.constData() + exifPointer + 8)
                                : qFromBigEndian<quint32>(tiff.constData() + exifPointer + 8);
  const qsizetype nestedPointer = EntryAt(tiff, little, exifAt, kTagExifIfdPointer);
  ASSERT_GT(nestedPointer, 0);
  // The nested IFD at the end: ExifVersion, ExposureTime (a second value,
  // 1/60, after the IFD) and ColorSpace.
  const qint64 nestedAt = tiff.size();
  const QList<RawEntry> nested = {{0x9000, ttUndefined, 4, "0231"},
                                  Entry(little, 33434, ttRational, {0}),
                                  Entry(little, 0xA001, ttShort, {1})};
  tiff += Numbers(little, ttShort, {nested.size()});
  for (const RawEntry& e : nested)
    tiff += Numbers(little, ttShort, {e.tag}) + Numbers(little, ttShort, {e.type}) + Numbers(little, ttLong, {e.count}) +
            (e.tag == 33434 ? Numbers(little, ttLong, {nestedAt + 2 + 12 * 3 + 4}) : e.value + QByteArray(4 - e.value.size(), '\0'));
  tiff += Numbers(little, ttLong, {0}) + Numbers(little, ttRational, {1, 60});
  const QByteArray pointer = Numbers(little, ttLong, {nestedAt});
  tiff.replace(nestedPointer + 8, 4, pointer);

  for (const TExifItems& items : {ReadTiffExifItems(tiff), WrittenBack(tiff)}) {
    ASSERT_NE(Find(items, 0x9000, TExifIfd::Exif), nullptr);
    EXPECT_EQ(Find(items, 0x9000, TExifIfd::Exif)->Value, QByteArray("0231"));
    ASSERT_NE(Find(items, 0xA001, TExifIfd::Exif), nullptr);
    EXPECT_EQ(Find(items, 0xA001, TExifIfd::Exif)->Value, HostNumbers(ttShort, {1}));
    ASSERT_NE(Find(items, 33434, TExifIfd::Exif), nullptr);
    EXPECT_EQ(Find(items, 33434, TExifIfd::Exif)->Value, HostNumbers(ttRational, {1, 250}));
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const TExifItem& i) { return i.Tag == 33434; }), 1);
    EXPECT_EQ(Find(items, kTagExifIfdPointer, TExifIfd::Exif), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, ExifByteOrder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Intel" : "Motorola"; });

// What a tag that cannot be written becomes: left out alone, and named.
TEST(ExifOmissions, AnUnwritableTagIsNamedAndTheRestWritten) {
  TQELMetaData meta;
  meta.HasExif = true;
  meta.ExifTags.Add() = TExifTag{272, ekAscii, 4, QByteArray("Cam")};
  meta.ExifTags.Add() = TExifTag{0x9286, ekUndefined, 4, TExifIntegers{1}};  // a value of the wrong form
  meta.ExifTags.Add() = TExifTag{50001, ekSLong, 4, TExifIntegers{0}};       // not written, by rule
  TExifOmissions omitted;
  const TExifItems items = ReadTiffExifItems(BuildExifTiff(PrepareExifItems(meta, 0, 0, &omitted)));
  EXPECT_NE(Find(items, 272, TExifIfd::Ifd0), nullptr);
  ASSERT_EQ(omitted.size(), 1);
  EXPECT_EQ(omitted[0].Tag, 0x9286);
  EXPECT_EQ(omitted[0].Ifd, TExifIfd::Exif);
  EXPECT_EQ(DescribeExifOmission(omitted[0]), "Exif tag 0x9286: its value does not match its type");
}

// The fault: a PNG's orientation was ignored unless it stood in an eXIf
// chunk; ImageMagick writes it as a "Raw profile type exif" text chunk.
TEST(PngExif, OrientationFromEveryPlaceAPngKeepsIt) {
  const QByteArray tiffLe = Tiff(true, {Entry(true, 274, ttShort, {6})});
  const QByteArray tiffBe = Tiff(false, {Entry(false, 274, ttShort, {6})});
  const QByteArray exifLe = ExifPayload(tiffLe);
  auto text = [](const char* type, const char* keyword, const QByteArray& body, bool compress) {
    QByteArray data = QByteArray(keyword) + '\0';
    if (QByteArray(type) == "zTXt") data += '\0' + ZlibCompress(body);
    else if (QByteArray(type) == "iTXt") data += QByteArray(compress ? "\1\0" : "\0\0", 2) + QByteArray("\0\0", 2) +
                                                  (compress ? ZlibCompress(body) : body);
    else data += body;
    return PngChunk(type, data);
  };
  struct Case {
    const char* name;
    QList<QByteArray> before, after;
  };
  const Case cases[] = {
      {"eXIf before IDAT", {PngChunk("eXIf", tiffLe)}, {}},
      {"eXIf after IDAT", {}, {PngChunk("eXIf", tiffBe)}},
      {"eXIf with the JPEG signature", {PngChunk("eXIf", exifLe)}, {}},
      {"zTXt raw profile", {text("zTXt", "Raw profile type exif", RawProfileText("exif", exifLe), true)}, {}},
      {"tEXt raw profile", {text("tEXt", "Raw profile type exif", RawProfileText("exif", exifLe), false)}, {}},
      {"iTXt compressed raw profile", {text("iTXt", "Raw profile type exif", RawProfileText("exif", exifLe), true)}, {}},
      {"iTXt raw profile", {text("iTXt", "Raw profile type exif", RawProfileText("exif", exifLe), false)}, {}},
      {"APP1 raw profile after IDAT", {}, {text("zTXt", "Raw profile type APP1", RawProfileText("APP1", exifLe), true)}},
      {"raw profile of a bare TIFF structure", {text("zTXt", "Raw profile type exif", RawProfileText("exif", tiffBe), true)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TExifItems items = ReadExifItems(Png(4, 2, c.before, c.after));
    ASSERT_NE(Find(items, 274, TExifIfd::Ifd0), nullptr);
    EXPECT_EQ(Find(items, 274, TExifIfd::Ifd0)->Value, HostNumbers(ttShort, {6}));
  }

  // eXIf is the standard place: it wins over a text chunk.
  const QByteArray three = Tiff(true, {Entry(true, 274, ttShort, {3})});
  const TExifItems both = ReadExifItems(
      Png(4, 2, {text("zTXt", "Raw profile type exif", RawProfileText("exif", exifLe), true)}, {PngChunk("eXIf", three)}));
  ASSERT_NE(Find(both, 274, TExifIfd::Ifd0), nullptr);
  EXPECT_EQ(Find(both, 274, TExifIfd::Ifd0)->Value, HostNumbers(ttShort, {3}));

  // Other profiles, damaged text: nothing.
  QByteArray shortHex = RawProfileText("exif", exifLe);
  shortHex.chop(10);
  QByteArray badHex = RawProfileText("exif", exifLe);
  badHex[badHex.size() - 3] = 'x';
  QByteArray badZlib = text("zTXt", "Raw profile type exif", RawProfileText("exif", exifLe), true);
  badZlib[40] = char(badZlib[40] ^ 0x5A);
  for (const QByteArray& chunk : {text("zTXt", "Raw profile type iptc", RawProfileText("iptc", exifLe), true),
                                  text("tEXt", "Raw profile type exif", shortHex, false),
                                  text("tEXt", "Raw profile type exif", badHex, false), badZlib,
                                  text("tEXt", "Raw profile type exif", RawProfileText("exif", "not exif"), false)})
    EXPECT_TRUE(ReadExifItems(Png(4, 2, {chunk})).isEmpty());
}

}  // namespace
