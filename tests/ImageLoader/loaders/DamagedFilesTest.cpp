// Damaged and hostile files through LoadImage with the standard loaders: each
// gives a failed load with a reason, a picture decoded as far as it goes, or
// no metadata - never a crash, a hang or a huge allocation.
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QFile>
#include <QtEndian>

#include <functional>

namespace {

using lt::LoaderTest;

enum class Expect {
  Fails,        // no picture, a reason
  Either,       // a picture decoded as far as the data goes, or a failure with a reason
  LoadsNoExif,  // the picture, but no EXIF from the damaged block
  LoadsNoXmp,   // the picture, but no XMP from the damaged segment
};

struct Case {
  const char* name;  // file name (its extension picks the loaders)
  std::function<QByteArray()> bytes;
  Expect expect;
};

quint32 Crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : data) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

const TBitmap32& Picture() {
  static const TBitmap32 p = lt::Pattern(120, 80);
  return p;
}

QByteArray Cut(const QByteArray& b, double part) { return b.left(qsizetype(b.size() * part)); }

QByteArray JpegClaiming(int w, int h) {
  QByteArray j = lt::Jpeg(120, 80);
  const qsizetype sof = j.indexOf(QByteArray("\xFF\xC0", 2));
  qToBigEndian(quint16(h), j.data() + sof + 5);
  qToBigEndian(quint16(w), j.data() + sof + 7);
  return j;
}

QByteArray PngClaiming(quint32 w, quint32 h) {
  QByteArray p = lt::EncodePng(Picture());
  qToBigEndian(w, p.data() + 16);
  qToBigEndian(h, p.data() + 20);
  qToBigEndian(Crc32(p.mid(12, 17)), p.data() + 29);
  return p;
}

QByteArray BmpClaiming(qint32 w, qint32 h) {
  QByteArray b = lt::EncodeBmp(Picture());
  qToLittleEndian(w, b.data() + 18);
  qToLittleEndian(h, b.data() + 22);
  return b;
}

QByteArray GifClaiming(quint16 w, quint16 h) {
  QByteArray g = lt::EncodeGif(Picture());
  qToLittleEndian(w, g.data() + 6);
  qToLittleEndian(h, g.data() + 8);
  return g;
}

// Our TIFF writer stores little-endian; the size tags become LONGs.
QByteArray TiffClaiming(quint32 w, quint32 h) {
  QByteArray t = lt::EncodeTiff(Picture());
  const quint32 ifd = qFromLittleEndian<quint32>(t.constData() + 4);
  const quint16 n = qFromLittleEndian<quint16>(t.constData() + ifd);
  for (quint16 i = 0; i < n; ++i) {
    char* e = t.data() + ifd + 2 + 12 * i;
    const quint16 tag = qFromLittleEndian<quint16>(e);
    if (tag != 256 && tag != 257) continue;
    qToLittleEndian(quint16(4), e + 2);
    qToLittleEndian(quint32(1), e + 4);
    qToLittleEndian(tag == 256 ? w : h, e + 8);
  }
  return t;
}

QByteArray JpegWithExifTiff(const QByteArray& tiff) {
  return lt::Jpeg(120, 80, {{0xE1, test::ExifPayload(tiff)}});
}

QByteArray Le16(quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; }
QByteArray Le32(quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; }
QByteArray Entry(quint16 tag, quint16 type, quint32 count, quint32 value) {
  return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
}

// A JPEG with an XMP segment whose length field says more than the file has.
QByteArray JpegWithOverlongXmp() {
  const QByteArray j = lt::Jpeg(120, 80);
  QByteArray seg("\xFF\xE1\xFF\xF0", 4);
  seg += QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
  return j.left(2) + seg + j.mid(2, 100);
}

// A JPEG whose XMP segment is too short to hold even the identifier.
QByteArray JpegWithStubXmp() {
  const QByteArray j = lt::Jpeg(120, 80);
  return j.left(2) + QByteArray("\xFF\xE1\x00\x0Ahttp://n", 12) + j.mid(2);
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases{
      {"zero.jpg", [] { return QByteArray(); }, Expect::Fails},
      {"zero.png", [] { return QByteArray(); }, Expect::Fails},
      {"zero.gif", [] { return QByteArray(); }, Expect::Fails},
      {"zero.tif", [] { return QByteArray(); }, Expect::Fails},
      {"zero.bmp", [] { return QByteArray(); }, Expect::Fails},
      {"text.jpg", [] { return QByteArray("This is not a picture, only some words.\n").repeated(4); }, Expect::Fails},
      {"text.png", [] { return QByteArray("GIF89a but the rest is missing"); }, Expect::Fails},
      {"noise.tif", [] { return QByteArray("II*\0", 4) + QByteArray(200, '\xA5'); }, Expect::Fails},
      {"jpeg-header-only.jpg", [] { return lt::Jpeg(120, 80).left(180); }, Expect::Fails},
      {"jpeg-half.jpg", [] { return Cut(lt::Jpeg(120, 80), 0.5); }, Expect::Either},
      {"jpeg-no-end.jpg", [] { return lt::Jpeg(120, 80).chopped(2); }, Expect::Either},
      {"png-half.png", [] { return Cut(lt::EncodePng(Picture()), 0.5); }, Expect::Either},
      {"png-header-only.png", [] { return lt::EncodePng(Picture()).left(40); }, Expect::Fails},
      {"gif-half.gif", [] { return Cut(lt::EncodeGif(Picture()), 0.5); }, Expect::Either},
      {"gif-header-only.gif", [] { return lt::EncodeGif(Picture()).left(13); }, Expect::Fails},
      {"tiff-half.tif", [] { return Cut(lt::EncodeTiff(Picture()), 0.5); }, Expect::Either},
      {"tiff-header-only.tif", [] { return lt::EncodeTiff(Picture()).left(8); }, Expect::Fails},
      {"bmp-half.bmp", [] { return Cut(lt::EncodeBmp(Picture()), 0.5); }, Expect::Either},
      {"bmp-header-only.bmp", [] { return lt::EncodeBmp(Picture()).left(30); }, Expect::Fails},
      // Too large whole; a reduced decode (1/8) fits under the pixel cap and
      // gives the grey of missing data.
      {"huge.jpg", [] { return JpegClaiming(65000, 65000); }, Expect::Either},
      {"huge.png", [] { return PngClaiming(100000, 100000); }, Expect::Fails},
      {"huge.bmp", [] { return BmpClaiming(100000, 100000); }, Expect::Fails},
      {"huge-topdown.bmp", [] { return BmpClaiming(100000, -100000); }, Expect::Fails},
      {"huge.gif", [] { return GifClaiming(65535, 65535); }, Expect::Either},
      {"huge.tif", [] { return TiffClaiming(100000, 100000); }, Expect::Fails},
      {"exif-outside.jpg", [] { return JpegWithExifTiff(QByteArray("II*\0", 4) + Le32(0xFFFFFF00u)); },
       Expect::LoadsNoExif},
      {"exif-value-outside.jpg",
       [] {
         return JpegWithExifTiff(QByteArray("II*\0", 4) + Le32(8) + Le16(1) + Entry(272, 2, 0x7FFFFFFF, 0x10) +
                                 Le32(0));
       },
       Expect::LoadsNoExif},
      {"exif-loop.jpg",
       [] {
         // IFD0 points to itself as its Exif IFD and as its next IFD.
         return JpegWithExifTiff(QByteArray("II*\0", 4) + Le32(8) + Le16(1) + Entry(34665, 4, 1, 8) + Le32(8));
       },
       Expect::LoadsNoExif},
      {"xmp-overlong.jpg", [] { return JpegWithOverlongXmp(); }, Expect::Fails},
      {"xmp-stub.jpg", [] { return JpegWithStubXmp(); }, Expect::LoadsNoXmp},
  };
  return cases;
}

class DamagedFilesTest : public LoaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedFilesTest, GivesAFailureOrAPictureNeverACrash) {
  const Case& c = Cases()[std::size_t(GetParam())];
  const QString name = Write(c.name, c.bytes());
  for (TLoadMode mode : {lmFull, lmReduced}) {
    SCOPED_TRACE(std::string(c.name) + (mode == lmFull ? " full" : " reduced"));
    TBitmap32 bitmap(3, 3);
    TQELMetaData meta;
    TDecodeRequest request = TDecodeRequest::OfMode(mode);
    request.TargetWidth = 30;
    request.TargetHeight = 20;
    TPictureSource source(name);
    const TDecodeResult result = LoaderList().LoadPicture(source, request, &bitmap, &meta, miAll);
    const TLoadStatus status = result.Status;
    const QString reason = result.Reason;
    EXPECT_EQ(status == lsLoaded, !bitmap.Empty());
    switch (c.expect) {
      case Expect::Fails:
        EXPECT_NE(status, lsLoaded);
        EXPECT_FALSE(reason.isEmpty());
        break;
      case Expect::Either:
        if (status != lsLoaded) {
          EXPECT_FALSE(reason.isEmpty());
        }
        break;
      case Expect::LoadsNoExif:
        EXPECT_EQ(status, lsLoaded);
        EXPECT_FALSE(meta.HasExif);
        EXPECT_EQ(meta.ExifTags.Count(), 0);
        break;
      case Expect::LoadsNoXmp:
        EXPECT_EQ(status, lsLoaded);
        EXPECT_FALSE(meta.Xmp.Present);
        break;
    }
    if (status == lsLoaded) {
      EXPECT_LE(std::int64_t(bitmap.PixelCount()), kMaxBitmapPixels);
    }
    // Metadata alone.
    TQELMetaData alone;
    LoadImage(nullptr, &alone, name, mode, miAll);
    EXPECT_EQ(alone.HasExif, meta.HasExif);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFilesTest, ::testing::Range(0, int(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string n = Cases()[std::size_t(info.param)].name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace

namespace {

// A huge sparse file named as a format whose files start with a signature
// is refused from its first bytes: no loader reads it whole (this one would
// take a gigabyte of memory and many seconds for nothing).
TEST_F(LoaderTest, AFileWithoutTheSignatureItsNamePromisesIsNotReadWhole) {
  for (const char* name : {"sparse.jpg", "sparse.png", "sparse.tif"}) {
    SCOPED_TRACE(name);
    const QString path = Write(name, QByteArray(16, '\0'));
    ASSERT_TRUE(QFile::resize(path, qint64(1) << 30));
    TBitmap32 bitmap(3, 3);
    TPictureSource source(path);
    const TDecodeResult result = LoaderList().LoadPicture(source, TDecodeRequest::OfMode(lmFull), &bitmap, nullptr, 0);
    EXPECT_EQ(result.Status, lsFailed);
    EXPECT_EQ(result.Reason, "not a picture format we know");
    EXPECT_FALSE(source.Loaded());
    EXPECT_TRUE(bitmap.Empty());
  }
}

}  // namespace
