// Writes the seed files of the image-pack harnesses with the test
// fixtures' writers (libtiff, OpenJPEG, bytes):
//   <build>/fuzz/raw/raw_make_seeds fuzz/raw/seeds
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <QDir>
#include <QString>

#include <cstdio>

using namespace rawtest;

// Exits 2 without a folder argument, 1 when any seed fails, 0 when all are written.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  // The result of mkpath is not checked; a folder that cannot be made shows up as a failed write
  // below.
  for (const char* sub : {"tga", "psd", "jp2", "raw"}) QDir().mkpath(root + u'/' + QLatin1String(sub));
  const TBitmap32 small = Quadrants(12, 8, true);
  // The && chain stops at the first writer that fails, so the seeds after it are not written.
  bool ok = WriteBytes(root + QStringLiteral("/tga/rgb24.tga"), TargaBytes(small, TargaKind::Rgb24BottomUp)) &&
            WriteBytes(root + QStringLiteral("/tga/rgba32.tga"), TargaBytes(small, TargaKind::Rgba32TopDown)) &&
            WriteBytes(root + QStringLiteral("/tga/rle24.tga"), TargaBytes(small, TargaKind::Rle24)) &&
            WriteBytes(root + QStringLiteral("/tga/grey8.tga"), TargaBytes(small, TargaKind::Grey8)) &&
            WriteBytes(root + QStringLiteral("/psd/raw.psd"), PhotoshopBytes(small, false, false)) &&
            WriteBytes(root + QStringLiteral("/psd/rle-alpha.psd"), PhotoshopBytes(small, true, true)) &&
            WriteJpeg2000(root + QStringLiteral("/jp2/rgb.jp2"), small, true) &&
            WriteJpeg2000(root + QStringLiteral("/jp2/grey.j2k"), small, false, true);
  // Photoshop files of the other colour modes: grey 16-bit run-length,
  // CMYK with a transparency channel, L*a*b*, indexed, bitmap.
  const auto psd = [](int mode, int depth, bool rle, int channels) {
    // Builds every seed at 9 x 5 pixels, with one list of samples per channel.
    Psd p;
    p.mode = mode;
    p.depth = depth;
    p.rle = rle;
    p.width = 9;
    p.height = 5;
    // The largest sample for the depth: 65535 for 16 bits, 255 for 8 bits, and 1 for any other
    // depth, including 1-bit bitmaps.
    const int max = depth == 16 ? 65535 : depth == 8 ? 255 : 1;
    for (int c = 0; c < channels; ++c) {
      std::vector<int> samples;
      // Varies each sample by position and channel, for example depth 8, channel 1, i 2: (74 + 91)
      // % 256 = 165.
      for (int i = 0; i < p.width * p.height; ++i) samples.push_back((i * 37 + c * 91) % (max + 1));
      p.channels.push_back(samples);
    }
    if (mode == kIndexed) {
      p.colourData = QByteArray(768, '\x40');
      p.resources = {{0x0417, QByteArray("\0\3", 2)}};
    }
    // Only the five-channel CMYK seed has more than four channels, so only it sets layers to -1.
    if (channels > 4) p.layers = -1;
    return PhotoshopBytes(p);
  };
  ok = ok && WriteBytes(root + QStringLiteral("/psd/grey16-rle.psd"), psd(kGrey, 16, true, 1)) &&
       WriteBytes(root + QStringLiteral("/psd/cmyk-alpha.psd"), psd(kCmyk, 8, true, 5)) &&
       WriteBytes(root + QStringLiteral("/psd/lab16.psd"), psd(kLab, 16, false, 3)) &&
       WriteBytes(root + QStringLiteral("/psd/indexed.psd"), psd(kIndexed, 8, true, 1)) &&
       WriteBytes(root + QStringLiteral("/psd/bitmap.psd"), psd(kBitmap, 1, false, 1));
  // Panasonic RW2: headers only, and headers with their (black) sensor data.
  ok = ok && WriteBytes(root + QStringLiteral("/raw/headers-only.rw2"), Rw2Bytes(3664, 2754, 1024, 0)) &&
       WriteBytes(root + QStringLiteral("/raw/small.rw2"), Rw2Bytes(28, 14, 1024, Rw2SensorBytes(28, 14)));
  // The fixture is reused: the second seed keeps the size and orientation of the first, with exif
  // turned off and the make set.
  DngFixture dng;
  dng.width = 16;
  dng.height = 12;
  dng.orientation = 6;
  ok = ok && WriteDng(root + QStringLiteral("/raw/exif.dng"), dng);
  dng.exif = false;
  dng.make = "Canon";
  ok = ok && WriteDng(root + QStringLiteral("/raw/canon.dng"), dng);
  if (!ok) std::fprintf(stderr, "a seed could not be written\n");
  // Failure is also printed to stderr, so a script can tell it apart from the usage error's code
  // 2.
  return ok ? 0 : 1;
}
