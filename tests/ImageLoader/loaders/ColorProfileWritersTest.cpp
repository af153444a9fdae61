// The ICC profile from the loaders to the writers: read into the metadata
// by whichever loader decodes the picture, written into JPEG, PNG and TIFF
// outputs without the EXIF, applied to the pixels of BMP and GIF outputs,
// and never carried into an output whose pixels it no longer describes.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "tests/ImageLoader/codecs/CmykProfile.h"
#include "tests/ImageLoader/codecs/TestImages.h"
#include "tests/ImageLoader/codecs/TestProfiles.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QFile>

#include <tiffio.h>

#include <cstring>

namespace {

using lt::LoaderTest;

QByteArray Qt(const std::vector<std::uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size())); }

class ColourWritersTest : public LoaderTest {
 protected:
  QString Save(const QString& name, codecs::ImageFormat format, const TBitmap32& b, const QByteArray& profile) {
    codecs::EncodeOptions o;
    o.jpeg.iccProfile.assign(profile.begin(), profile.end());
    o.png.iccProfile = o.jpeg.iccProfile;
    o.tiff.iccProfile = o.jpeg.iccProfile;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(codecs::EncodeImage(format, b, o, bytes));
    return Write(name, Qt(bytes));
  }
  // The output's pixels and the profile they came with.
  TBitmap32 Read(const QString& path, QByteArray& profile) {
    TBitmap32 b;
    const codecs::DecodeResult r = codecs::DecodeImageFile(QFile::encodeName(path).toStdString(), b);
    EXPECT_TRUE(r) << r.reason;
    profile = Qt(r.iccProfile);
    return b;
  }
  const QByteArray adobe_ = Qt(codecs::test::MakeAdobeLikeProfile());
};

TEST_F(ColourWritersTest, EveryLoaderPutsTheProfileIntoTheMetadata) {
  lt::RegisterStandardLoaders();
  const TBitmap32 photo = codecs::test::MakePhoto(40, 30);
  const struct {
    const char* name;
    codecs::ImageFormat format;
    bool jpegLibrary;  // the JPEG library loader decodes it (else the general loader)
  } cases[] = {
      {"a.jpg", codecs::ImageFormat::Jpeg, true},
      {"b.jpg", codecs::ImageFormat::Jpeg, false},
      {"c.png", codecs::ImageFormat::Png, false},
      {"d.tif", codecs::ImageFormat::Tiff, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetIjlAvailableForTests(c.jpegLibrary);
    LoadIjl();
    const QString path = Save(c.name, c.format, photo, adobe_);
    TBitmap32 b;
    TQELMetaData meta;
    meta.IccProfile = "stale";
    ASSERT_EQ(LoadImage(&b, &meta, path, lmFull, miAll), lsLoaded);
    EXPECT_EQ(meta.IccProfile, adobe_);
    // The next picture, without one, leaves no trace of it.
    const QString plain = Save(QStringLiteral("plain-") + c.name, c.format, photo, {});
    ASSERT_EQ(LoadImage(&b, &meta, plain, lmFull, miAll), lsLoaded);
    EXPECT_TRUE(meta.IccProfile.isEmpty());
  }
  SetIjlAvailableForTests(true);
  LoadIjl();
}

// The fault: the profile went with the EXIF, so "copy EXIF" off (the
// writers' Meta null) lost it, and PNG outputs never had it.
TEST_F(ColourWritersTest, JpegPngAndTiffOutputsKeepItWithoutTheExif) {
  TBitmap32 photo = codecs::test::MakePhoto(40, 30);
  const struct {
    const char* name;
    std::function<TLoadStatus(TQELGDIPLoader&, TBitmap32*, const QString&)> save;
  } writers[] = {
      {"out.jpg", [](TQELGDIPLoader& w, TBitmap32* b, const QString& f) { return w.SaveJpegToFile(b, nullptr, f, 90); }},
      {"out.png", [](TQELGDIPLoader& w, TBitmap32* b, const QString& f) { return w.SavePng(b, nullptr, f); }},
      {"out.tif", [](TQELGDIPLoader& w, TBitmap32* b, const QString& f) { return w.SaveTiff(b, nullptr, f); }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    TQELGDIPLoader writer;
    writer.SetColorProfile(adobe_);
    ASSERT_EQ(w.save(writer, &photo, Path(w.name)), lsLoaded) << writer.LastError().toStdString();
    QByteArray profile;
    const TBitmap32 back = Read(Path(w.name), profile);
    EXPECT_EQ(profile, adobe_);
    // The pixels themselves are as given: the profile describes them.
    EXPECT_GT(codecs::test::Psnr(back, photo), 35.0);
  }
}

// The XMP packet is put into the encoded JPEG afterwards: the profile's
// segments survive that.
TEST_F(ColourWritersTest, AJpegOutputHoldsTheProfileBesideTheXmp) {
  TBitmap32 photo = codecs::test::MakePhoto(40, 30);
  TQELMetaData meta;
  meta.Xmp.Present = true;
  meta.Xmp.Packet = lt::XmpPacket(1, 40, 30);
  TQELGDIPLoader writer;
  writer.SetColorProfile(adobe_);
  ASSERT_EQ(writer.SaveJpegToFile(&photo, &meta, Path("out.jpg"), 90), lsLoaded);
  EXPECT_EQ(lt::CountApp1(lt::ReadBytes(Path("out.jpg")), QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)), 1);
  QByteArray profile;
  Read(Path("out.jpg"), profile);
  EXPECT_EQ(profile, adobe_);
}

// BMP and GIF cannot hold a profile: their pixels become sRGB, so that an
// Adobe RGB photo does not come out washed out. A fairly saturated Adobe
// green is a fully saturated sRGB one.
TEST_F(ColourWritersTest, BmpAndGifOutputsGetSrgbPixels) {
  TBitmap32 green(16, 8);
  green.Clear(Color32(64, 200, 64));
  for (bool gif : {false, true}) {
    SCOPED_TRACE(gif ? "GIF" : "BMP");
    const QString out = Path(gif ? "out.gif" : "out.bmp");
    TQELGDIPLoader writer;
    writer.SetColorProfile(adobe_);
    ASSERT_EQ(gif ? writer.SaveGif(&green, nullptr, out) : writer.SaveBmp(&green, nullptr, out), lsLoaded);
    QByteArray profile;
    const TColor32 p = Read(out, profile).ScanLine(4)[4];
    EXPECT_LE(RedComponent(p), 3);
    EXPECT_NEAR(GreenComponent(p), 201, 3);
    EXPECT_NEAR(BlueComponent(p), 44, 3);
    // The caller's picture is left as it was.
    EXPECT_EQ(green.ScanLine(4)[4], Color32(64, 200, 64));
    // Without a profile the pixels are written as they are.
    TQELGDIPLoader plain;
    ASSERT_EQ(gif ? plain.SaveGif(&green, nullptr, out) : plain.SaveBmp(&green, nullptr, out), lsLoaded);
    EXPECT_EQ(Read(out, profile).ScanLine(4)[4], Color32(64, 200, 64));
  }
}

TEST_F(ColourWritersTest, AnUnreadableProfileLeavesBmpPixelsAsTheyAre) {
  TBitmap32 green(8, 8);
  green.Clear(Color32(64, 200, 64));
  for (const auto& hostile : codecs::test::HostileProfiles()) {
    if (hostile.readable) continue;
    SCOPED_TRACE(hostile.name);
    TQELGDIPLoader writer;
    writer.SetColorProfile(Qt(hostile.bytes));
    ASSERT_EQ(writer.SaveBmp(&green, nullptr, Path("out.bmp")), lsLoaded);
    QByteArray profile;
    EXPECT_EQ(Read(Path("out.bmp"), profile).ScanLine(2)[2], Color32(64, 200, 64));
  }
}

// The fault: a CMYK TIFF's profile tag was copied with the EXIF of IFD0
// into the TIFF output, whose pixels are sRGB: every viewer then read them
// as CMYK.
TEST_F(ColourWritersTest, ACmykSourcesProfileStaysBehind) {
  lt::RegisterStandardLoaders();
  const std::vector<std::uint8_t> cmyk = codecs::test::MakeCmykProfile();
  const QString src = Path("cmyk.tif");
  TIFF* t = TIFFOpen(QFile::encodeName(src).constData(), "w");
  ASSERT_TRUE(t);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ARTIST, "someone");
  TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(cmyk.size()), cmyk.data());
  std::uint8_t row[8 * 4];
  for (int x = 0; x < 8; ++x) std::memcpy(row + 4 * x, "\xC8\x00\x28\x1E", 4);
  for (std::uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(t, row, y, 0);
  TIFFClose(t);

  TBitmap32 b;
  TQELMetaData meta;
  ASSERT_EQ(LoadImage(&b, &meta, src, lmFull, miAll), lsLoaded);
  EXPECT_TRUE(meta.IccProfile.isEmpty());
  ASSERT_TRUE(meta.HasExif);
  TQELGDIPLoader writer;
  writer.SetColorProfile(meta.IccProfile);
  ASSERT_EQ(writer.SaveTiff(&b, &meta, Path("out.tif")), lsLoaded);
  ASSERT_EQ(writer.SaveJpegToFile(&b, &meta, Path("out.jpg"), 90), lsLoaded);
  for (const char* name : {"out.tif", "out.jpg"}) {
    SCOPED_TRACE(name);
    QByteArray profile;
    const TBitmap32 back = Read(Path(name), profile);
    EXPECT_TRUE(profile.isEmpty());
    EXPECT_LE(codecs::test::MaxChannelDiff(back, b), 3);
  }
  // The rest of the EXIF is still there.
  TIFF* out = TIFFOpen(QFile::encodeName(Path("out.tif")).constData(), "r");
  ASSERT_TRUE(out);
  char* artist = nullptr;
  EXPECT_TRUE(TIFFGetField(out, TIFFTAG_ARTIST, &artist));
  std::uint32_t size = 0;
  void* data = nullptr;
  EXPECT_FALSE(TIFFGetField(out, TIFFTAG_ICCPROFILE, &size, &data));
  TIFFClose(out);
}

}  // namespace
