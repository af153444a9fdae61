#pragma once
// Shared helpers of the loader tests: a temporary folder per test, files
// written from bytes, pictures in every format, JPEG files with chosen EXIF
// and XMP, and the standard loader list.
#include "ImageLoader/loaders/LoadStatus.h"
#include "ImageLoader/metadata/ExifItem.h"
#include "core/bitmap/Bitmap32.h"
#include "tests/ImageLoader/loaders/LoadStatusPrint.h"
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace lt {

QByteArray ReadBytes(const QString& path);
// The EXIF items of the JPEG, TIFF or PNG file at path.
TExifItems ReadExif(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);

// A picture with gradients and a little noise (compresses like a photo);
// with alpha, an alpha ramp over the columns.
TBitmap32 Pattern(int width, int height, bool withAlpha = false);

// Encoded through the codec layer.
QByteArray EncodePng(const TBitmap32& b);
QByteArray EncodeGif(const TBitmap32& b);
QByteArray EncodeBmp(const TBitmap32& b);
QByteArray EncodeTiff(const TBitmap32& b, const TExifItems& ifd0 = {}, const TExifItems& exif = {});

// A real JPEG (libjpeg) with these APPn segments after the JFIF header.
QByteArray Jpeg(int width, int height, const QList<test::Segment>& markers = {});
// An APP1 Exif segment holding a little-endian TIFF structure of these
// entries; with a thumbnail, IFD1 points to it (JPEGInterchangeFormat).
test::Segment ExifSegment(const QList<test::RawEntry>& ifd0, const QList<test::RawEntry>& exif = {},
                          const QList<test::RawEntry>& gps = {}, const QByteArray& thumbnail = {});
test::Segment XmpSegment(const QByteArray& packet);
// A small XMP packet with tiff:Orientation and the pixel size as elements.
QByteArray XmpPacket(int orientation, int width, int height);

// The first APP1 segment payload starting with signature, or empty.
QByteArray App1Payload(const QByteArray& jpeg, const QByteArray& signature);
int CountApp1(const QByteArray& jpeg, const QByteArray& signature);

// Little-endian entries for the builders.
test::RawEntry Short(std::uint16_t tag, std::initializer_list<long long> values);
test::RawEntry Long(std::uint16_t tag, std::initializer_list<long long> values);
test::RawEntry Rational(std::uint16_t tag, std::initializer_list<long long> values);
test::RawEntry SRational(std::uint16_t tag, std::initializer_list<long long> values);
test::RawEntry SLong(std::uint16_t tag, std::initializer_list<long long> values);
test::RawEntry Text(std::uint16_t tag, const QByteArray& text);  // zero byte added

// The global list with the JPEG library loader and the general loader, in
// the batch worker's order; the JPEG library made available.
void RegisterStandardLoaders();

// A test with its own temporary folder and a clean global loader list.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString Path(const QString& name) const { return dir_.path() + '/' + name; }
  QString Write(const QString& name, const QByteArray& bytes) {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  QTemporaryDir dir_;
};

}  // namespace lt
