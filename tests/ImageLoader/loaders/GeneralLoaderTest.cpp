// The general loader: formats by content, EXIF items into the metadata
// object (every value kept), the XMP request, metafiles refused with a reason.
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/loaders/FileStream.h"
#include "ImageLoader/metadata/SideStream.h"
#include "support/fileutils/wide_files.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QBuffer>

namespace {

using lt::LoaderTest;

class GeneralLoaderTest : public LoaderTest {
 protected:
  // GetInfo on a JPEG whose EXIF holds these entries.
  TLoadStatus InfoOf(const QList<test::RawEntry>& ifd0, const QList<test::RawEntry>& exif,
                     const QList<test::RawEntry>& gps, TQELMetaData& meta, TMetaInfoFlags& flags) {
    // Each call writes the file under the same name "exif.jpg", so the fixture's folder holds only
    // the latest 32x24 JPEG.
    const QString name = Write("exif.jpg", lt::Jpeg(32, 24, {lt::ExifSegment(ifd0, exif, gps)}));
    return loader_.GetInfo(&meta, name, flags);
  }
  TQELGDIPLoader loader_;
};

TEST_F(GeneralLoaderTest, SupportsItsExtensionsInAnyCase) {
  // Matching ignores case, so ".JPE", ".Png" and ".TIFF" pass, while a name that only contains
  // ".png" ("a.png.bak") is refused.
  for (const char* name : {"a.emf", "a.GIF", "a.ico", "a.cur", "a.jpg", "a.jpe", "a.JPE", "a.jpeg", "a.jfif", "a.bmp",
                           "a.Png", "a.tif", "a.TIFF", "a.wmf"})
    EXPECT_TRUE(loader_.IsSupported(name)) << name;
  for (const char* name : {"a.tga", "a.psd", "a", "a.png.bak"}) EXPECT_FALSE(loader_.IsSupported(name)) << name;
}

TEST_F(GeneralLoaderTest, APngKeepsItsAlphaValues) {
  const TBitmap32 source = lt::Pattern(16, 16, /*withAlpha=*/true);
  const QString name = Write("alpha.png", lt::EncodePng(source));
  TBitmap32 bitmap;
  ASSERT_EQ(loader_.LoadFromFile(&bitmap, name, lmReduced), lsLoaded);
  ASSERT_EQ(bitmap.Width(), 16);
  ASSERT_EQ(bitmap.Height(), 16);
  // All 256 pixels of the 16x16 picture are compared, so any alpha that is premultiplied or
  // dropped fails at its index.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bitmap.Bits()[i], source.Bits()[i]) << i;
  // A reduced load leaves the bitmap with the Nearest resampler.
  EXPECT_EQ(bitmap.Resampler, TResampler::Nearest());
}

TEST_F(GeneralLoaderTest, EveryFormatDecodesByContent) {
  const TBitmap32 source = lt::Pattern(40, 30);
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // A misnamed file is decoded by what it holds.
  for (const Case& c : {Case{"p.gif", lt::EncodeGif(source)}, Case{"p.bmp", lt::EncodeBmp(source)},
                        Case{"p.tif", lt::EncodeTiff(source)}, Case{"p.jpe", lt::Jpeg(40, 30)},
                        Case{"png-named.jpg", lt::EncodePng(source)}}) {
    TBitmap32 bitmap;
    // "png-named.jpg" holds PNG bytes and still loads, so the decoder goes by the content and not
    // by the extension.
    EXPECT_EQ(loader_.LoadFromFile(&bitmap, Write(c.name, c.bytes), lmFull), lsLoaded) << c.name;
    EXPECT_EQ(bitmap.Width(), 40) << c.name;
    EXPECT_EQ(bitmap.Height(), 30) << c.name;
    // These pictures have no alpha, so the first pixel must come back fully opaque (255).
    EXPECT_EQ(AlphaComponent(bitmap.Bits()[0]), 255) << c.name;
  }
}

TEST_F(GeneralLoaderTest, LoadsFromAnyStream) {
  const QByteArray png = lt::EncodePng(lt::Pattern(8, 4));
  QByteArray bytes = png;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(5);
  TBitmap32 bitmap;
  // The buffer is left at position 5 and the file at position 7, and both still load, so the call
  // does not depend on where the caller left the stream.
  EXPECT_EQ(loader_.LoadFromStream(&bitmap, &buffer, lmFull), lsLoaded);
  EXPECT_EQ(bitmap.Width(), 8);
  TWFileStream file(Write("s.png", png), fmOpenRead);
  file.seek(7);
  bitmap.Delete();
  EXPECT_EQ(loader_.LoadFromStream(&bitmap, &file, lmFull), lsLoaded);
  EXPECT_EQ(bitmap.Height(), 4);
  // A null stream yields lsFailed rather than an exception.
  EXPECT_EQ(loader_.LoadFromStream(&bitmap, nullptr, lmFull), lsFailed);
}

TEST_F(GeneralLoaderTest, ThePixelBudgetRefusesLargerPictures) {
  const QString png = Write("p.png", lt::EncodePng(lt::Pattern(120, 80)));
  const QString jpg = Write("p.jpg", lt::Jpeg(120, 80));
  // The limit is 9599, one below the 120 x 80 = 9600 pixels of both pictures, so both full loads
  // are refused.
  SetDecodePixelLimit(120 * 80 - 1);
  TBitmap32 bitmap;
  QString reason;
  EXPECT_EQ(LoadImage(&bitmap, nullptr, png, lmFull, 0, &reason), lsFailed);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(LoadImage(&bitmap, nullptr, jpg, lmFull, 0), lsFailed);
  // A reduced JPEG decode that fits is still allowed.
  TDecodeRequest request = TDecodeRequest::OfMode(lmReduced);
  request.TargetWidth = 10;
  request.TargetHeight = 10;
  TPictureSource source(jpg);
  // The reduced decode toward a 10x10 hint has fewer pixels than 9599, so it passes the same
  // limit.
  EXPECT_EQ(LoaderList().LoadPicture(source, request, &bitmap, nullptr, 0).Status, lsLoaded);
  // So is a cap of the request's own, not above the process's.
  request.Mode = lmFull;
  request.MaxPixels = 120 * 80 - 1;
  // A limit of 0 restores the default cap (kMaxBitmapPixels, checked below), leaving only the
  // request's own cap of 9599 in force, which is still below 9600.
  SetDecodePixelLimit(0);
  EXPECT_EQ(LoaderList().LoadPicture(source, request, &bitmap, nullptr, 0).Status, lsFailed);
  request.MaxPixels = 120 * 80;
  EXPECT_EQ(LoaderList().LoadPicture(source, request, &bitmap, nullptr, 0).Status, lsLoaded);
  SetDecodePixelLimit(120 * 80 - 1);
  // With the request allowing 9600 but the process allowing 9599, the load fails, so the stricter
  // of the two caps wins.
  EXPECT_EQ(LoaderList().LoadPicture(source, request, &bitmap, nullptr, 0).Status, lsFailed);
  SetDecodePixelLimit(0);  // back to the cap
  EXPECT_EQ(DecodePixelLimit(), kMaxBitmapPixels);
  EXPECT_EQ(LoadImage(&bitmap, nullptr, png, lmFull, 0), lsLoaded);
}

TEST_F(GeneralLoaderTest, AZeroByteFileFails) {
  TBitmap32 bitmap;
  EXPECT_EQ(loader_.LoadFromFile(&bitmap, Write("empty.png", {}), lmFull), lsFailed);
  // A null bitmap also gives lsFailed instead of a crash.
  EXPECT_EQ(loader_.LoadFromFile(nullptr, Write("empty.png", {}), lmFull), lsFailed);
}

TEST_F(GeneralLoaderTest, MetafilesFailWithAReasonForTheLog) {
  QByteArray emf(88, '\0');
  emf[0] = 1;                                   // EMR_HEADER
  emf.replace(40, 4, QByteArray(" EMF", 4));    // signature
  QByteArray wmf("\xD7\xCD\xC6\x9A", 4);        // placeable metafile key
  wmf += QByteArray(40, '\0');
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* reason;
  };
  for (const Case& c : {Case{"chart.emf", emf, "EMF pictures are not supported on this system"},
                        Case{"logo.WMF", wmf, "WMF pictures are not supported on this system"},
                        Case{"odd.wmf", QByteArray(64, '\x01'), "WMF pictures are not supported on this system"}}) {
    TBitmap32 bitmap;
    QString reason;
    EXPECT_EQ(LoadImage(&bitmap, nullptr, Write(c.name, c.bytes), lmFull, 0, &reason), lsFailed) << c.name;
    EXPECT_EQ(reason, QString::fromLatin1(c.reason));
    // A refused metafile leaves the bitmap empty.
    EXPECT_TRUE(bitmap.Empty());
  }
}

TEST_F(GeneralLoaderTest, OrientationSixIsParsedAndKeptAsARawShortTag) {
  TQELMetaData meta;
  TMetaInfoFlags flags = miExif;
  EXPECT_EQ(InfoOf({lt::Short(274, {6})}, {}, {}, meta, flags), lsInfoRead);
  EXPECT_EQ(flags, miExif);  // left set for a later loader
  EXPECT_TRUE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Orientation, 6);
  const TExifTag* tag = meta.ExifTags.FindTag(274);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->Kind, ekShort);
  // One short is 2 bytes, and the raw tag keeps that count along with its parsed value.
  EXPECT_EQ(tag->Size, 2);
  ASSERT_NE(tag->Integers(), nullptr);
  EXPECT_EQ(*tag->Integers(), TExifIntegers({6}));
}

TEST_F(GeneralLoaderTest, ValuesAreParsedByTheirTypes) {
  TQELMetaData meta;
  TMetaInfoFlags flags = miExif;
  InfoOf({lt::Text(272, "PowerShot"), lt::Rational(282, {72, 1})},
         {lt::Rational(33434, {1, 250}), lt::Rational(33437, {28, 10}), lt::Short(40961, {65535}),
          lt::Rational(37386, {50, 0}), lt::Short(34855, {400}), lt::SRational(37380, {-1, 3})},
         {}, meta, flags);
  EXPECT_EQ(meta.Exif.Model, QStringLiteral("PowerShot"));
  // 1/250 = 0.004 and 28/10 = 2.8, so each rational is stored as its quotient.
  EXPECT_DOUBLE_EQ(meta.Exif.ExposureTime, 0.004);
  EXPECT_DOUBLE_EQ(meta.Exif.FNumber, 2.8);
  // 65535 is kept as an unsigned short and is not turned into -1.
  EXPECT_EQ(meta.Exif.ColorSpace, 65535);
  EXPECT_EQ(meta.Exif.ISOSpeed, 400);
  // A zero denominator gives 0 instead of a division fault or infinity.
  EXPECT_EQ(meta.Exif.FocalLength, 0);  // denominator 0
  const TExifTag* bias = meta.ExifTags.FindTag(37380);
  ASSERT_NE(bias, nullptr);
  EXPECT_EQ(bias->Kind, ekSRational);
  // The signed rational keeps its sign in the raw tag as -1/3.
  EXPECT_EQ(*bias->Rational(), TRational({-1, 3}));
}

TEST_F(GeneralLoaderTest, NamedSettingsTakeTheirTexts) {
  struct Case {
    int whiteBalance;
    const char* text;
  };
  // Only 1 reads as "Manual"; 0 and the value 2 both read as "Auto".
  for (const Case& c : {Case{0, "Auto"}, Case{1, "Manual"}, Case{2, "Auto"}}) {
    TQELMetaData meta;
    TMetaInfoFlags flags = miExif;
    InfoOf({lt::Short(274, {1})}, {lt::Short(41987, {c.whiteBalance})}, {}, meta, flags);
    EXPECT_EQ(meta.Exif.WhiteBalance, QString::fromLatin1(c.text)) << c.whiteBalance;
  }
}

TEST_F(GeneralLoaderTest, AGpsLatitudeKeepsAllThreeRationals) {
  TQELMetaData meta;
  TMetaInfoFlags flags = miExif;
  InfoOf({lt::Short(274, {1})}, {}, {lt::Text(1, "N"), lt::Rational(2, {52, 1, 31, 1, 1234, 100})}, meta, flags);
  const TExifTag* lat = meta.ExifTags.FindTag(2);
  ASSERT_NE(lat, nullptr);
  EXPECT_EQ(lat->Kind, ekRational);
  // Three rationals of 8 bytes each make 24 bytes, so degrees, minutes and 12.34 seconds are all
  // kept and not only the first.
  EXPECT_EQ(lat->Size, 24);
  EXPECT_EQ(*lat->Rational(), TRational({52, 1, 31, 1, 1234, 100}));
}

TEST_F(GeneralLoaderTest, ExifFromATiffFile) {
  const TExifItems ifd0{{274, ttShort, 1, test::HostNumbers(ttShort, {8}), TExifIfd::Ifd0},
                        {272, ttAscii, 4, QByteArray("Cam\0", 4), TExifIfd::Ifd0}};
  const TExifItems exif{{33434, ttRational, 1, test::HostNumbers(ttRational, {1, 125}), TExifIfd::Exif}};
  const QString name = Write("exif.tif", lt::EncodeTiff(lt::Pattern(20, 10), ifd0, exif));
  TQELMetaData meta;
  TBitmap32 bitmap;
  EXPECT_EQ(LoadImage(&bitmap, &meta, name, lmFull, miAll), lsLoaded);
  EXPECT_EQ(bitmap.Width(), 20);
  EXPECT_EQ(meta.Exif.Orientation, 8);
  EXPECT_EQ(meta.Exif.Model, QStringLiteral("Cam"));
  // A TIFF writer keeps rationals as floats: the value, not the fraction.
  EXPECT_NEAR(meta.Exif.ExposureTime, 0.008, 1e-7);
  // The EXIF bit is left for a later loader, so it counts as not served yet.
  EXPECT_TRUE(meta.HasExif);
  EXPECT_EQ(meta.ReadFlags, 0);
}

TEST_F(GeneralLoaderTest, ABmpHasNoExifButTheXmpRequestIsStillHandled) {
  const QString name = Write("p.bmp", lt::EncodeBmp(lt::Pattern(4, 4)));
  TQELMetaData meta;
  TMetaInfoFlags flags = miExif;
  // With EXIF alone requested, a BMP gives lsFailed; adding XMP turns it into lsInfoRead.
  EXPECT_EQ(loader_.GetInfo(&meta, name, flags), lsFailed);
  flags = miExif | miXmp;
  EXPECT_EQ(loader_.GetInfo(&meta, name, flags), lsInfoRead);
  // Both bits are left set, so neither counts as served and a later loader may still try them.
  EXPECT_EQ(flags, miExif | miXmp);
  EXPECT_FALSE(meta.HasExif);
}

TEST_F(GeneralLoaderTest, TheSideStreamIsReadWithTheExif) {
  const QString name = Write("rated.jpg", lt::Jpeg(32, 24, {lt::ExifSegment({lt::Short(274, {1})})}));
  TQELMetaData rating;
  rating.Interest = 3;
  rating.Comment = "keep";
  // The rating is written beside the file, and the test is skipped when the file system refuses
  // that write.
  if (!TQELMetaStream(name).Write(rating)) GTEST_SKIP() << "no user extended attributes on this file system";
  TQELMetaData meta;
  TBitmap32 bitmap;
  EXPECT_EQ(LoadImage(&bitmap, &meta, name, lmFull, miAll), lsLoaded);
  // A full load with miAll brings back the side values together with the EXIF.
  EXPECT_EQ(meta.Interest, 3);
  EXPECT_EQ(meta.Comment, QStringLiteral("keep"));
}

}  // namespace
