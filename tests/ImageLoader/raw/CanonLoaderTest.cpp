// The Canon RAW loader over LibRaw: which files it takes, its three decode
// sizes, the camera properties it stores as EXIF tags, and damaged files.
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/raw/CanonProperties.h"
#include "ImageLoader/raw/ExifDate.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/RawLoaders.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <ctime>
#include <map>

using namespace rawtest;

namespace {

// Looks up a stored EXIF tag by number; the tests compare the result with nullptr for tags the
// loader did not store.
const TExifTag* Tag(const TQELMetaData& m, int tag) { return m.ExifTags.FindTag(tag); }

// Returns NaN for a missing tag, one with no rational, fewer than two values or a zero
// denominator, so EXPECT_NEAR fails instead of dividing by zero.
double RealOf(const TExifTag* t) {
  if (!t || !t->Rational() || t->Rational()->size() < 2 || (*t->Rational())[1] == 0) return NAN;
  const auto& r = *t->Rational();
  // Unsigned rationals are read as 32-bit unsigned so a large stored value is not taken as
  // negative; other kinds, such as ekSRational, keep their sign.
  if (t->Kind == ekRational) return double(std::uint32_t(r[0])) / std::uint32_t(r[1]);
  return double(r[0]) / r[1];
}

// Returns -1 when the tag or its integers are missing, so an equality check with a real value
// fails rather than crashing.
std::int64_t IntOf(const TExifTag* t) { return t && t->Integers() && !t->Integers()->isEmpty() ? t->Integers()->first() : -1; }

QByteArray TextOf(const TExifTag* t) { return t && t->Bytes() ? *t->Bytes() : QByteArray(); }

class CanonLoader : public ::testing::Test {
 protected:
  // Writes a DNG fixture under a Canon-style name with the given make and orientation. A failed
  // write is reported, but the path is still returned and the test goes on.
  QString Raw(const QString& name, const QByteArray& make = "Canon", int orientation = 6) {
    DngFixture fixture;
    fixture.make = make;
    fixture.orientation = orientation;
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteDng(path, fixture));
    return path;
  }
  // Holds every fixture file; the directory and its contents are removed when the fixture is
  // destroyed.
  QTemporaryDir dir_;
  TQELCanonLoader loader_;
};

// The extension match ignores case and looks only at the last suffix, so "a.cr2.jpg" is refused; a
// bare "cr2" has no suffix at all.
TEST_F(CanonLoader, TakesCr2AndTiffNames) {
  for (const char* n : {"a.CR2", "a.cr2", "a.Tif", "A.TIF", "a.tiff"})
    EXPECT_TRUE(loader_.IsSupported(QString::fromLatin1(n))) << n;
  for (const char* n : {"a.dng", "a.crw", "a.cr3", "cr2", "a.cr2.jpg"})
    EXPECT_FALSE(loader_.IsSupported(QString::fromLatin1(n))) << n;
}

// Reduced mode halves each side (64 x 48 becomes 32 x 24). Mode 3 has no name here and still
// decodes at full size.
TEST_F(CanonLoader, DecodesInTheSizeTheModeAsksFor) {
  const QString path = Raw(QStringLiteral("IMG_0001.CR2"));
  struct Case {
    int mode;
    TLoadStatus status;
    int w, h;
  } cases[] = {
      {lmFull, lsLoaded, 64, 48},
      {lmReduced, lsLoaded, 32, 24},
      {3, lsLoaded, 64, 48},
      {lmThumbnail, lsFailed, 0, 0},  // this camera embedded no thumbnail
  };
  for (const Case& c : cases) {
    // Starts at 5 x 5, so the failing thumbnail case also proves that a failed load leaves the
    // bitmap at 0 x 0.
    TBitmap32 b(5, 5);
    EXPECT_EQ(loader_.LoadFromFile(&b, path, TLoadMode(c.mode)), c.status) << c.mode;
    EXPECT_EQ(b.Width(), c.w) << c.mode;
    EXPECT_EQ(b.Height(), c.h) << c.mode;
    // Stored orientation: the worker turns it.
    if (c.status == lsLoaded) {
      EXPECT_EQ(CornersOf(b), UprightCorners(1)) << c.mode;
    }
  }
  TBitmap32 b;
  // With no embedded thumbnail there is no preview either. A null bitmap fails rather than being
  // dereferenced.
  EXPECT_EQ(loader_.LoadPreview(&b, path), lsFailed);
  EXPECT_EQ(loader_.LoadFromFile(nullptr, path, lmFull), lsFailed);
}

TEST_F(CanonLoader, OtherMakersAreLeftToTheNextLoader) {
  const QString path = Raw(QStringLiteral("other.cr2"), "NIKON CORPORATION");
  TBitmap32 b;
  // A file from another maker is refused, and the bitmap, flags and tag list are left as they
  // were. This lets the next registered loader try it.
  EXPECT_EQ(loader_.LoadFromFile(&b, path, lmFull), lsFailed);
  EXPECT_TRUE(b.Empty());
  TQELMetaData meta;
  TMetaInfoFlags flags = miAll;
  EXPECT_EQ(loader_.GetInfo(&meta, path, flags), lsFailed);
  EXPECT_EQ(flags, miAll);
  EXPECT_EQ(meta.ExifTags.Count(), 0);
  // Not a RAW file at all.
  const QString text = dir_.filePath("notes.cr2");
  // 4000 bytes of one letter, with nothing in them that could parse as a RAW container.
  WriteBytes(text, QByteArray(4000, 'n'));
  EXPECT_EQ(loader_.LoadFromFile(&b, text, lmFull), lsFailed);
  EXPECT_EQ(loader_.GetInfo(&meta, text, flags), lsFailed);
}

TEST_F(CanonLoader, CameraPropertiesAreExifTagsInExifUnitsAndTypes) {
  const QString path = Raw(QStringLiteral("IMG_0002.CR2"));
  TQELMetaData meta;
  TMetaInfoFlags flags = miAll;
  // Success here is lsInfoRead, not lsLoaded. The flags come back with only miExif cleared, while
  // a refused file leaves them at miAll.
  ASSERT_EQ(loader_.GetInfo(&meta, path, flags), lsInfoRead);
  EXPECT_EQ(flags, TMetaInfoFlags(miAll & ~miExif));
  EXPECT_TRUE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Orientation, 6);

  // The tags are checked by position as well as by number, so changing the order in which the
  // loader stores them breaks this test.
  const int order[] = {271, 272, 306, 274, 34855, 33437, 37378, 37377, 33434, 37386, 41987, 40961, 37385, 41990};
  ASSERT_EQ(meta.ExifTags.Count(), int(std::size(order)));
  for (int i = 0; i < meta.ExifTags.Count(); ++i) EXPECT_EQ(meta.ExifTags[i].Tag, order[i]) << i;

  EXPECT_EQ(TextOf(Tag(meta, 271)), QByteArray("Canon"));
  EXPECT_EQ(TextOf(Tag(meta, 272)), QByteArray("Test Body"));
  // The camera's "2009-03-07 09:05:02", in the one form EXIF knows.
  EXPECT_EQ(TextOf(Tag(meta, 306)), QByteArray("2009:03:07 09:05:02"));
  EXPECT_GT(ParseExifDate(TextOf(Tag(meta, 306))), 0);
  EXPECT_EQ(Tag(meta, 274)->Kind, ekShort);
  EXPECT_EQ(IntOf(Tag(meta, 274)), 6);
  EXPECT_EQ(Tag(meta, 34855)->Kind, ekShort);
  EXPECT_EQ(IntOf(Tag(meta, 34855)), 400);
  EXPECT_EQ(Tag(meta, 33437)->Kind, ekRational);
  EXPECT_NEAR(RealOf(Tag(meta, 33437)), 5.6, 0.01);
  // ApertureValue and ShutterSpeedValue are APEX values, not the f-number and the time.
  EXPECT_EQ(Tag(meta, 37378)->Kind, ekRational);
  // For f/5.6 this is 2 * 2.485, about 4.97.
  EXPECT_NEAR(RealOf(Tag(meta, 37378)), 2 * std::log2(5.6), 0.01);
  EXPECT_EQ(Tag(meta, 37377)->Kind, ekSRational);
  // For 1/250 s this is log2(250), about 7.97, and it is stored signed.
  EXPECT_NEAR(RealOf(Tag(meta, 37377)), std::log2(250.0), 0.01);
  EXPECT_EQ(Tag(meta, 33434)->Kind, ekRational);
  EXPECT_NEAR(RealOf(Tag(meta, 33434)), 1.0 / 250, 1e-6);
  EXPECT_NEAR(RealOf(Tag(meta, 37386)), 50, 1e-6);
  EXPECT_EQ(IntOf(Tag(meta, 41987)), 1);
  EXPECT_EQ(IntOf(Tag(meta, 40961)), 1);
  EXPECT_EQ(IntOf(Tag(meta, 37385)), 16);
  EXPECT_EQ(IntOf(Tag(meta, 41990)), 2);
  EXPECT_NEAR(meta.Exif.FNumber, 5.6, 0.01);
}

// StoreCanonProperties returns how many tags it stored. Here that is 10: make, model, date,
// orientation, ISO, f-number, the two APEX values, exposure time and focal length.
TEST(CanonProperties, LibRawsValuesAreConvertedToExif) {
  pack::TRawIdentity raw;
  raw.Make = "Canon";
  raw.Model = "EOS Test";
  raw.ExifOrientation = 8;
  raw.IsoSpeed = 100;
  raw.FNumber = 2.8f;
  raw.ExposureTime = 1.0f / 60;
  raw.FocalLength = 35;
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 7 March 2009 at 09:05:02 local time.
  local.tm_year = 109, local.tm_mon = 2, local.tm_mday = 7, local.tm_hour = 9, local.tm_min = 5, local.tm_sec = 2;
  // -1 lets mktime decide daylight saving, so the local time turns back into the same "09:05:02"
  // text.
  local.tm_isdst = -1;
  raw.Timestamp = std::mktime(&local);
  TQELMetaData meta;
  EXPECT_EQ(pack::StoreCanonProperties({}, raw, meta), 10);
  EXPECT_EQ(TextOf(Tag(meta, 306)), QByteArray("2009:03:07 09:05:02"));
  EXPECT_EQ(IntOf(Tag(meta, 274)), 8);
  EXPECT_EQ(meta.Exif.Orientation, 8);
  EXPECT_EQ(IntOf(Tag(meta, 34855)), 100);
  EXPECT_NEAR(RealOf(Tag(meta, 33437)), 2.8, 1e-6);
  EXPECT_NEAR(RealOf(Tag(meta, 37378)), 2 * std::log2(2.8), 0.01);
  EXPECT_NEAR(RealOf(Tag(meta, 37377)), std::log2(60.0), 0.01);
  // 1/60 s is stored exactly as 1 over 60, not as a rounded decimal fraction.
  EXPECT_EQ(*Tag(meta, 33434)->Rational(), TRational({1, 60}));
  EXPECT_NEAR(RealOf(Tag(meta, 37386)), 35, 1e-6);
  // Nothing recorded, nothing stored.
  for (int tag : {41987, 40961, 37385, 41990}) EXPECT_EQ(Tag(meta, tag), nullptr) << tag;
  TQELMetaData none;
  // An empty identity still gets an orientation tag, with the value 1.
  EXPECT_EQ(pack::StoreCanonProperties({}, pack::TRawIdentity{}, none), 1);  // the orientation alone
  EXPECT_EQ(none.Exif.Orientation, 1);
}

TEST(CanonProperties, ExposureTimesAsACameraWritesThem) {
  struct Case {
    double seconds;
    std::uint32_t num, den;
  } cases[] = {{1.0 / 250, 1, 250}, {1.0 / 8000, 1, 8000}, {0.3, 3, 10}, {2.5, 5, 2}, {30, 30, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    std::uint32_t n = 0, d = 0;
    pack::ExposureTimeRational(c.seconds, n, d);
    EXPECT_EQ(n, c.num) << c.seconds;
    EXPECT_EQ(d, c.den) << c.seconds;
  }
}

TEST_F(CanonLoader, DamagedFilesFailSoTheNextLoaderMayTry) {
  const QString path = Raw(QStringLiteral("cut.cr2"));
  ASSERT_TRUE(CutSensorData(path, 2000));
  TBitmap32 b;
  // Besides the failed status, DecodeWith must give a reason and leave the bitmap empty.
  const TDecodeResult r = DecodeWith(loader_, path, b);
  EXPECT_EQ(r.Status, lsFailed);
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(r.Reason.isEmpty());
  EXPECT_EQ(loader_.LoadFromFile(&b, path, lmFull), lsFailed);
  // Through the factory: every loader fails, nothing is reported as loaded.
  TQELLoaderList list;
  list.RegisterLoader(new TQELIJL2Loader);
  list.RegisterLoader(new TQELGDIPLoader);
  RegisterRawLoaders(list);
  QString reason;
  // With no metadata and no flags asked for, the list still returns lsFailed. It fills the reason
  // once no loader can decode the file.
  EXPECT_EQ(list.LoadImage(&b, nullptr, path, lmFull, 0, &reason), lsFailed);
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(reason.isEmpty());
}

TEST_F(CanonLoader, ThroughTheFactoryTheTagsReachAJpegOutput) {
  const QString path = Raw(QStringLiteral("IMG_0003.CR2"), "Canon", 3);
  TQELLoaderList list;
  list.RegisterLoader(new TQELIJL2Loader);
  list.RegisterLoader(new TQELGDIPLoader);
  RegisterRawLoaders(list);
  TBitmap32 b;
  TQELMetaData meta;
  // The Canon loader's tags reach the metadata through the loader list; miExif in ReadFlags shows
  // the EXIF part was read.
  ASSERT_EQ(list.LoadImage(&b, &meta, path, lmFull, miAll), lsLoaded);
  EXPECT_TRUE(meta.ReadFlags & miExif);
  EXPECT_EQ(meta.Exif.Orientation, 3);
  EXPECT_EQ(meta.ExifTags.Count(), 14);  // the Canon loader's; the image pack was not asked again

  const QString out = dir_.filePath("out.jpg");
  TQELGDIPLoader writer;
  ASSERT_EQ(writer.SaveJpegToFile(&b, &meta, out, 90), lsLoaded);
  std::map<int, TExifItem> items;
  const QByteArray written = ReadBytes(out);
  for (const TExifItem& i : ReadExifItems(written)) items[i.Tag] = i;
  ASSERT_TRUE(items.count(306));
  // Twenty bytes: the 19 characters and the NUL that EXIF ASCII values count.
  EXPECT_EQ(items[306].Value, QByteArray("2009:03:07 09:05:02", 20));
  EXPECT_EQ(items[306].Ifd, TExifIfd::Ifd0);
  EXPECT_EQ(items[34855].Type, ttShort);
  // The date belongs in IFD0, while the exposure tags such as ISO go in the Exif sub-IFD.
  EXPECT_EQ(items[34855].Ifd, TExifIfd::Exif);
  EXPECT_EQ(items[33437].Type, ttRational);
  EXPECT_EQ(items[37378].Type, ttRational);
  // The shutter speed APEX value keeps its signed type when written to the JPEG.
  EXPECT_EQ(items[37377].Type, ttSRational);
  EXPECT_EQ(items[33434].Type, ttRational);
}

}  // namespace
