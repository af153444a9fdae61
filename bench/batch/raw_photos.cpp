/*
 * Writes uncompressed DNG test files for the bench and returns their paths. MakeRawPhotos names
 * each file by index and size and keeps any file already present. It writes each new one under a
 * .part name and renames it only once it is complete. WritePlainDng writes one 16-bit
 * colour-filter-array strip with DNG tags. Pixel values come from per-channel sine shading,
 * texture in the lower two thirds and Gaussian noise, clamped to the 4095 white level.
 */
#include "bench/batch/raw_photos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

bool WritePlainDng(const QString& path, int W, int H, uint32_t seed) {
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole picture goes into a single strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, H);
  TIFFSetField(t, TIFFTAG_ORIENTATION, 1);
  TIFFSetField(t, TIFFTAG_MAKE, "Pictavo");
  TIFFSetField(t, TIFFTAG_MODEL, "Bench Body");
  static const uint16_t dim[2] = {2, 2};
  TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
  static const uint8_t pattern[4] = {0, 1, 1, 2};  // R G / G B
  TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
  static const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Pictavo Bench Body");
  // XYZ to linear sRGB: the sensor sees sRGB primaries.
  static const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  static const float neutral[3] = {1, 1, 1};
  TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  // Matches the 0..4095 clamp on every sample.
  const uint32_t white[1] = {4095};
  TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, white);
  // Broad shading per channel, fine texture over the lower part, sensor
  // noise: what a development has to work through.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  double fx[3], fy[3], phase[3];
  // fx up to 12/W gives at most 12 periods of shading across the width; fy does the same down the
  // height.
  for (int c = 0; c < 3; ++c) fx[c] = u(rng) * 12 / W, fy[c] = u(rng) * 12 / H, phase[c] = u(rng) * 6.3;
  std::normal_distribution<double> noise(0, 12.0);
  std::vector<uint16_t> row(static_cast<size_t>(W));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Channel from the sensor position: even row and even column give 0, odd row and odd column
      // give 2, and the rest give 1, matching the pattern set above.
      const int c = (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0);
      // The base value is 1200 ± 900, so it lies in 300..2100 before texture and noise are added.
      double v = 1200 + 900 * std::sin(fx[c] * x * 6.283 + fy[c] * y * 6.283 + phase[c]);
      if (y > H / 3) v += 300 * std::sin(x * 0.9) * std::sin(y * 0.7);
      v += noise(rng);
      row[size_t(x)] = uint16_t(std::clamp(std::lround(v), 0L, 4095L));
    }
    // On a failed row the file is closed and the call reports failure.
    if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) return TIFFClose(t), false;
  }
  TIFFClose(t);
  return true;
}

}  // namespace

QStringList MakeRawPhotos(const QString& folder, int count, int width, int height) {
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 0; i < count; ++i) {
    // For example, the first file at the default size is raw_0001_6000x4000.dng.
    const QString path = QStringLiteral("%1/raw_%2_%3x%4.dng").arg(folder).arg(i + 1, 4, 10, QChar(u'0')).arg(width).arg(height);
    files << path;
    // An existing file is kept without checking its contents or size.
    if (QFileInfo::exists(path)) continue;
    std::fprintf(stderr, "generating %s\n", qPrintable(QFileInfo(path).fileName()));
    // Each index has its own fixed seed, so a file written again gets the same content.
    if (!WritePlainDng(path + QStringLiteral(".part"), width, height, uint32_t(2000 + i)) ||
        !QFile::rename(path + QStringLiteral(".part"), path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      QFile::remove(path + QStringLiteral(".part"));
      // One failure empties the whole result, even though earlier files stay on disk.
      return {};
    }
  }
  return files;
}
