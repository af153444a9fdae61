// End-to-end batches over pictures whose metadata peers keep: a PNG turned
// by the EXIF it carries as text, and a TIFF output that keeps a camera's
// EXIF and GPS when one of its tags cannot go into a TIFF.
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/metadata/ExifWriter.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include "tests/platform/qt_print.h"

namespace {

using codecs::ImageFormat;

TExifItem Item(uint16_t tag, uint16_t type, QByteArray hostValue, TExifIfd ifd) {
  TExifItem item;
  item.Tag = tag;
  item.Type = type;
  item.Count = uint32_t(hostValue.size() / TiffTypeSize(type));
  item.Value = std::move(hostValue);
  item.Ifd = ifd;
  return item;
}

template <typename T>
QByteArray Host(std::initializer_list<T> values) {
  QByteArray out;
  for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
  return out;
}

quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The PNG with a chunk inserted after IHDR.
QByteArray WithChunk(const QByteArray& png, const char* type, const QByteArray& data) {
  QByteArray chunk(4, '\0');
  qToBigEndian(quint32(data.size()), chunk.data());
  const QByteArray body = QByteArray(type, 4) + data;
  chunk += body;
  QByteArray crc(4, '\0');
  qToBigEndian(Crc32(body), crc.data());
  chunk += crc;
  QByteArray out = png;
  out.insert(8 + 25, chunk);  // signature, IHDR
  return out;
}

// The fault: the orientation of a PNG's "Raw profile type exif" text (as
// ImageMagick writes it) was ignored, so the picture came out turned.
TEST_F(WorkerTest, APngIsTurnedByTheExifItCarriesAsText) {
  const QString plain = MakePicture("stored.png", Quadrants(800, 600), int(ImageFormat::Png));
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray png = file.readAll();
  file.close();
  const QByteArray exif = QByteArray("Exif\0\0", 6) +
                          BuildExifTiff({Item(0x0112, ttShort, Host<quint16>({6}), TExifIfd::Ifd0)});
  const QByteArray hex = exif.toHex();
  QByteArray text = "\nexif\n" + QByteArray::number(exif.size()).rightJustified(8, ' ') + "\n";
  for (qsizetype i = 0; i < hex.size(); i += 72) text += hex.mid(i, 72) + "\n";
  const QString src = Path("turned.png");
  QFile out(src);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(WithChunk(png, "tEXt", QByteArray("Raw profile type exif\0", 22) + text));
  out.close();

  TBatchSettings s = Base({src});
  s.NewWidth = 400;
  s.NewHeight = 400;
  const BatchResult r = Run(s);
  ASSERT_EQ(r.processed, 1);
  const TBitmap32 b = Decode(Path("out/turned.png"));
  ASSERT_EQ(b.Width(), 300);
  ASSERT_EQ(b.Height(), 400);
  EXPECT_EQ(Nearest(b.ScanLine(5)[5]), kBlue);
  EXPECT_EQ(Nearest(b.ScanLine(5)[b.Width() - 6]), kRed);
}

// The fault: one tag libtiff refused (a camera's ResolutionUnit 0) cost a
// TIFF output all of its EXIF and GPS, in silence. Now only that tag stays
// behind, and the log says so.
TEST_F(WorkerTest, ATiffOutputKeepsTheExifButTheTagItCannotHold) {
  const QString src = Path("camera.jpg");
  TExifItems items{Item(0x0110, ttAscii, QByteArray("PT-1\0", 5), TExifIfd::Ifd0),
                   Item(0x0128, ttShort, Host<quint16>({0}), TExifIfd::Ifd0),
                   Item(0x829D, ttRational, Host<quint32>({14, 5}), TExifIfd::Exif),
                   Item(0x0002, ttRational, Host<quint32>({52, 1, 31, 1, 1234, 100}), TExifIfd::Gps)};
  codecs::EncodeOptions options;
  codecs::JpegEncodeOptions& o = options.jpeg;
  const QByteArray payload = BuildExifApp1Payload(items);
  o.markers.push_back({0xE1, std::vector<uint8_t>(payload.begin(), payload.end())});
  ASSERT_TRUE(codecs::SaveImageFile(codecs::ImageFormat::Jpeg, Quadrants(400, 300), QFile::encodeName(src).toStdString(),
                                    options).Succeeded());

  TBatchSettings s = Base({src});
  s.CopyExif = true;
  s.OutputFormat = ofTiff;
  const BatchResult r = Run(s);
  ASSERT_EQ(r.processed, 1);
  EXPECT_EQ(r.errors, 0);
  const TExifItems written = ExifOf(Path("out/camera.tif"));
  auto find = [&](int tag, TExifIfd ifd) -> const TExifItem* {
    for (const TExifItem& i : written)
      if (i.Tag == tag && i.Ifd == ifd) return &i;
    return nullptr;
  };
  ASSERT_NE(find(0x829D, TExifIfd::Exif), nullptr);
  EXPECT_EQ(find(0x829D, TExifIfd::Exif)->Value, Host<quint32>({14, 5}));
  ASSERT_NE(find(0x0002, TExifIfd::Gps), nullptr);
  EXPECT_EQ(find(0x0002, TExifIfd::Gps)->Value, Host<quint32>({52, 1, 31, 1, 1234, 100}));
  EXPECT_NE(find(0x0110, TExifIfd::Ifd0), nullptr);
  const QStringList warnings = LogTexts(EVT_WARNING);
  ASSERT_EQ(warnings.size(), 1) << warnings.join(QChar(10)).toStdString();
  EXPECT_TRUE(warnings[0].contains("camera.tif")) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains("IFD0 tag 0x0128")) << warnings[0].toStdString();
}

}  // namespace

namespace {

// A profile header Little CMS cannot use but a writer keeps as it is: the
// size, the signature and the RGB colour space are all that is looked at.
std::vector<uint8_t> RgbProfileBytes() {
  std::vector<uint8_t> p(132, 0);
  p[3] = 132;
  std::memcpy(&p[16], "RGB ", 4);
  std::memcpy(&p[36], "acsp", 4);
  p[100] = 0x5A;
  return p;
}

}  // namespace

// A picture named as another format than it holds (a JPEG named ".nef", a
// plain TIFF named ".iiq", a bitmap named ".ico"). The faults: its EXIF and
// profile were lost, which the same bytes named after their format keep,
// and "as original" wrote JPEG data named ".nef". Metadata and format follow
// the content; the output's name says what it holds.
TEST_F(WorkerTest, APictureNamedAsAnotherFormatIsReadAndNamedByItsContent) {
  const TExifItems exif{Item(0x0110, ttAscii, QByteArray("PT-2\0", 5), TExifIfd::Ifd0),
                        Item(0x829D, ttRational, Host<quint32>({14, 5}), TExifIfd::Exif)};
  const std::vector<uint8_t> profile = RgbProfileBytes();
  const QByteArray payload = BuildExifApp1Payload(exif);
  const QByteArray block = BuildExifTiff(exif);
  codecs::EncodeOptions o;
  o.jpeg.markers.push_back({0xE1, std::vector<uint8_t>(payload.begin(), payload.end())});
  o.jpeg.iccProfile = profile;
  o.tiff.exifBlock.assign(block.begin(), block.end());
  o.tiff.iccProfile = profile;
  struct Case {
    const char* source;
    ImageFormat format;
    const char* output;
    bool metadata;  // EXIF and profile expected
  };
  for (const Case& c : {Case{"shot.nef", ImageFormat::Jpeg, "out/shot.jpg", true},
                        Case{"scan.iiq", ImageFormat::Tiff, "out/scan.tif", true},
                        Case{"icon.ico", ImageFormat::Bmp, "out/icon.bmp", false}}) {
    SCOPED_TRACE(c.source);
    const QString src = Path(QString::fromLatin1(c.source));
    ASSERT_TRUE(codecs::SaveImageFile(c.format, Quadrants(400, 300), QFile::encodeName(src).toStdString(), o));
    TBatchSettings s = Base({src});
    s.CopyExif = true;
    const BatchResult r = Run(s);
    ASSERT_EQ(r.processed, 1);
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_EQ(r.outputs.front(), Path(QString::fromLatin1(c.output)));
    int format = -1;
    const TBitmap32 b = Decode(Path(QString::fromLatin1(c.output)), &format);
    EXPECT_EQ(format, int(c.format));
    EXPECT_EQ(b.Width(), 800);
    if (!c.metadata) continue;
    bool model = false;
    for (const TExifItem& i : ExifOf(Path(QString::fromLatin1(c.output))))
      model = model || (i.Tag == 0x0110 && i.Value == QByteArray("PT-2\0", 5));
    EXPECT_TRUE(model);
    TBitmap32 again;
    const QByteArray bytes = Bytes(Path(QString::fromLatin1(c.output)));
    const codecs::DecodeResult d =
        codecs::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), again);
    EXPECT_EQ(d.iccProfile, profile);
  }
}
