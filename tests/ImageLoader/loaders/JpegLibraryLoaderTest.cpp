// The JPEG library loader: extensions, the file-size window, reduced decodes
// by the decode-size hint (64-bit scale choice), the header and XMP
// requests, the embedded thumbnail, and a missing library.
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/loaders/FileStream.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QDir>

namespace {

using lt::LoaderTest;

class JpegLibraryLoaderTest : public LoaderTest {
 protected:
  TQELIJL2Loader loader_;
};

// Every name of a JPEG file, so that a ".jpe" photo is decoded reduced too.
TEST_F(JpegLibraryLoaderTest, SupportsEveryJpegName) {
  for (const char* name : {"a.jpg", "b.JPG", "c.Jpeg", "/x.y/d.jPeG", "a.jpe", "b.JFIF"})
    EXPECT_TRUE(loader_.IsSupported(name)) << name;
  for (const char* name : {"c.png", "jpg", "d.jpg.txt", "/x.jpg/e"})
    EXPECT_FALSE(loader_.IsSupported(name)) << name;
}

TEST_F(JpegLibraryLoaderTest, FilesOf64BytesOrLessAreLeftToTheNextLoader) {
  TJpegCoreProperties props;
  const QString small = Write("small.jpg", QByteArray(64, 'x'));
  EXPECT_FALSE(loader_.ReadJpegFile(small, props));
  ijlFree(props);
  const QString enough = Write("enough.jpg", QByteArray(65, 'x'));
  EXPECT_TRUE(loader_.ReadJpegFile(enough, props));
  EXPECT_EQ(props.JPGSizeBytes, 65);
  ijlFree(props);
  TBitmap32 bitmap;
  EXPECT_EQ(loader_.LoadFromFile(&bitmap, small, lmFull), lsFailed);
  EXPECT_EQ(loader_.LoadFromFile(&bitmap, enough, lmFull), lsFailed);
}

TEST_F(JpegLibraryLoaderTest, AFileThatCannotBeOpenedRaisesAndTheGuardAnswersUnsupported) {
  const QString folderNamedJpg = Path("folder.jpg");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  TBitmap32 bitmap;
  EXPECT_THROW(loader_.LoadFromFile(&bitmap, folderNamedJpg, lmFull), EFOpenError);
  EXPECT_EQ(SafeLoad(&loader_, &bitmap, folderNamedJpg, lmFull), lsUnsupported);
  TQELMetaData meta;
  TMetaInfoFlags flags = miDimensions;
  EXPECT_EQ(loader_.SafeGetInfo(&meta, folderNamedJpg, flags), lsUnsupported);
  EXPECT_EQ(flags, miDimensions);
}

struct ReducedCase {
  int width, height;     // the picture
  int hintW, hintH;      // the decode-size hint
  int mode;              // TLoadMode value
  int expectW, expectH;  // the bitmap
};

class ReducedDecodeTest : public JpegLibraryLoaderTest, public ::testing::WithParamInterface<ReducedCase> {};

TEST_P(ReducedDecodeTest, TheBitmapHasTheSizeOfTheChosenScale) {
  const ReducedCase c = GetParam();
  const QString name = Write("p.jpg", lt::Jpeg(c.width, c.height));
  TDecodeRequest request = TDecodeRequest::OfMode(TLoadMode(c.mode));
  request.TargetWidth = c.hintW;
  request.TargetHeight = c.hintH;
  TPictureSource source(name);
  TBitmap32 bitmap;
  const TDecodeResult r = loader_.Decode(source, request, bitmap);
  ASSERT_EQ(r.Status, lsLoaded);
  EXPECT_EQ(bitmap.Width(), c.expectW);
  EXPECT_EQ(bitmap.Height(), c.expectH);
  // The result tells the scale used and the picture's own size.
  EXPECT_EQ(r.Scale, c.width / c.expectW);
  EXPECT_EQ(r.StoredWidth, c.width);
  EXPECT_EQ(r.StoredHeight, c.height);
  // The plain form asks with the default hint, 1920 x 1200.
  if (c.hintW == kDefaultTargetWidth && c.hintH == kDefaultTargetHeight) {
    TBitmap32 plain;
    ASSERT_EQ(loader_.LoadFromFile(&plain, name, TLoadMode(c.mode)), lsLoaded);
    EXPECT_EQ(plain.Width(), c.expectW);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReducedDecodeTest,
    ::testing::Values(
        // The default hint: above 16x the hint's area, a quarter; above 4x, a half; else whole.
        ReducedCase{8000, 6000, 1920, 1200, lmReduced, 2000, 1500},
        ReducedCase{4000, 3000, 1920, 1200, lmReduced, 2000, 1500},
        ReducedCase{4001, 3001, 1920, 1200, lmReduced, 2000, 1500},
        ReducedCase{2000, 1500, 1920, 1200, lmReduced, 2000, 1500},
        // Far above 64x: an eighth.
        ReducedCase{1600, 1200, 100, 100, lmReduced, 200, 150},
        // Mode 3 behaves as a reduced load; a full load ignores the hint.
        ReducedCase{1600, 1200, 100, 100, 3, 200, 150},
        ReducedCase{1600, 1200, 100, 100, lmFull, 1600, 1200},
        // A large hint must not overflow into a tiny decode (64 x 8000 x 6000
        // does not fit in 32 bits).
        ReducedCase{640, 480, 8000, 6000, lmReduced, 640, 480},
        ReducedCase{640, 480, 46341, 46341, lmReduced, 640, 480},
        // A hint of 0 or less means the whole picture.
        ReducedCase{1600, 1200, 0, 1200, lmReduced, 1600, 1200},
        ReducedCase{1600, 1200, -5, -5, lmReduced, 1600, 1200}));

TEST_F(JpegLibraryLoaderTest, ModesAbove4AreRefused) {
  const QString name = Write("p.jpg", lt::Jpeg(32, 16));
  TBitmap32 bitmap;
  EXPECT_EQ(loader_.LoadFromFile(&bitmap, name, TLoadMode(5)), lsFailed);
  EXPECT_TRUE(bitmap.Empty());
}

TEST_F(JpegLibraryLoaderTest, TheThumbnailModeDecodesTheExifThumbnail) {
  const QByteArray thumb = lt::Jpeg(16, 12);
  const QString with = Write("with.jpg", lt::Jpeg(320, 240, {lt::ExifSegment({lt::Short(274, {1})}, {}, {}, thumb)}));
  const QString without = Write("without.jpg", lt::Jpeg(320, 240, {lt::ExifSegment({lt::Short(274, {1})})}));
  TBitmap32 bitmap;
  ASSERT_EQ(loader_.LoadFromFile(&bitmap, with, lmThumbnail), lsLoaded);
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_EQ(bitmap.Height(), 12);
  EXPECT_EQ(loader_.LoadFromFile(&bitmap, without, lmThumbnail), lsFailed);
}

TEST_F(JpegLibraryLoaderTest, GetInfoServesThePixelSizeAndTheXmpPacket) {
  const QString plain = Write("plain.jpg", lt::Jpeg(120, 80));
  const QString xmp = Write("xmp.jpg", lt::Jpeg(120, 80, {lt::XmpSegment(lt::XmpPacket(1, 120, 80))}));
  TQELMetaData meta;
  TMetaInfoFlags flags = miDimensions | miXmp;
  EXPECT_EQ(loader_.GetInfo(&meta, plain, flags), lsInfoRead);
  EXPECT_EQ(meta.Width, 120);
  EXPECT_EQ(meta.Height, 80);
  EXPECT_EQ(flags, miXmp);

  flags = miDimensions | miXmp;
  EXPECT_EQ(loader_.GetInfo(&meta, xmp, flags), lsInfoRead);
  EXPECT_EQ(flags, 0);
  EXPECT_TRUE(meta.Xmp.Present);
  EXPECT_TRUE(meta.Xmp.Packet.contains("<tiff:Orientation>1</tiff:Orientation>"));
}

TEST_F(JpegLibraryLoaderTest, WithoutTheLibraryTheNextLoaderDecodesAtFullSize) {
  const QString name = Write("p.jpg", lt::Jpeg(1600, 1200));
  SetIjlAvailableForTests(false);
  EXPECT_FALSE(LoadIjl());
  EXPECT_FALSE(IjlLoaded());
  TBitmap32 bitmap;
  EXPECT_EQ(loader_.LoadFromFile(&bitmap, name, lmReduced), lsFailed);
  TQELMetaData meta;
  TMetaInfoFlags flags = miDimensions | miXmp;
  EXPECT_EQ(loader_.GetInfo(&meta, name, flags), lsFailed);
  EXPECT_EQ(flags, miDimensions | miXmp);

  TDecodeRequest request = TDecodeRequest::OfMode(lmReduced);
  request.TargetWidth = 100;
  request.TargetHeight = 100;
  TPictureSource source(name);
  TDecodeResult r = LoaderList().LoadPicture(source, request, &bitmap, &meta, miAll);
  EXPECT_EQ(r.Status, lsLoaded);
  EXPECT_EQ(bitmap.Width(), 1600);
  EXPECT_EQ(r.Scale, 1);
  EXPECT_EQ(meta.ReadFlags & miDimensions, 0);

  SetIjlAvailableForTests(true);
  EXPECT_TRUE(LoadIjl());
  r = LoaderList().LoadPicture(source, request, &bitmap, &meta, miAll);
  EXPECT_EQ(r.Status, lsLoaded);
  EXPECT_EQ(bitmap.Width(), 200);
  EXPECT_EQ(r.Scale, 8);
  EXPECT_EQ(meta.ReadFlags & miDimensions, miDimensions);
  EXPECT_EQ(meta.Width, 1600);
}

}  // namespace
