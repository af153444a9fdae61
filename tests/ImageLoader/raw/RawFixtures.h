#pragma once
// Fixture files for the RAW, Targa, Photoshop and JPEG 2000 tests, all made
// here: DNG files written with libtiff (colour filter array data, maker,
// orientation, EXIF), Panasonic RW2 headers, Targa and Photoshop files
// written byte by byte, JPEG 2000 files encoded with OpenJPEG.
//
// Every picture shows four quadrants in its stored orientation: top-left
// red, top-right green, bottom-left blue, bottom-right white.
#include "ImageLoader/loaders/LoadStatus.h"
#include "ImageLoader/loaders/QELImageLoader.h"
#include "core/bitmap/Bitmap32.h"
#include "tests/ImageLoader/loaders/LoadStatusPrint.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdio>
#include <optional>
#include <ostream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace rawtest {

inline constexpr TColor32 kRed = 0xFFE61A1A;
inline constexpr TColor32 kGreen = 0xFF1AE61A;
inline constexpr TColor32 kBlue = 0xFF1A1AE6;
inline constexpr TColor32 kWhite = 0xFFE6E6E6;

// The quadrant colours as the upright picture shows them, row by row:
// top-left, top-right, bottom-left, bottom-right.
struct Corners {
  TColor32 topLeft, topRight, bottomLeft, bottomRight;
};
// The stored quadrants after the turn that EXIF orientation 1, 3, 6 or 8 asks for.
Corners UprightCorners(int orientation);
// The quadrant colour nearest to c.
TColor32 Nearest(TColor32 c);
// The nearest quadrant colours sampled well inside each quadrant.
Corners CornersOf(const TBitmap32& b);
std::ostream& operator<<(std::ostream& os, const Corners& c);
inline bool operator==(const Corners& a, const Corners& b) {
  return a.topLeft == b.topLeft && a.topRight == b.topRight && a.bottomLeft == b.bottomLeft &&
         a.bottomRight == b.bottomRight;
}

TBitmap32 Quadrants(int width, int height, bool alphaRamp = false);

struct DngFixture {
  int width = 64;
  int height = 48;
  QByteArray make = "Pictavo";
  QByteArray model = "Test Body";
  int orientation = 1;  // 0: no tag
  QByteArray dateTime = "2009:03:07 09:05:02";       // IFD0 DateTime; empty: none
  QByteArray dateTimeOriginal = "2009-03-07 09:05:02";  // Exif IFD; empty: none
  bool exif = true;  // an Exif IFD: ISO 400, f/5.6, 1/250 s, 50 mm, manual white balance, flash 16, sRGB, portrait
  QByteArray userComment;  // Exif IFD, with the ASCII character code; empty: none
};
// A DNG file of fixture.width x fixture.height sensor pixels (RGGB, 12 bits in 16).
bool WriteDng(const QString& path, const DngFixture& fixture);

// A lossy DNG of width x height pixels: linear RGB in JPEG tiles of 16 x 16
// (what LibRaw reads through a JPEG source), showing the quadrants.
bool WriteLossyDng(const QString& path, int width, int height);
// Moves the last tile of a lossy DNG to the end of the file without its last
// dropBytes: its JPEG data ends early there.
bool CutLastTile(const QString& path, int dropBytes);

// Keeps only keepBytes of the sensor data, at the very end of the file,
// and says so in the directory: LibRaw opens the file and runs out of data
// while decoding.
bool CutSensorData(const QString& path, int keepBytes);
// Cuts the file to size bytes.
bool TruncateFile(const QString& path, qint64 size);

// A Panasonic RW2 file as a camera writes its headers: a directory of the
// maker's tags (sensor size, 12 bits a sample, the maker's compression) and
// the sensor data's offset, the headers padded to headerBytes, followed by
// sensorBytes of sensor data (zeros: a black picture).
// Its StripByteCounts announce the full size of the data the sensor needs.
QByteArray Rw2Bytes(int sensorWidth, int sensorHeight, qsizetype headerBytes, qsizetype sensorBytes);
// The bytes the RW2 coding spends on a sensor of this size (16 for every 14
// pixels, in whole blocks of 16 KB).
qsizetype Rw2SensorBytes(int sensorWidth, int sensorHeight);

enum class TargaKind { Rgb24BottomUp, Rgba32TopDown, Rle24, Grey8 };
QByteArray TargaBytes(const TBitmap32& picture, TargaKind kind);
// An RGB Photoshop file (raw or RLE composite, 8 bits); with alpha, a fourth
// channel, the colours matted against white as Photoshop stores them. With
// layers, a layer section stating that count (negative: the fourth channel
// is the composite's transparency; otherwise a saved selection, stored as
// it is beside the unmatted colours); without, no layer section, or with
// alpha one stating a layer with transparency (-1).
QByteArray PhotoshopBytes(const TBitmap32& picture, bool rle, bool alpha, std::optional<int> layers = std::nullopt);
// A Photoshop file of any colour mode, written from its channels' samples.
enum PsdMode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8, kLab = 9 };
struct Psd {
  int mode = kRgb;
  int depth = 8;
  bool rle = false;
  int width = 0, height = 0;
  // Each channel's samples as stored, rows top-down: 0..255 (8 bits),
  // 0..65535 (16 bits), 0 or 1 (bitmap: 1 is black).
  std::vector<std::vector<int>> channels;
  QByteArray colourData;
  QList<QPair<int, QByteArray>> resources;  // image resources: id and data
  std::optional<int> layers;  // a layer section stating this count
  bool layersInBlock = false;  // that count in an "Lr16" block, as 16-bit documents keep it
  QList<QPair<QByteArray, QByteArray>> sectionBlocks;  // the section's tagged blocks: key and data
};
QByteArray PhotoshopBytes(const Psd& psd);

// A JP2 file (or a raw J2K codestream), lossless; grey writes one component.
bool WriteJpeg2000(const QString& path, const TBitmap32& picture, bool jp2, bool grey = false);

// How a JPEG 2000 fixture is coded (OpenJPEG's encoder).
struct Jpeg2000Coding {
  int levels = 2;     // wavelet levels: the resolutions less one
  int tile = 0;       // the tiles' side; 0: one tile
  int originX = 0;    // where the picture starts on the reference grid
  int originY = 0;
  bool lossy = false;  // the 9/7 wavelet at 1:10, else lossless 5/3
  int codeBlock = 64;
  bool jp2 = true;     // a JP2 file, else a raw codestream
};
bool WriteJpeg2000(const QString& path, const TBitmap32& picture, const Jpeg2000Coding& coding);

// A JP2 file whose samples are indices into a palette of RGB colours
// (0xRRGGBB), one index a pixel, rows top-down.
QByteArray Jpeg2000WithPalette(int width, int height, const std::vector<std::uint8_t>& indices,
                               const std::vector<std::uint32_t>& palette);

// A codestream of one flat grey picture of any size in a few hundred bytes:
// one tile, `levels` wavelet levels, 64 x 64 code-blocks, every packet
// empty.
QByteArray FlatJpeg2000(int width, int height, int levels, int components = 3);

// A picture with what photographs have: smooth shading, fine texture and
// hard edges, the same for the same size.
TBitmap32 Scene(int width, int height);

// Memory, measured: a field of /proc/self/status in KiB ("VmHWM:", the
// peak; "VmSize:"), -1 when absent.
long StatusKiB(const char* field);
// Starts the calling process's peak where it stands (in a child process:
// without the parent's peak, and without the freed memory the heap keeps,
// which it would hand out again unseen).
void StartPeakHere();
// Runs `body` in a child process: its exit code, or -1 when it did not exit.
template <typename Body>
int InChild(Body body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
// The sanitizer's allocator holds memory of its own and reserves more
// address space than any limit: memory is measured without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The request form of a loader's decode of one file, with Mode alone.
TDecodeResult DecodeWith(TQELImageLoader& loader, const QString& path, TBitmap32& bitmap, TLoadMode mode = lmFull);

QByteArray ReadBytes(const QString& path);
bool WriteBytes(const QString& path, const QByteArray& bytes);

}  // namespace rawtest
