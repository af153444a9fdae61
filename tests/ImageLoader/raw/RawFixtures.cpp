/*
 * Builds test inputs for image-loader tests: camera raw files written through libtiff and then
 * patched in place, RW2, Targa, PSD and JPEG 2000 files assembled byte by byte or through
 * OpenJPEG, and the pictures that go into them. Most fixtures draw four coloured quadrants, and
 * UprightCorners, Nearest and CornersOf let a test compare a decoded bitmap's corners with what
 * the orientation tag predicts. The cut helpers work on files WriteDng or WriteLossyDng wrote:
 * they find the header's directory with ForEachFirstIfdEntry, copy part of the data to the file's
 * end and point the directory there. Scene gives a repeatable detailed picture, and StatusKiB with
 * StartPeakHere measure a test's peak memory on Linux.
 */
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <QFile>
#include <QTemporaryFile>

#include <openjpeg.h>
#include <tiffio.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rawtest {

namespace {

// Appends the low 16 bits of v, low byte first.
void Put16Le(QByteArray& b, int v) {
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
// Appends the low 16 bits of v, high byte first.
void Put16Be(QByteArray& b, int v) {
  b += char((v >> 8) & 0xFF);
  b += char(v & 0xFF);
}
// Appends v as four bytes, most significant first, as two big-endian halves.
void Put32Be(QByteArray& b, std::uint32_t v) {
  Put16Be(b, int(v >> 16));
  Put16Be(b, int(v & 0xFFFF));
}

// Copies four bytes at offset at into a 32-bit value; the caller must ensure at + 4 <= b.size().
std::uint32_t Get32Le(const QByteArray& b, qsizetype at) {
  std::uint32_t v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}
// Overwrites four bytes at offset at with v; the same bound as Get32Le applies.
void Set32Le(QByteArray& b, qsizetype at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The quadrant (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of a pixel.
int QuadrantOf(int x, int y, int w, int h) { return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0); }

// Encodes a picture's rows into PackBits runs (literal runs only: enough
// for a reader, and every row has a byte count of its own).
QByteArray PackBits(const QByteArray& row) {
  // Repeat packets carry header 1 - run, so a run of 5 gives -4. Example: "AAAABC" gives a repeat
  // packet -3,'A', then a literal packet 1,'B','C'.
  QByteArray out;
  for (qsizetype i = 0; i < row.size();) {
    // A repeat run where three or more equal bytes follow.
    qsizetype run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    // A repeat of two would take two bytes, as a literal pair does, so only three or more equal
    // bytes become a repeat packet.
    if (run >= 3) {
      out += char(1 - run);
      out += row[i];
      i += run;
      continue;
    }
    qsizetype lit = 0;
    while (i + lit < row.size() && lit < 128) {
      // The literal stops just before three equal bytes so that the next pass can encode them as a
      // repeat.
      if (i + lit + 2 < row.size() && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]) break;
      ++lit;
    }
    // The header is the literal length minus one, from 0 to 127 for 1 to 128 bytes.
    out += char(lit - 1);
    out += row.mid(i, lit);
    i += lit;
  }
  return out;
}

}  // namespace

// Gives the corners seen after the picture is turned upright, when the stored pixels lie as
// Quadrants draws them (red, green / blue, white). Orientation 6 turns it a quarter clockwise, so
// the stored bottom-left blue comes to the top-left. Any value other than 3, 6 or 8 gives the
// stored layout.
Corners UprightCorners(int orientation) {
  switch (orientation) {
    case 3: return {kWhite, kBlue, kGreen, kRed};
    case 6: return {kBlue, kRed, kWhite, kGreen};
    case 8: return {kGreen, kWhite, kRed, kBlue};
    default: return {kRed, kGreen, kBlue, kWhite};
  }
}

// Picks the reference colour at the least squared RGB distance. On a tie the earlier one wins, in
// the order red, green, blue, white. The start distance 1 << 30 is above the largest possible 3 *
// 255 * 255, so best is always replaced.
TColor32 Nearest(TColor32 c) {
  TColor32 best = 0;
  int bestD = 1 << 30;
  for (TColor32 k : {kRed, kGreen, kBlue, kWhite}) {
    const int dr = int(RedComponent(c)) - RedComponent(k), dg = int(GreenComponent(c)) - GreenComponent(k),
              db = int(BlueComponent(c)) - BlueComponent(k);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestD) bestD = d, best = k;
  }
  return best;
}

// Samples the middle of each quadrant, away from the boundaries where blur or demosaicing mixes
// colours: w = 8, h = 6 reads (2,1), (6,1), (2,4) and (6,4). An empty bitmap gives four zeros.
Corners CornersOf(const TBitmap32& b) {
  if (b.Empty()) return {0, 0, 0, 0};
  const int w = b.Width(), h = b.Height();
  const auto at = [&](int x, int y) { return Nearest(b.PixelPtr(x, y)[0]); };
  return {at(w / 4, h / 4), at(3 * w / 4, h / 4), at(w / 4, 3 * h / 4), at(3 * w / 4, 3 * h / 4)};
}

std::ostream& operator<<(std::ostream& os, const Corners& c) {
  // Any value other than the four reference colours prints as "?".
  const auto name = [](TColor32 v) {
    return v == kRed ? "red" : v == kGreen ? "green" : v == kBlue ? "blue" : v == kWhite ? "white" : "?";
  };
  return os << "{" << name(c.topLeft) << ", " << name(c.topRight) << ", " << name(c.bottomLeft) << ", "
            << name(c.bottomRight) << "}";
}

// Fills each quadrant with its colour. With alphaRamp the alpha rises with x, from 0 at the left
// column to 255 at the right. For w = 5, x = 2 gives 2 * 255 / 4 = 127. For w = 1 the divisor is
// clamped to 1, so the single column gets alpha 0.
TBitmap32 Quadrants(int w, int h, bool alphaRamp) {
  TBitmap32 b(w, h);
  const TColor32 colours[4] = {kRed, kGreen, kBlue, kWhite};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TColor32 c = colours[QuadrantOf(x, y, w, h)];
      if (alphaRamp) c = SetAlpha(c, std::uint8_t(x * 255 / std::max(1, w - 1)));
      b.PixelPtr(x, y)[0] = c;
    }
  return b;
}

namespace {

// The DNG tags both fixtures share: version, camera and its colour.
void SetDngTags(TIFF* t, const char* model, std::uint32_t whiteLevel) {
  // DNG version bytes 1.4.0.0.
  static const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, model);
  // XYZ to linear sRGB: the sensor sees sRGB primaries.
  static const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
  // A nine-value matrix is stored as three rows of three.
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  static const float neutral[3] = {1, 1, 1};
  TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  // The white level is the sensor value that counts as full scale: 4095 for the 16-bit samples of
  // WriteDng, 255 for the 8-bit tiles of WriteLossyDng.
  const uint32_t white[1] = {whiteLevel};
  TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, white);
}

// Calls visit(tag, type, entry offset) for each entry of the directory the
// file's header points to (the last one libtiff wrote); false when there is
// none.
template <typename Visit>
bool ForEachFirstIfdEntry(const QByteArray& b, Visit visit) {
  // Only little-endian classic TIFF ("II*") is read. Each entry is 12 bytes: tag (2), type (2),
  // count (4) and a value-or-offset field (4) at e + 8.
  if (b.size() < 16 || !b.startsWith("II*")) return false;
  const std::uint32_t ifd = Get32Le(b, 4);
  if (qsizetype(ifd) + 2 > b.size()) return false;
  std::uint16_t count;
  std::memcpy(&count, b.constData() + ifd, 2);
  // Every entry must lie within the buffer before any is visited, so visit never reads past the
  // end.
  if (qsizetype(ifd) + 2 + 12 * qsizetype(count) > b.size()) return false;
  for (int i = 0; i < count; ++i) {
    const qsizetype e = ifd + 2 + 12 * i;
    std::uint16_t tag, type;
    std::memcpy(&tag, b.constData() + e, 2);
    std::memcpy(&type, b.constData() + e + 2, 2);
    visit(tag, type, e);
  }
  return true;
}

}  // namespace

// Optionally writes the Exif directory, then a single-strip 16-bit CFA image with an R G / G B
// mosaic of the four quadrants. Returns false if libtiff fails to open the file, create a
// directory or write a row.
bool WriteDng(const QString& path, const DngFixture& fixture) {
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!t) return false;
  // Filled in by TIFFWriteCustomDirectory and stored in the main directory's Exif entry.
  uint64_t exifOffset = 0;
  if (fixture.exif) {
    // The Exif directory goes first; the main directory then points to it.
    if (TIFFCreateEXIFDirectory(t) != 0) return TIFFClose(t), false;
    static uint16_t iso[1] = {400};
    TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
    TIFFSetField(t, EXIFTAG_FNUMBER, 5.6);
    TIFFSetField(t, EXIFTAG_EXPOSURETIME, 1.0 / 250);
    TIFFSetField(t, EXIFTAG_FOCALLENGTH, 50.0);
    TIFFSetField(t, EXIFTAG_WHITEBALANCE, 1);
    TIFFSetField(t, EXIFTAG_FLASH, 16);
    TIFFSetField(t, EXIFTAG_COLORSPACE, 1);
    TIFFSetField(t, EXIFTAG_SCENECAPTURETYPE, 2);
    if (!fixture.dateTimeOriginal.isEmpty())
      TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, fixture.dateTimeOriginal.constData());
    QByteArray comment;
    if (!fixture.userComment.isEmpty()) {
      // UserComment begins with an 8-byte character-code field, here "ASCII" padded with NULs,
      // before the text itself.
      comment = QByteArray("ASCII\0\0\0", 8) + fixture.userComment;
      TIFFSetField(t, EXIFTAG_USERCOMMENT, uint32_t(comment.size()), comment.constData());
    }
    // Writes the Exif directory to the file and reports where it landed in exifOffset.
    if (!TIFFWriteCustomDirectory(t, &exifOffset)) return TIFFClose(t), false;
    TIFFFreeDirectory(t);  // the Exif directory's values, which TIFFCreateDirectory would leak
    // Starts a fresh directory for the image tags that follow.
    TIFFCreateDirectory(t);
  }
  const int W = fixture.width, H = fixture.height;
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole image goes in one strip of H rows.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, H);
  // An orientation of zero or less leaves the tag out, so the reader's default applies.
  if (fixture.orientation > 0) TIFFSetField(t, TIFFTAG_ORIENTATION, fixture.orientation);
  if (!fixture.make.isEmpty()) TIFFSetField(t, TIFFTAG_MAKE, fixture.make.constData());
  if (!fixture.model.isEmpty()) TIFFSetField(t, TIFFTAG_MODEL, fixture.model.constData());
  if (!fixture.dateTime.isEmpty()) TIFFSetField(t, TIFFTAG_DATETIME, fixture.dateTime.constData());
  // Links the main directory to the Exif directory written above.
  if (fixture.exif) TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
  static const uint16_t dim[2] = {2, 2};
  TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
  // Indexes into the CFA colours: 0 red, 1 green, 2 blue.
  static const uint8_t pattern[4] = {0, 1, 1, 2};  // R G / G B
  TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
  // The model falls back to "Test" when none is given; 4095 is the full scale of these samples.
  SetDngTags(t, fixture.model.isEmpty() ? "Test" : fixture.model.constData(), 4095);
  // Linear levels of the four quadrants.
  static const float kLevels[4][3] = {{0.9f, 0.05f, 0.05f}, {0.05f, 0.9f, 0.05f}, {0.05f, 0.05f, 0.9f}, {0.9f, 0.9f, 0.9f}};
  // One row is reused for every scanline.
  std::vector<uint16_t> row(static_cast<std::size_t>(W));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Even rows alternate R, G and odd rows G, B, so (0,0) is red, (1,0) and (0,1) are green,
      // and (1,1) is blue.
      const int filter = (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0);
      // A red site in the red quadrant gets 0.9 * 4095 = 3685; a green site there gets 0.05 * 4095
      // = 204 after truncation.
      row[std::size_t(x)] = uint16_t(kLevels[QuadrantOf(x, y, W, H)][filter] * 4095);
    }
    if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) return TIFFClose(t), false;
  }
  // Closing writes the directory, so the file is complete only after this call.
  TIFFClose(t);
  return true;
}

// Writes the quadrants as 16 x 16 JPEG-compressed 8-bit RGB tiles with DNG colour tags. It then
// rewrites the compression and photometric entries in the written file.
bool WriteLossyDng(const QString& path, int width, int height) {
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!t) return false;
  constexpr int kTile = 16;
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
  TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
  TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
  // Every tile a whole JPEG stream with its own tables, as DNG wants.
  TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);
  TIFFSetField(t, TIFFTAG_MAKE, "Pictavo");
  TIFFSetField(t, TIFFTAG_MODEL, "Test Body");
  SetDngTags(t, "Test Body", 255);
  const TBitmap32 picture = Quadrants(width, height);
  std::vector<uint8_t> tile(kTile * kTile * 3);
  // Partial tiles at the right and bottom repeat the last column or row. For width 20 the second
  // tile reads columns 16 to 19, then column 19 twelve more times.
  for (int ty = 0; ty < height; ty += kTile)
    for (int tx = 0; tx < width; tx += kTile) {
      for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
          // Reads Bits() as contiguous rows of width pixels.
          const TColor32 c = picture.Bits()[std::size_t(std::min(ty + y, height - 1)) * std::size_t(width) +
                                            std::size_t(std::min(tx + x, width - 1))];
          uint8_t* p = &tile[std::size_t(y * kTile + x) * 3];
          // Bytes 2, 1 and 0 of the colour value become the tile's three samples.
          p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
        }
      if (TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) < 0) return TIFFClose(t), false;
    }
  TIFFClose(t);
  // libtiff writes JPEG tiles only for a scheme it knows: the directory is
  // then told that they are lossy DNG data of linear RGB.
  QByteArray b = ReadBytes(path);
  int patched = 0;
  const bool read = ForEachFirstIfdEntry(b, [&](std::uint16_t tag, std::uint16_t, qsizetype e) {
    // 259 and 262 are TIFF's Compression and PhotometricInterpretation tags. Both are SHORT, so
    // the new value fills the first two bytes of the value field at e + 8.
    if (tag != 259 && tag != 262) return;
    const std::uint16_t lossy = 34892;
    std::memcpy(b.data() + e + 8, &lossy, 2);
    ++patched;
  });
  // Fails unless exactly two entries were patched and the file was written back.
  return read && patched == 2 && WriteBytes(path, b);
}

// Truncates the strip as a reader sees it: the first keepBytes of the strip are appended at the
// end of the file, and the offset and byte count are pointed at that copy. The old data stays in
// place but is no longer referenced. Example: a 10000-byte file with keepBytes 100 ends as 10100
// bytes, offset 10000 and count 100. Only LONG-typed entries are matched; a single-valued field
// holds the value itself at e + 8.
bool CutSensorData(const QString& path, int keepBytes) {
  QByteArray b = ReadBytes(path);
  // The directory that holds the sensor data is the last one libtiff wrote.
  qsizetype offsetAt = -1, countAt = -1;
  ForEachFirstIfdEntry(b, [&](std::uint16_t tag, std::uint16_t type, qsizetype e) {
    if (type != 4) return;
    if (tag == 273) offsetAt = e + 8;
    if (tag == 279) countAt = e + 8;
  });
  if (offsetAt < 0 || countAt < 0) return false;
  const std::uint32_t dataAt = Get32Le(b, offsetAt);
  // When keepBytes runs past the file's end, mid returns fewer bytes, and the count written below
  // matches them.
  const QByteArray kept = b.mid(dataAt, keepBytes);
  Set32Le(b, offsetAt, std::uint32_t(b.size()));
  Set32Le(b, countAt, std::uint32_t(kept.size()));
  return WriteBytes(path, b + kept);
}

// Leaves the last tile short by dropBytes: its first count - dropBytes bytes are appended at the
// file's end and its offset is pointed there. Its byte count is left as it was, so the tile runs
// past the end of the file. Example: count 500 and dropBytes 100 give 400 bytes at the old file
// size, while the count still says 500.
bool CutLastTile(const QString& path, int dropBytes) {
  QByteArray b = ReadBytes(path);
  // Where the tile offsets (LONG) and byte counts (SHORT or LONG) lie: in
  // the entry itself when they fit, else at the offset it holds.
  qsizetype offsetsAt = -1, countsAt = -1;
  std::uint16_t countType = 0;
  std::uint32_t tiles = 0;
  ForEachFirstIfdEntry(b, [&](std::uint16_t tag, std::uint16_t type, qsizetype e) {
    // 324 and 325 are TileOffsets and TileByteCounts; type 3 is SHORT and 4 is LONG.
    if ((tag != 324 && tag != 325) || (type != 3 && type != 4)) return;
    std::memcpy(&tiles, b.constData() + e + 4, 4);
    const int size = type == 3 ? 2 : 4;
    // Values totalling at most four bytes sit in the entry itself; otherwise the field holds their
    // offset.
    const qsizetype at = qsizetype(tiles) * size <= 4 ? e + 8 : qsizetype(Get32Le(b, e + 8));
    if (tag == 324 && type == 4) offsetsAt = at;
    // Both tags write tiles; the two counts agree for one image, so whichever is seen last serves.
    if (tag == 325) countsAt = at, countType = type;
  });
  if (offsetsAt < 0 || countsAt < 0 || tiles == 0) return false;
  const qsizetype last = qsizetype(tiles) - 1;
  // Checks both arrays with the 4-byte stride, which also covers 2-byte SHORT counts.
  if (offsetsAt + last * 4 + 4 > b.size() || countsAt + last * 4 + 4 > b.size()) return false;
  const std::uint32_t offset = Get32Le(b, offsetsAt + last * 4);
  std::uint32_t count = 0;
  if (countType == 3) {
    std::uint16_t c;
    std::memcpy(&c, b.constData() + countsAt + last * 2, 2);
    count = c;
  } else {
    count = Get32Le(b, countsAt + last * 4);
  }
  // dropBytes must lie between 1 and count - 1, so at least one byte of the tile is kept.
  if (qsizetype(offset) + qsizetype(count) > b.size() || dropBytes <= 0 || std::uint32_t(dropBytes) >= count) return false;
  const QByteArray kept = b.mid(offset, qsizetype(count) - dropBytes);
  Set32Le(b, offsetsAt + last * 4, std::uint32_t(b.size()));
  return WriteBytes(path, b + kept);
}

// Each 16 bytes hold 14 pixels, and the total is rounded up to a whole 16 KB block. For 100 x 10
// pixels: ceil(1000 / 14) = 72, 72 * 16 = 1152 bytes, rounded up to 16384.
qsizetype Rw2SensorBytes(int sensorWidth, int sensorHeight) {
  // The decoder reads the data in blocks of 16 KB.
  const qsizetype bytes = (qsizetype(sensorWidth) * sensorHeight + 13) / 14 * 16;
  return (bytes + 0x3FFF) / 0x4000 * 0x4000;
}

// Builds a little-endian TIFF-like header with one directory of the listed entries. Out-of-line
// strings follow the directory, zero padding reaches headerBytes, and sensorBytes zero bytes
// follow as sensor data. The sensor data offset is patched once the header's size is known.
// sensorBytes is independent of the declared strip byte count, so callers can give less data than
// the directory claims.
QByteArray Rw2Bytes(int sensorWidth, int sensorHeight, qsizetype headerBytes, qsizetype sensorBytes) {
  struct Entry {
    int tag, type;
    std::uint32_t value;
    QByteArray text;
  };
  const QList<Entry> entries = {
      {0x0001, 7, 0, QByteArray("0200")},          // version
      {0x0002, 3, std::uint32_t(sensorWidth), {}},   // sensor width
      {0x0003, 3, std::uint32_t(sensorHeight), {}},  // sensor height
      {0x0004, 3, 0, {}},                            // borders: top, left, bottom, right
      {0x0005, 3, 0, {}},
      {0x0006, 3, std::uint32_t(sensorHeight), {}},
      {0x0007, 3, std::uint32_t(sensorWidth), {}},
      {0x0009, 3, 1, {}},                            // colour filter pattern
      {0x000A, 3, 12, {}},                           // bits a sample
      {0x000B, 3, 34316, {}},                        // the maker's compression
      {0x0017, 3, 100, {}},                          // ISO
      {0x010F, 2, 0, QByteArray("Panasonic")},
      {0x0110, 2, 0, QByteArray("DMC-G1")},
      {0x0112, 3, 1, {}},                            // orientation
      {0x0116, 3, std::uint32_t(sensorHeight), {}},  // rows a strip
      {0x0117, 4, std::uint32_t(Rw2SensorBytes(sensorWidth, sensorHeight)), {}},
      {0x0118, 4, 0, {}},                            // sensor data offset, set below
  };
  // The magic differs from TIFF's 42; the directory starts at offset 8.
  QByteArray b("IIU\0", 4);
  b += QByteArray("\x08\0\0\0", 4);
  Put16Le(b, int(entries.size()));
  // Strings start after the count (b is 10 bytes here), 12 bytes per entry and the 4-byte
  // next-directory pointer: 10 + 17 * 12 + 4 = 218 for these 17 entries.
  const qsizetype textsAt = b.size() + entries.size() * 12 + 4;
  QByteArray texts;
  qsizetype offsetAt = 0;
  for (const Entry& e : entries) {
    Put16Le(b, e.tag);
    Put16Le(b, e.type);
    const bool text = !e.text.isEmpty();
    // ASCII entries (type 2) count their trailing NUL, so a nine-character make gives 10; type 7
    // bytes do not, so "0200" gives 4.
    const std::uint32_t count = text ? std::uint32_t(e.text.size() + (e.type == 2 ? 1 : 0)) : 1;
    Put16Le(b, int(count & 0xFFFF));
    Put16Le(b, int(count >> 16));
    if (text && count <= 4) {
      // Values of up to four bytes sit in the entry, padded with NULs (or cut) to exactly four.
      b += e.text.leftJustified(4, '\0', true);
    } else if (text) {
      Put16Le(b, int((textsAt + texts.size()) & 0xFFFF));
      Put16Le(b, int((textsAt + texts.size()) >> 16));
      texts += e.text + '\0';
      // Keeps each out-of-line value at an even offset.
      if (texts.size() % 2) texts += '\0';
    } else {
      // Remembers where the sensor-offset value goes, to be set once padding is known.
      if (e.tag == 0x0118) offsetAt = b.size();
      // Numeric values are written as 32 bits, low half first, so a SHORT's value sits in the
      // field's first two bytes as TIFF expects.
      Put16Le(b, int(e.value & 0xFFFF));
      Put16Le(b, int(e.value >> 16));
    }
  }
  b += QByteArray(4, '\0');  // no next directory
  b += texts;
  // The sensor data starts at headerBytes or right after the header, whichever is later.
  if (b.size() < headerBytes) b += QByteArray(headerBytes - b.size(), '\0');
  Set32Le(b, offsetAt, std::uint32_t(b.size()));
  return b + QByteArray(sensorBytes, '\0');
}

// QFile::resize cuts the file or, for a larger size, extends it.
bool TruncateFile(const QString& path, qint64 size) { return QFile::resize(path, size); }

QByteArray TargaBytes(const TBitmap32& p, TargaKind kind) {
  const int w = p.Width(), h = p.Height();
  QByteArray b;
  b += char(0);                                                       // no image id
  b += char(0);                                                       // no palette
  // Targa image types: 10 is run-length true colour, 3 is uncompressed greyscale and 2 is
  // uncompressed true colour.
  b += char(kind == TargaKind::Rle24 ? 10 : kind == TargaKind::Grey8 ? 3 : 2);
  b += QByteArray(5, '\0');                                           // colour map: first entry, length, entry size
  Put16Le(b, 0);
  Put16Le(b, 0);                                                      // origin
  Put16Le(b, w);
  Put16Le(b, h);
  b += char(kind == TargaKind::Rgba32TopDown ? 32 : kind == TargaKind::Grey8 ? 8 : 24);
  b += char(kind == TargaKind::Rgba32TopDown ? 0x28 : 0x00);          // top-down and 8 alpha bits, or bottom-up
  const bool topDown = kind == TargaKind::Rgba32TopDown;
  for (int r = 0; r < h; ++r) {
    // Bottom-up files store the last row first.
    const int y = topDown ? r : h - 1 - r;
    QByteArray row;
    for (int x = 0; x < w; ++x) {
      const TColor32 c = p.PixelPtr(x, y)[0];
      if (kind == TargaKind::Grey8) {
        // The weights sum to 100, so pure (255,0,0) gives 7650 / 100 = 76.
        row += char((RedComponent(c) * 30 + GreenComponent(c) * 59 + BlueComponent(c) * 11) / 100);
        continue;
      }
      // Colour bytes go blue, green, red.
      row += char(BlueComponent(c));
      row += char(GreenComponent(c));
      row += char(RedComponent(c));
      if (kind == TargaKind::Rgba32TopDown) row += char(AlphaComponent(c));
    }
    if (kind != TargaKind::Rle24) {
      b += row;
      continue;
    }
    // Run packets of equal pixels (at most 128, within the row).
    for (int x = 0; x < w;) {
      // Every packet is a repeat packet, even for a single pixel (header 0x80); raw packets are
      // never written.
      int run = 1;
      while (x + run < w && run < 128 && p.PixelPtr(x + run, y)[0] == p.PixelPtr(x, y)[0]) ++run;
      b += char(0x80 | (run - 1));
      // Takes the run's first pixel from the three-byte-per-pixel row, which matches Rle24's 24
      // bits.
      b += row.mid(qsizetype(x) * 3, 3);
      x += run;
    }
  }
  return b;
}

// Writes an 8-bit RGB PSD with no colour data or resources. An optional layer section holds only
// dummy records, and the image data follows as one plane per channel, raw or PackBits-compressed.
QByteArray PhotoshopBytes(const TBitmap32& p, bool rle, bool alpha, std::optional<int> layers) {
  const int w = p.Width(), h = p.Height(), channels = alpha ? 4 : 3;
  // Alpha without an explicit count gets -1: a negative count here marks the fourth channel as the
  // merged image's transparency.
  if (alpha && !layers) layers = -1;
  // Only then are the colour channels matted below; a non-negative count with alpha stores colours
  // as they are.
  const bool transparency = alpha && *layers < 0;
  QByteArray b("8BPS");
  Put16Be(b, 1);
  b += QByteArray(6, '\0');
  Put16Be(b, channels);
  Put32Be(b, std::uint32_t(h));
  Put32Be(b, std::uint32_t(w));
  Put16Be(b, 8);
  Put16Be(b, 3);  // RGB
  Put32Be(b, 0);  // colour mode data
  Put32Be(b, 0);  // image resources
  // A zero length means no layer and mask section.
  if (!layers) {
    Put32Be(b, 0);  // layers and masks
  } else {
    // Layer records of empty bounds and no channels: only the count matters here.
    QByteArray info;
    // The count is stored as 16-bit two's complement, so -1 becomes 0xFFFF.
    Put16Be(info, *layers & 0xFFFF);
    for (int i = 0; i < std::abs(*layers); ++i) {
      info += QByteArray(16, '\0');  // bounds
      Put16Be(info, 0);              // channels
      info += "8BIMnorm";
      info += QByteArray("\xFF\0\0\0", 4);  // opacity, clipping, flags, filler
      // Extra-data length 12: the three 4-byte fields that follow (mask length, blending ranges
      // length, padded empty name).
      Put32Be(info, 12);
      Put32Be(info, 0);  // layer mask
      Put32Be(info, 0);  // blending ranges
      info += QByteArray(4, '\0');  // empty name, padded
    }
    if (info.size() % 2) info += '\0';
    // The section length counts the 4-byte layer-info length, the info itself and the 4-byte
    // global mask length.
    Put32Be(b, std::uint32_t(4 + info.size() + 4));
    Put32Be(b, std::uint32_t(info.size()));
    b += info;
    Put32Be(b, 0);  // global layer mask
  }
  Put16Be(b, rle ? 1 : 0);
  // Rows are gathered channel by channel: all rows of red, then green, blue and alpha.
  QList<QByteArray> rows;
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < h; ++y) {
      QByteArray row;
      for (int x = 0; x < w; ++x) {
        const TColor32 v = p.PixelPtr(x, y)[0];
        const int a = alpha ? AlphaComponent(v) : 255;
        // The composite is stored matted against white, as Photoshop writes it.
        const int m = transparency ? a : 255;
        // Blends against white with rounding: colour 0 at alpha 128 gives (0 + 255 * 127 + 127) /
        // 255 = 127.
        const auto matted = [m](int colour) { return char((colour * m + 255 * (255 - m) + 127) / 255); };
        row += c == 0 ? matted(RedComponent(v)) : c == 1 ? matted(GreenComponent(v)) : c == 2 ? matted(BlueComponent(v))
                                                                                        : char(a);
      }
      rows << (rle ? PackBits(row) : row);
    }
  // In RLE mode a table of every row's 16-bit compressed size (channels * h entries) comes before
  // all the row data.
  if (rle)
    for (const QByteArray& r : rows) Put16Be(b, int(r.size()));
  for (const QByteArray& r : rows) b += r;
  return b;
}

namespace {

// PackBits with both kinds of packet: runs of three or more equal bytes,
// literal stretches between them.
QByteArray PackBitsRuns(const QByteArray& row) {
  // Packets as PackBits makes them: "AAAB" becomes -2,'A' then 0,'B'.
  QByteArray out;
  qsizetype i = 0;
  while (i < row.size()) {
    qsizetype run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      out += char(1 - run);
      out += row[i];
      i += run;
      continue;
    }
    qsizetype n = 0;
    while (i + n < row.size() && n < 128 &&
           !(i + n + 2 < row.size() && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
      ++n;
    out += char(n - 1);
    out += row.mid(i, n);
    i += n;
  }
  return out;
}

}  // namespace

// Generic PSD writer driven by a Psd description: header, colour data, resources, an optional
// layer section with extra tagged blocks, then per-channel planes at depth 1, 8 or 16.
QByteArray PhotoshopBytes(const Psd& p) {
  QByteArray b("8BPS");
  Put16Be(b, 1);
  b += QByteArray(6, '\0');
  Put16Be(b, int(p.channels.size()));
  Put32Be(b, std::uint32_t(p.height));
  Put32Be(b, std::uint32_t(p.width));
  Put16Be(b, p.depth);
  Put16Be(b, p.mode);
  Put32Be(b, std::uint32_t(p.colourData.size()));
  b += p.colourData;
  QByteArray resources;
  // Each resource is "8BIM", its id, an empty name padded to two bytes, and its length and data.
  // The data is padded to even length, while the length keeps the unpadded size.
  for (const auto& [id, data] : p.resources) {
    resources += "8BIM";
    Put16Be(resources, id);
    resources += QByteArray(2, '\0');  // empty name, padded
    Put32Be(resources, std::uint32_t(data.size()));
    resources += data;
    if (data.size() % 2) resources += '\0';
  }
  Put32Be(b, std::uint32_t(resources.size()));
  b += resources;
  // With neither layers nor extra blocks the section is written as length zero.
  if (!p.layers && p.sectionBlocks.isEmpty()) {
    Put32Be(b, 0);
  } else {
    // Layer records of empty bounds and no channels: only the count matters here.
    QByteArray info;
    if (p.layers) {
      Put16Be(info, *p.layers & 0xFFFF);
      for (int i = 0; i < std::abs(*p.layers); ++i) {
        info += QByteArray(16, '\0');
        Put16Be(info, 0);
        info += "8BIMnorm";
        info += QByteArray("\xFF\0\0\0", 4);
        Put32Be(info, 12);
        Put32Be(info, 0);
        Put32Be(info, 0);
        info += QByteArray(4, '\0');
      }
      if (info.size() % 2) info += '\0';
    }
    // A tagged block whose length excludes the padding byte that keeps it even.
    const auto block = [](const QByteArray& key, const QByteArray& data) {
      QByteArray k = "8BIM" + key;
      Put32Be(k, std::uint32_t(data.size()));
      return k + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    QByteArray section;
    // With layersInBlock the layer info length is 0 and the records move into an "Lr16" block
    // after the global mask.
    Put32Be(section, p.layersInBlock ? 0 : std::uint32_t(info.size()));
    if (!p.layersInBlock) section += info;
    Put32Be(section, 0);  // global layer mask
    if (p.layersInBlock) section += block("Lr16", info);
    for (const auto& [key, data] : p.sectionBlocks) section += block(key, data);
    Put32Be(b, std::uint32_t(section.size()));
    b += section;
  }
  Put16Be(b, p.rle ? 1 : 0);
  QList<QByteArray> rows;
  for (const std::vector<int>& channel : p.channels)
    for (int y = 0; y < p.height; ++y) {
      QByteArray row;
      // One bit per pixel, most significant first, set for any nonzero value. Width 10 gives 2
      // bytes a row, and x = 9 sets 0x40 of the second byte.
      if (p.depth == 1) {
        row = QByteArray((p.width + 7) / 8, '\0');
        for (int x = 0; x < p.width; ++x)
          if (channel[std::size_t(y * p.width + x)]) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
      } else {
        for (int x = 0; x < p.width; ++x) {
          const int v = channel[std::size_t(y * p.width + x)];
          // 16-bit samples are big-endian; at depth 8 only the low byte of the value is kept.
          if (p.depth == 16)
            Put16Be(row, v);
          else
            row += char(v);
        }
      }
      rows << (p.rle ? PackBitsRuns(row) : row);
    }
  if (p.rle)
    for (const QByteArray& r : rows) Put16Be(b, int(r.size()));
  for (const QByteArray& r : rows) b += r;
  return b;
}

// Declares the full writer, which the two public overloads call with their chosen settings.
static bool WriteJpeg2000(const QString& path, const TBitmap32& p, bool jp2, bool grey, const Jpeg2000Coding& coding);

// Uses the default coding settings.
bool WriteJpeg2000(const QString& path, const TBitmap32& p, bool jp2, bool grey) {
  return WriteJpeg2000(path, p, jp2, grey, Jpeg2000Coding{});
}

// Always colour; the container choice comes from coding.
bool WriteJpeg2000(const QString& path, const TBitmap32& p, const Jpeg2000Coding& coding) {
  return WriteJpeg2000(path, p, coding.jp2, false, coding);
}

static bool WriteJpeg2000(const QString& path, const TBitmap32& p, bool jp2, bool grey, const Jpeg2000Coding& coding) {
  const int w = p.Width(), h = p.Height(), n = grey ? 1 : 3;
  // Room for three components; only the first n are filled and used.
  opj_image_cmptparm_t parms[3];
  std::memset(parms, 0, sizeof parms);
  for (int c = 0; c < n; ++c) {
    parms[c].dx = parms[c].dy = 1;
    parms[c].w = OPJ_UINT32(w);
    parms[c].h = OPJ_UINT32(h);
    parms[c].x0 = OPJ_UINT32(coding.originX);
    parms[c].y0 = OPJ_UINT32(coding.originY);
    parms[c].prec = 8;
    parms[c].sgnd = 0;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(n), parms, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!image) return false;
  // The image area is set to the origin plus the size, matching the offsets given to the encoder.
  image->x0 = OPJ_UINT32(coding.originX);
  image->y0 = OPJ_UINT32(coding.originY);
  image->x1 = OPJ_UINT32(coding.originX + w);
  image->y1 = OPJ_UINT32(coding.originY + h);
  // Component data is indexed from 0 in row order, whatever the origin.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor32 v = p.PixelPtr(x, y)[0];
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      if (grey) {
        image->comps[0].data[i] = (RedComponent(v) * 30 + GreenComponent(v) * 59 + BlueComponent(v) * 11) / 100;
      } else {
        image->comps[0].data[i] = RedComponent(v);
        image->comps[1].data[i] = GreenComponent(v);
        image->comps[2].data[i] = BlueComponent(v);
      }
    }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // With cp_disto_alloc, tcp_rates is a compression ratio: 10 asks for about 10:1, and 0 keeps
  // everything.
  parameters.tcp_rates[0] = coding.lossy ? 10 : 0;  // 0: lossless
  // Lossy coding uses the irreversible wavelet; lossless uses the reversible one.
  parameters.irreversible = coding.lossy ? 1 : 0;
  parameters.cp_disto_alloc = 1;
  // OpenJPEG counts resolutions, one more than the decomposition levels.
  parameters.numresolution = coding.levels + 1;
  parameters.cblockw_init = parameters.cblockh_init = coding.codeBlock;
  parameters.image_offset_x0 = coding.originX;
  parameters.image_offset_y0 = coding.originY;
  if (coding.tile > 0) {
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = coding.tile;
  }
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  // Each step runs only if the one before succeeded; ok records the first failure.
  bool ok = codec && opj_setup_encoder(codec, &parameters, image);
  opj_stream_t* stream = ok ? opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_FALSE)
                            : nullptr;
  ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
       opj_end_compress(codec, stream);
  // Frees everything created, whether encoding succeeded or not.
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok;
}

// Encodes the indices as a grey JP2, then adds palette (pclr) and component-map (cmap) boxes at
// the end of its header box. Returns an empty array if writing fails or no header box is found.
QByteArray Jpeg2000WithPalette(int width, int height, const std::vector<std::uint8_t>& indices,
                               const std::vector<std::uint32_t>& palette) {
  TBitmap32 grey(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t i = indices[std::size_t(y * width + x)];
      grey.PixelPtr(x, y)[0] = Color32(i, i, i);
    }
  QTemporaryFile file;
  // The temporary file is opened so that it has a name; OpenJPEG writes through that name, and
  // readAll reads from the start.
  if (!file.open() || !WriteJpeg2000(file.fileName(), grey, true, true)) return {};
  QByteArray jp2 = file.readAll();
  const auto be32 = [](const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
           quint32(quint8(b[at + 3]));
  };
  const auto put32 = [](QByteArray& b, quint32 v) {
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
  };
  // The palette and the map of the three channels onto its columns, at the
  // end of the header box.
  QByteArray pclr, cmap;
  // Box length: 8-byte box header, 2-byte entry count, 1-byte column count, 3 depth bytes, 3 bytes
  // per entry. Four entries give 26.
  put32(pclr, quint32(8 + 3 + 3 + 3 * palette.size()));
  pclr.append("pclr").append(char(palette.size() >> 8)).append(char(palette.size() & 0xFF)).append(char(3));
  // Each column's depth byte is bits minus one: 7 for 8-bit unsigned.
  pclr.append(char(7)).append(char(7)).append(char(7));
  for (std::uint32_t c : palette) pclr.append(char(c >> 16)).append(char(c >> 8)).append(char(c));
  put32(cmap, 8 + 3 * 4);
  cmap.append("cmap");
  // Each output channel takes component 0 through the palette (type 1), at column 0, 1 or 2.
  for (int column = 0; column < 3; ++column) cmap.append(char(0)).append(char(0)).append(char(1)).append(char(column));
  // Walks the top-level boxes. A length below 8 (0 or 1, which mean other size forms) stops the
  // walk with an empty result.
  for (qsizetype at = 0; at + 8 <= jp2.size();) {
    const quint32 length = be32(jp2, at);
    if (length < 8) return {};
    if (jp2.mid(at + 4, 4) == "jp2h") {
      // Inserts at the box's end and then grows its length: a 45-byte header box with four entries
      // becomes 45 + 26 + 20 = 91.
      jp2.insert(at + qsizetype(length), pclr + cmap);
      QByteArray grown;
      put32(grown, quint32(length + quint32(pclr.size() + cmap.size())));
      jp2.replace(at, 4, grown);
      return jp2;
    }
    at += length;
  }
  return {};
}

// Hand-builds a single-tile J2K codestream whose packets are all empty: SIZ, COD and QCD headers,
// one tile-part and EOC.
QByteArray FlatJpeg2000(int width, int height, int levels, int components) {
  QByteArray b;
  const auto put16 = [&b](int v) { b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); };
  const auto put32 = [&](qint64 v) { put16(int((v >> 16) & 0xFFFF)), put16(int(v & 0xFFFF)); };
  put16(0xFF4F);  // SOC
  // SIZ length 38 + 3 per component; capabilities 0.
  put16(0xFF51), put16(38 + 3 * components), put16(0);  // SIZ
  // Image size and origin, then one tile covering the whole image, with its origin.
  put32(width), put32(height), put32(0), put32(0), put32(width), put32(height), put32(0), put32(0);
  put16(components);
  // Per component: 7 means 8-bit unsigned, with no subsampling.
  for (int c = 0; c < components; ++c) b.append(char(7)).append(char(1)).append(char(1));  // 8 bits
  // COD: layer-resolution-component-position order, one layer, no colour
  // transform; 64 x 64 code-blocks, the reversible 5/3 wavelet.
  put16(0xFF52), put16(12);
  // Coding style 0 and progression order 0, followed by the layer count.
  b.append(char(0)).append(char(0));
  put16(1);
  // No component transform, the number of levels, 64 x 64 code-blocks (4 means 2^(4+2)), style 0
  // and transform 1, the reversible wavelet.
  b.append(char(0)).append(char(levels)).append(char(4)).append(char(4)).append(char(0)).append(char(1));
  // QCD: no quantisation, two guard bits; each band's exponent.
  put16(0xFF5C), put16(3 + 1 + 3 * levels);
  // 0x40 puts two guard bits in the top bits with no quantisation; exponents sit in the top five
  // bits, first for the lowest band.
  b.append(char(0x40)).append(char(8 << 3));
  // Three bands for each level.
  for (int l = 0; l < levels; ++l) b.append(char(9 << 3)).append(char(9 << 3)).append(char(10 << 3));
  // One tile-part: each packet is one byte saying it is empty.
  const int packets = (levels + 1) * components;
  // SOT: length 10, tile 0, tile-part length (the 12 bytes of SOT, 2 of SOD and the packets), part
  // 0 of 1.
  put16(0xFF90), put16(10), put16(0), put32(12 + 2 + packets), b.append(char(0)).append(char(1));
  put16(0xFF93);
  // A zero byte is a packet header saying the packet is empty.
  b.append(QByteArray(packets, '\0'));
  put16(0xFFD9);
  return b;
}

// Draws smooth colour gradients with fine texture, seeded noise and a flat disc. The fixed seed
// makes every call with the same size give the same pixels.
TBitmap32 Scene(int width, int height) {
  TBitmap32 b(width, height);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Coordinates normalised to 0..1, so the gradients look the same at any size.
      const double u = double(x) / width, v = double(y) / height;
      double c[3] = {90 + 80 * std::sin(u * 5.1 + v * 1.3), 110 + 70 * std::cos(v * 4.2 - u * 2.0),
                     120 + 60 * std::sin((u + v) * 3.3)};
      // Texture finer than a pixel's neighbours, and a disc with a hard rim.
      const double t = 12 * std::sin(x * 0.9) * std::sin(y * 0.7);
      const double dx = u - 0.6, dy = v - 0.4;
      // A disc centred at (0.6, 0.4) with radius sqrt(0.02), about 0.14 of each side.
      const bool disc = dx * dx + dy * dy < 0.02;
      // A linear congruential step; the top three bits give 0..7, shifted by -3.5 so the noise
      // centres on zero.
      noise = noise * 1664525u + 1013904223u;
      // Inside the disc every channel is a flat 230, so its edge is a sharp step against the
      // textured background.
      for (double& k : c) k = disc ? 230 : k + t + double(noise >> 29) - 3.5;
      row[x] = Color32(std::uint8_t(std::clamp(c[0], 0.0, 255.0)), std::uint8_t(std::clamp(c[1], 0.0, 255.0)),
                       std::uint8_t(std::clamp(c[2], 0.0, 255.0)));
    }
  }
  return b;
}

// Returns the number on the first /proc/self/status line starting with field, in kB, or -1 when
// there is none. field must include the colon: "VmHWM:" on "VmHWM:   12345 kB" gives 12345.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

void StartPeakHere() {
  // Returns freed heap to the system first, so the new baseline is not inflated by memory from
  // earlier tests.
  malloc_trim(0);
  // Writing 5 to clear_refs resets the process's peak resident size (VmHWM) to its current value.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Decodes path with loader in the given mode, through a source opened on the path.
TDecodeResult DecodeWith(TQELImageLoader& loader, const QString& path, TBitmap32& bitmap, TLoadMode mode) {
  TPictureSource source(path);
  return loader.Decode(source, TDecodeRequest::OfMode(mode), bitmap);
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // An unopenable file gives an empty array, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Replaces the file's contents; false if opening fails or fewer bytes than given were written.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace rawtest
