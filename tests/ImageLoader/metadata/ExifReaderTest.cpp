// Our EXIF reader over TIFF IFD structures: every type in both byte orders,
// the three containers (JPEG, TIFF, PNG) and hostile structures.
#include "ImageLoader/metadata/ExifReader.h"
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

using namespace test;

namespace {

const TExifItem* Find(const TExifItems& items, int tag) {
  for (const TExifItem& i : items)
    if (i.Tag == tag) return &i;
  return nullptr;
}

QByteArray HostFloat(float f) { return QByteArray(reinterpret_cast<const char*>(&f), 4); }
QByteArray HostDouble(double d) { return QByteArray(reinterpret_cast<const char*>(&d), 8); }

struct TypeCase {
  const char* name;
  std::uint16_t type;
  std::initializer_list<long long> values;
};

class ExifReaderByteOrder : public ::testing::TestWithParam<bool> {};

// Every TIFF type, inline (<= 4 bytes) and in the data area, reads back with
// its type, its count and its values in host order.
TEST_P(ExifReaderByteOrder, ReadsEveryTypeWithAllValues) {
  const bool little = GetParam();
  const TypeCase cases[] = {
      {"BYTE inline", ttByte, {1, 2, 255}},
      {"BYTE data", ttByte, {1, 2, 3, 4, 5, 6}},
      {"SBYTE", ttSByte, {-1, 127, -128}},
      {"UNDEFINED", ttUndefined, {'0', '2', '3', '0', 0, 9}},
      {"SHORT one", ttShort, {65535}},
      {"SHORT three", ttShort, {8, 8, 8}},
      {"SSHORT", ttSShort, {-2, 300}},
      {"LONG one", ttLong, {0xFFFFFFFF}},
      {"LONG two", ttLong, {1, 0x01020304}},
      {"SLONG", ttSLong, {-5, 7}},
      {"RATIONAL", ttRational, {1, 250}},
      {"RATIONAL three", ttRational, {51, 1, 30, 1, 1234, 100}},
      {"SRATIONAL", ttSRational, {-1, 3}},
  };
  QList<RawEntry> entries;
  std::uint16_t tag = 50000;  // private tags: IFD0 keeps them
  for (const TypeCase& c : cases) entries.append(Entry(little, tag++, c.type, c.values));
  entries.append(Ascii(tag++, QByteArray("Camera\0", 7)));
  entries.append({tag++, ttFloat, 2, Floats(little, {1.5f, -2.25f})});
  entries.append({tag++, ttDouble, 1, Doubles(little, {3.125})});

  const TExifItems items = ReadTiffExifItems(Tiff(little, entries));
  ASSERT_EQ(items.size(), entries.size());
  tag = 50000;
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TExifItem* item = Find(items, tag++);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Type, c.type);
    const bool rational = c.type == ttRational || c.type == ttSRational;
    EXPECT_EQ(item->Count, c.values.size() / (rational ? 2 : 1));
    EXPECT_EQ(item->Value, HostNumbers(c.type, c.values));
    EXPECT_EQ(item->Ifd, TExifIfd::Ifd0);
  }
  EXPECT_EQ(Find(items, tag)->Value, QByteArray("Camera\0", 7));
  EXPECT_EQ(Find(items, tag + 1)->Value, HostFloat(1.5f) + HostFloat(-2.25f));
  EXPECT_EQ(Find(items, tag + 2)->Value, HostDouble(3.125));
}

// Items of the Exif and GPS IFDs are read and marked with their IFD; the
// pointers themselves are structure and not items; IFD1 (the thumbnail) is
// never read.
TEST_P(ExifReaderByteOrder, ReadsSubIfdsButNotIfd1) {
  const bool little = GetParam();
  const QByteArray tiff =
      Tiff(little, {Entry(little, 274, ttShort, {6})}, {Entry(little, 33434, ttRational, {1, 250})},
           {Entry(little, 2, ttRational, {51, 1, 30, 1, 1234, 100})},
           {Entry(little, 513, ttLong, {4000}), Entry(little, 514, ttLong, {100})});
  const TExifItems items = ReadTiffExifItems(tiff);
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].Tag, 274);
  EXPECT_EQ(items[0].Ifd, TExifIfd::Ifd0);
  EXPECT_EQ(items[1].Tag, 33434);
  EXPECT_EQ(items[1].Ifd, TExifIfd::Exif);
  EXPECT_EQ(items[2].Tag, 2);
  EXPECT_EQ(items[2].Ifd, TExifIfd::Gps);
  EXPECT_EQ(items[2].Count, 3u);
  EXPECT_EQ(Find(items, 513), nullptr);
  EXPECT_EQ(Find(items, kTagExifIfdPointer), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orders, ExifReaderByteOrder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Intel" : "Motorola"; });

TEST(ExifReaderContainers, JpegTiffAndPngCarryTheSameItems) {
  const QByteArray tiff = Tiff(true, {Entry(true, 274, ttShort, {3}), Ascii(272, "Model X\0")},
                               {Entry(true, 37386, ttRational, {50, 1})});
  const TExifItems expected = ReadTiffExifItems(tiff);
  ASSERT_EQ(expected.size(), 3);

  // JPEG: the Exif APP1 segment after JFIF and a COM segment.
  const QByteArray jpeg = Jpeg({{0xE0, JfifPayload()}, {0xFE, "note"}, {0xE1, ExifPayload(tiff)}});
  EXPECT_EQ(ReadExifItems(jpeg), expected);

  // TIFF: the file itself.
  EXPECT_EQ(ReadExifItems(tiff), expected);

  // PNG: an eXIf chunk after IHDR.
  QByteArray png("\x89PNG\r\n\x1A\n", 8);
  auto chunk = [&](const char* type, const QByteArray& data) {
    char len[4];
    qToBigEndian(quint32(data.size()), len);
    png.append(len, 4).append(type, 4).append(data).append("\0\0\0\0", 4);
  };
  chunk("IHDR", QByteArray(13, '\0'));
  chunk("eXIf", tiff);
  chunk("IEND", {});
  EXPECT_EQ(ReadExifItems(png), expected);

  // Not a picture format we read EXIF from.
  EXPECT_TRUE(ReadExifItems(QByteArray("BM\0\0\0\0\0\0", 8)).isEmpty());
}

// A TIFF written by libtiff: IFD0 as a real encoder lays it out.
TEST(ExifReaderContainers, ReadsTiffWrittenByLibtiff) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("t.tif");
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, 8);
  TIFFSetField(tif, TIFFTAG_MODEL, "Libtiff Cam");
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
  unsigned char row[4] = {1, 2, 3, 4};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFWriteScanline(tif, row, 1, 0);
  TIFFClose(tif);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const TExifItems items = ReadExifItems(file);
  ASSERT_NE(Find(items, 274), nullptr);
  EXPECT_EQ(Find(items, 274)->Value, HostNumbers(ttShort, {8}));
  ASSERT_NE(Find(items, 272), nullptr);
  EXPECT_EQ(Find(items, 272)->Value, QByteArray("Libtiff Cam\0", 12));
  ASSERT_NE(Find(items, 282), nullptr);
  EXPECT_EQ(Find(items, 282)->Value, HostNumbers(ttLong, {300, 1}));
  ASSERT_NE(Find(items, 256), nullptr);
}

// Hostile structures: nothing is read outside the data, nothing loops, huge
// counts allocate nothing, and the sound items around a bad one survive.
TEST(ExifReaderHostile, BadEntriesAreSkippedOthersKept) {
  const bool little = true;
  QByteArray tiff = Tiff(little, {Entry(little, 271, ttShort, {1}),
                                  {272, ttLong, 10, Numbers(little, ttLong, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
                                  {273, ttRational, 0xFFFFFFFF, Numbers(little, ttLong, {0})},
                                  {274, ttShort, 1, Numbers(little, ttShort, {6})},
                                  {275, 99, 1, Numbers(little, ttLong, {0})}});
  // Entry 1 (tag 272): its value offset is moved past the end.
  const int entry1 = 8 + 2 + 12;
  qToLittleEndian(quint32(0xFFFFFFF0), tiff.data() + entry1 + 8);
  const TExifItems items = ReadTiffExifItems(tiff);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Tag, 271);
  EXPECT_EQ(items[1].Tag, 274);
}

TEST(ExifReaderHostile, PointerLoopsReadEachIfdOnce) {
  const bool little = false;
  // The Exif pointer points back at IFD0, the GPS pointer at the header.
  QByteArray tiff = Tiff(little, {Entry(little, 274, ttShort, {1})}, {Entry(little, 33434, ttRational, {1, 2})},
                         {Entry(little, 1, ttAscii, {'N', 0})});
  const int exifPtrEntry = 8 + 2 + 12;
  qToBigEndian(quint32(8), tiff.data() + exifPtrEntry + 8);
  qToBigEndian(quint32(0), tiff.data() + exifPtrEntry + 12 + 8);
  const TExifItems items = ReadTiffExifItems(tiff);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].Tag, 274);
}

TEST(ExifReaderHostile, EveryTruncationIsSafe) {
  const QByteArray tiff =
      Tiff(true, {Entry(true, 274, ttShort, {6}), Ascii(272, "Some camera model\0")},
           {Entry(true, 33434, ttRational, {1, 250})}, {Entry(true, 2, ttRational, {1, 1, 2, 1, 3, 1})});
  const TExifItems full = ReadTiffExifItems(tiff);
  ASSERT_EQ(full.size(), 4);
  for (int n = 0; n < tiff.size(); ++n) {
    const TExifItems part = ReadTiffExifItems(QByteArrayView(tiff).first(n));
    for (const TExifItem& item : part) EXPECT_TRUE(full.contains(item)) << "prefix " << n;
    EXPECT_LT(part.size(), full.size()) << "prefix " << n;
  }
}

TEST(ExifReaderHostile, EntryCountBeyondTheDataAndCaps) {
  QByteArray tiff = Tiff(true, {Entry(true, 274, ttShort, {6})});
  qToLittleEndian(quint16(0xFFFF), tiff.data() + 8);  // claims 65535 entries
  EXPECT_EQ(ReadTiffExifItems(tiff).size(), 1);

  QList<RawEntry> many;
  for (int i = 0; i < 50; ++i) many.append(Entry(true, std::uint16_t(50000 + i), ttLong, {1, 2}));
  TExifReadLimits limits;
  limits.MaxItems = 10;
  EXPECT_EQ(ReadTiffExifItems(Tiff(true, many), limits).size(), 10);
  limits = {};
  limits.MaxTotalBytes = 8 * 5;
  EXPECT_EQ(ReadTiffExifItems(Tiff(true, many), limits).size(), 5);
  limits = {};
  limits.MaxValueBytes = 4;
  EXPECT_TRUE(ReadTiffExifItems(Tiff(true, many), limits).isEmpty());
}

TEST(ExifReaderHostile, JpegSegmentsThatLieAboutTheirLength) {
  const QByteArray tiff = Tiff(true, {Entry(true, 274, ttShort, {6})});
  // The Exif segment claims more bytes than the file holds.
  QByteArray jpeg = Jpeg({{0xE1, ExifPayload(tiff)}});
  jpeg[4] = char(0x7F);
  EXPECT_TRUE(ReadExifItems(jpeg).isEmpty());
  // An Exif segment shorter than "Exif\0\0".
  EXPECT_TRUE(ReadExifItems(Jpeg({{0xE1, QByteArray("Exi", 3)}})).isEmpty());
  // Offsets inside the TIFF structure are bounded by the segment, not by
  // the file that follows it.
  QByteArray big = Tiff(true, {{272, ttAscii, 40, QByteArray(40, 'A')}});
  const QByteArray cut = big.first(big.size() - 40);
  const QByteArray file = Jpeg({{0xE1, ExifPayload(cut)}, {0xFE, QByteArray(64, 'A')}});
  EXPECT_TRUE(ReadExifItems(file).isEmpty());
  // Only the segment headers before SOS are walked.
  EXPECT_TRUE(ReadExifItems(Jpeg({}, QByteArray("\xFF\xE1\x00\x10", 4) + ExifPayload(tiff))).isEmpty());
}

TEST(ExifReaderHostile, PngChunksThatLie) {
  QByteArray png("\x89PNG\r\n\x1A\n", 8);
  png.append("\x7F\xFF\xFF\xFF" "eXIf", 8);
  png.append(QByteArray(16, '\0'));
  EXPECT_TRUE(ReadExifItems(png).isEmpty());
}

}  // namespace
