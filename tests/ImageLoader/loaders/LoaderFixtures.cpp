/*
 * Helpers for the loader tests. They read and write raw file bytes, build a fixed test bitmap and
 * encode it with the codecs into PNG, GIF, BMP or TIFF bytes. They also build JPEG APP1 segments
 * carrying EXIF (from raw IFD entries, with an optional thumbnail) or XMP, and find APP1 payloads
 * again by their signature. LoaderTest's SetUp registers the JPEG library loader ahead of the
 * general loader with the library marked available. TearDown clears the list and makes the library
 * available again, so a test that disables the library or changes the list does not affect the
 * next one.
 */
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/bmp/BmpOutput.h"
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/JpegSegments.h"

#include <QBuffer>
#include <QFile>

namespace lt {

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array, the same result as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

TExifItems ReadExif(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // EXIF items are read from the opened file; an unreadable file gives no items.
  return ReadExifItems(f);
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // An ASSERT in a void helper returns from the helper only; the failure is recorded, but the
  // calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

TBitmap32 Pattern(int width, int height, bool withAlpha) {
  TBitmap32 b(width, height);
  // A fixed seed and the step below make every call with the same size yield the same pixels.
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Bits 16 to 18 give 0 to 7, so blue stays between 96 and 103.
      const int noise = int((seed >> 16) & 7);
      // std::max guards a one-pixel width: with width 1 the divisor is 1 and red is 0. With width
      // 16, x = 15 gives 255.
      const auto r = std::uint8_t((x * 255) / std::max(1, width - 1));
      const auto g = std::uint8_t((y * 255) / std::max(1, height - 1));
      const auto bl = std::uint8_t(96 + noise);
      // With alpha on, it follows the red gradient from 0 to 255 across the row; otherwise every
      // pixel is opaque.
      const auto a = withAlpha ? std::uint8_t((x * 255) / std::max(1, width - 1)) : std::uint8_t(255);
      *b.PixelPtr(x, y) = Color32(r, g, bl, a);
    }
  return b;
}

namespace {
QByteArray ToBytes(const std::vector<std::uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

std::vector<codecs::TiffTag> Tags(const TExifItems& items) {
  std::vector<codecs::TiffTag> out;
  // Each item's value bytes are copied into the codec's tag, and tag, type and count are carried
  // over unchanged.
  for (const TExifItem& i : items) out.push_back({i.Tag, i.Type, i.Count, {i.Value.begin(), i.Value.end()}});
  return out;
}
}  // namespace

QByteArray EncodePng(const TBitmap32& b) {
  std::vector<std::uint8_t> out;
  // A failed encode is recorded by EXPECT but does not stop the test; the bytes produced so far
  // are returned.
  EXPECT_TRUE(codecs::EncodePng(b, {}, out));
  return ToBytes(out);
}
QByteArray EncodeGif(const TBitmap32& b) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(codecs::EncodeGif(b, {}, out));
  return ToBytes(out);
}
QByteArray EncodeBmp(const TBitmap32& b) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(codecs::EncodeBmp(b, out));
  return ToBytes(out);
}
QByteArray EncodeTiff(const TBitmap32& b, const TExifItems& ifd0, const TExifItems& exif) {
  codecs::TiffEncodeOptions options;
  options.ifd0 = Tags(ifd0);
  options.exif = Tags(exif);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(codecs::EncodeTiff(b, options, out));
  return ToBytes(out);
}

QByteArray Jpeg(int width, int height, const QList<test::Segment>& markers) {
  return test::EncodeJpeg(width, height, markers);
}

test::RawEntry Short(std::uint16_t tag, std::initializer_list<long long> v) { return test::Entry(true, tag, ttShort, v); }
test::RawEntry Long(std::uint16_t tag, std::initializer_list<long long> v) { return test::Entry(true, tag, ttLong, v); }
// Values come in numerator-denominator pairs, such as {1, 250}.
test::RawEntry Rational(std::uint16_t tag, std::initializer_list<long long> v) {
  return test::Entry(true, tag, ttRational, v);
}
test::RawEntry SRational(std::uint16_t tag, std::initializer_list<long long> v) {
  return test::Entry(true, tag, ttSRational, v);
}
test::RawEntry SLong(std::uint16_t tag, std::initializer_list<long long> v) { return test::Entry(true, tag, ttSLong, v); }
// A NUL is appended, so "Cam" is stored with a count of 4.
test::RawEntry Text(std::uint16_t tag, const QByteArray& text) { return test::Ascii(tag, text + QByteArray(1, '\0')); }

test::Segment ExifSegment(const QList<test::RawEntry>& ifd0, const QList<test::RawEntry>& exif,
                          const QList<test::RawEntry>& gps, const QByteArray& thumbnail) {
  // Without a thumbnail, the segment is a plain EXIF payload in APP1 (0xE1).
  if (thumbnail.isEmpty()) return {0xE1, test::ExifPayload(test::Tiff(true, ifd0, exif, gps))};
  // The thumbnail follows the TIFF structure; its offset is known once the
  // structure's size is (the size does not depend on the value).
  auto ifd1 = [&](long long offset) {
    // The first entry holds the thumbnail's offset and the second its byte count.
    return QList<test::RawEntry>{Long(513, {offset}), Long(514, {thumbnail.size()})};
  };
  // The first pass, with offset 0, only measures the structure. The second pass writes that size
  // as the offset, so it points just past the structure, where the thumbnail bytes are appended.
  const qint64 size = test::Tiff(true, ifd0, exif, gps, ifd1(0)).size();
  QByteArray tiff = test::Tiff(true, ifd0, exif, gps, ifd1(size));
  tiff += thumbnail;
  return {0xE1, test::ExifPayload(tiff)};
}

test::Segment XmpSegment(const QByteArray& packet) { return {0xE1, test::XmpPayload(packet)}; }

QByteArray XmpPacket(int orientation, int width, int height) {
  // Only the orientation and the two pixel sizes change between calls; the rest of the packet is
  // fixed text.
  return QByteArray(
             "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
             "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
             "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
             "<tiff:Orientation>") +
         QByteArray::number(orientation) + "</tiff:Orientation><exif:PixelXDimension>" + QByteArray::number(width) +
         "</exif:PixelXDimension><exif:PixelYDimension>" + QByteArray::number(height) +
         "</exif:PixelYDimension><dc:title>Harbour</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
         "<?xpacket end=\"w\"?>";
}

// Gives the first APP1 payload that begins with the signature, or an empty array when none
// matches.
QByteArray App1Payload(const QByteArray& jpeg, const QByteArray& signature) {
  const TJpegLayout layout = WalkJpegSegments(QByteArrayView(jpeg));
  for (const TJpegSegment& s : layout.Segments) {
    if (s.Marker != kJpegApp1) continue;
    const QByteArray payload = jpeg.mid(s.PayloadPos(), s.PayloadSize());
    if (payload.startsWith(signature)) return payload;
  }
  return {};
}

int CountApp1(const QByteArray& jpeg, const QByteArray& signature) {
  int n = 0;
  const TJpegLayout layout = WalkJpegSegments(QByteArrayView(jpeg));
  for (const TJpegSegment& s : layout.Segments)
    if (s.Marker == kJpegApp1 && jpeg.mid(s.PayloadPos(), s.PayloadSize()).startsWith(signature)) ++n;
  return n;
}

void RegisterStandardLoaders() {
  SetIjlAvailableForTests(true);
  LoadIjl();
  // The list is cleared first, so a second registration does not stack loaders; the JPEG library
  // loader is then asked first.
  LoaderList().Clear();
  RegisterLoader(new TQELIJL2Loader, false);
  RegisterLoader(new TQELGDIPLoader, false);
}

void LoaderTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  RegisterStandardLoaders();
}

void LoaderTest::TearDown() {
  // Clearing the list and restoring the library undoes whatever a test switched off.
  LoaderList().Clear();
  SetIjlAvailableForTests(true);
  LoadIjl();
}

}  // namespace lt
