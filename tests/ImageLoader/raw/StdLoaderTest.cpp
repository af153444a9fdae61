// The standard-format loader: pictures by content, icons opaque, BMP saves,
// file facts and the side stream.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/raw/QELStdLoader.h"
#include "platform/files.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

using namespace rawtest;

namespace {

// Encodes b in format f with default options; a failed encode fails the test but still returns
// whatever bytes came out, possibly none.
QByteArray Encode(codecs::ImageFormat f, const TBitmap32& b) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(codecs::EncodeImage(f, b, {}, out));
  return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

// An icon with one 32-bit image whose pixels are half transparent.
QByteArray HalfTransparentIcon(int size) {
  // Icon directory, one entry, then a 40-byte bitmap header, the pixels bottom-up and the AND
  // mask.
  QByteArray b;
  const auto u16 = [&](int v) { b += char(v & 0xFF), b += char(v >> 8); };
  const auto u32 = [&](std::uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
  // The mask holds one bit a pixel, each row padded to whole 32-bit words: for size 16, (47 / 32)
  // * 4 = 4 bytes.
  const int maskRow = ((size + 31) / 32) * 4;
  // Bytes of the image after the directory: for size 16, 40 + 1024 + 64 = 1128.
  const std::uint32_t bytes = 40 + std::uint32_t(size * size * 4 + maskRow * size);
  u16(0), u16(1), u16(1);
  b += char(size), b += char(size), b += char(0), b += char(0);
  // The image starts at offset 22: the 6-byte header plus the one 16-byte directory entry.
  u16(1), u16(32), u32(bytes), u32(22);
  // The height is stated twice over because icon images count the colour rows and the mask rows
  // together.
  u32(40), u32(std::uint32_t(size)), u32(std::uint32_t(size * 2)), u16(1), u16(32), u32(0), u32(0), u32(0), u32(0),
      u32(0), u32(0);
  // Every pixel has the same colour with alpha 0x80; the test below expects the colour kept and
  // the alpha raised to 0xFF.
  for (int i = 0; i < size * size; ++i) b += QByteArray("\x20\x40\xC0\x80", 4);  // B G R A
  // An all-zero mask hides no pixel, so only the alpha channel makes the pixels transparent.
  b += QByteArray(maskRow * size, '\0');
  return b;
}

class StdLoader : public ::testing::Test {
 protected:
  QString File(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }
  QTemporaryDir dir_;
  TQELStdLoader loader_;
};

// Mixed case ("a.PNG") shows the name test ignores case; JPEG, Targa and DNG names belong to other
// loaders.
TEST_F(StdLoader, TakesItsListOfNames) {
  for (const char* n : {"a.bmp", "a.PNG", "a.tif", "a.tiff", "a.gif", "a.ico", "a.cur", "a.rpf", "a.bga", "a.pic",
                        "a.sgi", "a.cut", "a.pal", "a.psd"})
    EXPECT_TRUE(loader_.IsSupported(QString::fromLatin1(n))) << n;
  for (const char* n : {"a.jpg", "a.tga", "a.dng"}) EXPECT_FALSE(loader_.IsSupported(QString::fromLatin1(n))) << n;
}

// Each file is decoded by its content: PNG bytes under a .bmp name load, and so does a Targa,
// whose name this loader does not take.
TEST_F(StdLoader, PicturesAreDecodedByContent) {
  const TBitmap32 picture = Quadrants(24, 16);
  struct Case {
    QString path;
  } cases[] = {
      {File(QStringLiteral("png-named.bmp"), Encode(codecs::ImageFormat::Png, picture))},
      {File(QStringLiteral("a.gif"), Encode(codecs::ImageFormat::Gif, picture))},
      {File(QStringLiteral("a.tif"), Encode(codecs::ImageFormat::Tiff, picture))},
      {File(QStringLiteral("a.psd"), PhotoshopBytes(picture, true, false))},
      {File(QStringLiteral("a.tga"), TargaBytes(picture, TargaKind::Rgb24BottomUp))},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    // Even with lmReduced the full 24-pixel width comes back.
    ASSERT_EQ(loader_.LoadFromFile(&b, c.path, lmReduced), lsLoaded) << c.path.toStdString();
    EXPECT_EQ(b.Width(), 24);
    EXPECT_EQ(CornersOf(b), UprightCorners(1)) << c.path.toStdString();
    EXPECT_EQ(b.Resampler, TResampler::Nearest());
  }
  // Camera RAW files and unknown content are not this loader's.
  DngFixture fixture;
  const QString dng = dir_.filePath("a.dng");
  ASSERT_TRUE(WriteDng(dng, fixture));
  TBitmap32 b;
  // A DNG, 100 bytes of 'x' under a name it takes, and a null bitmap all give lsFailed rather than
  // a picture.
  EXPECT_EQ(loader_.LoadFromFile(&b, dng, lmFull), lsFailed);
  EXPECT_EQ(loader_.LoadFromFile(&b, File(QStringLiteral("x.pic"), QByteArray(100, 'x')), lmFull), lsFailed);
  EXPECT_EQ(loader_.LoadFromFile(nullptr, dng, lmFull), lsFailed);
}

TEST_F(StdLoader, IconsComeOutOpaque) {
  TBitmap32 b;
  ASSERT_EQ(loader_.LoadFromFile(&b, File(QStringLiteral("a.ico"), HalfTransparentIcon(16)), lmFull), lsLoaded);
  ASSERT_EQ(b.Width(), 16);
  // Pixel (3, 3) lies well inside the icon.
  EXPECT_EQ(b.PixelPtr(3, 3)[0], 0xFFC04020u);
}

TEST_F(StdLoader, StreamsToo) {
  QByteArray png = Encode(codecs::ImageFormat::Png, Quadrants(10, 10));
  QBuffer buffer(&png);
  buffer.open(QIODevice::ReadOnly);
  // The read position is moved past the PNG signature, yet the load still finds the picture, which
  // starts at byte 0.
  buffer.seek(5);
  TBitmap32 b;
  EXPECT_TRUE(loader_.LoadFromResourceStream(&b, &buffer));
  EXPECT_EQ(b.Width(), 10);
  QByteArray junk(64, 'j');
  QBuffer bad(&junk);
  bad.open(QIODevice::ReadOnly);
  EXPECT_FALSE(loader_.LoadFromResourceStream(&b, &bad));
}

TEST_F(StdLoader, SavesWriteBmp) {
  TBitmap32 picture = Quadrants(12, 8);
  const QString nested = dir_.filePath("a/b/c/out.bmp");
  // The missing folders a/b/c are made by the save; success is reported as lsLoaded.
  ASSERT_EQ(loader_.SaveToFile(&picture, nested, nullptr), lsLoaded);
  TBitmap32 back;
  const codecs::DecodeResult r = codecs::DecodeImageFile(QFile::encodeName(nested).toStdString(), back);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.info.format, codecs::ImageFormat::Bmp);
  EXPECT_EQ(CornersOf(back), UprightCorners(1));
  // A file where the folder should be: no folder, no save.
  File(QStringLiteral("blocker"), "x");
  // A plain file named "blocker" stands where a folder must be made, so the save fails.
  EXPECT_EQ(loader_.SaveToFile(&picture, dir_.filePath("blocker/out.bmp"), nullptr), lsFailed);
  // Writing errors are raised to the caller.
  TBitmap32 empty;
  // An empty bitmap throws from SaveToFile but only returns lsFailed from SaveToStream.
  EXPECT_THROW(loader_.SaveToFile(&empty, dir_.filePath("empty.bmp"), nullptr), std::runtime_error);
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  EXPECT_EQ(loader_.SaveToStream(&picture, nullptr, &stream), lsLoaded);
  EXPECT_TRUE(stream.data().startsWith("BM"));
  EXPECT_EQ(loader_.SaveToStream(&empty, nullptr, &stream), lsFailed);
}

TEST_F(StdLoader, FileFactsInLocalStandardTime) {
  const QByteArray oldTz = qgetenv("TZ");
  // tzset makes the C library's local-time conversions follow the new TZ; the old value is put
  // back right after the information call.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  const QString path = File(QStringLiteral("facts.png"), Encode(codecs::ImageFormat::Png, Quadrants(4, 4)));
  // 1 July 2021, 12:00 UTC: 14:00 on Berlin's summer clock, 13:00 in its standard time.
  const QDateTime noon(QDate(2021, 7, 1), QTime(12, 0), Qt::UTC);
  // Milliseconds times 1,000,000 give the nanoseconds the file-time setter takes.
  const plat::FileTimeNs noonNs = plat::FileTimeNs(noon.toMSecsSinceEpoch()) * 1000000;
  ASSERT_TRUE(plat::SetFileTimes(path, noonNs, noonNs));
  TQELMetaData meta;
  TMetaInfoFlags flags = miFileInfo | miExif;
  EXPECT_EQ(loader_.SafeGetInfo(&meta, path, flags), lsInfoRead);
  if (oldTz.isNull()) qunsetenv("TZ");
  else qputenv("TZ", oldTz);
  tzset();
  // The flags come back holding what stayed unread: file facts were read, Exif was not.
  EXPECT_EQ(flags, miExif);
  // Times are days since 30 December 1899 plus a fraction of a day: 12:00 UTC plus Berlin's one
  // standard hour is 13:00, 13/24 of a day, with summer time left out.
  const double expected = QDate(1899, 12, 30).daysTo(QDate(2021, 7, 1)) + 13.0 / 24;
  EXPECT_NEAR(meta.LastWriteTime, expected, 1e-6);
  EXPECT_NEAR(meta.LastAccessTime, expected, 1e-6);
  EXPECT_GT(meta.CreationTime, 0);
  EXPECT_EQ(meta.FileSize, QFile(path).size());
}

TEST_F(StdLoader, AFileThatCannotBeOpenedKeepsItsFactsUnread) {
  TQELMetaData meta;
  // A size set beforehand shows that a failed open leaves the fields as they were.
  meta.FileSize = 77;
  TMetaInfoFlags flags = miFileInfo | miSideStream;
  // Any extension: this loader's information call asks no name test.
  EXPECT_EQ(loader_.SafeGetInfo(&meta, dir_.filePath("missing.xyz"), flags), lsInfoRead);
  // The side stream counts as handled; the unreadable file facts stay flagged.
  EXPECT_EQ(flags, miFileInfo);
  EXPECT_EQ(meta.FileSize, 77);
  // Without a place to put the facts the call returns lsUnsupported.
  EXPECT_EQ(loader_.SafeGetInfo(nullptr, dir_.filePath("missing.xyz"), flags), lsUnsupported);
}

}  // namespace
