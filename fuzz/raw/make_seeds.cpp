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
  // One spec serves both seeds: the second keeps the size and orientation of the first, with exif
  // turned off and the make set.
  DngSpec dng;
  dng.width = 16;
  dng.height = 12;
  dng.orientation = 6;
  ok = ok && WriteDng(root + QStringLiteral("/raw/exif.dng"), dng);
  dng.exif = false;
  dng.make = "Canon";
  ok = ok && WriteDng(root + QStringLiteral("/raw/canon.dng"), dng);
  if (!ok) std::fprintf(stderr, "a seed could not be written\n");
  // A failed write also prints a message, so code 1 here differs from the usage error's code 2.
  return ok ? 0 : 1;
}
