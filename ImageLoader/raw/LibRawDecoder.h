#pragma once
// Camera RAW files through LibRaw (the thread-safe build): what a file says
// about itself without decoding, and its picture decoded into TBitmap32.
//
// LibRaw never prints and never ends the process here: its default error
// handlers (which print) are replaced, every error code becomes a status
// with a reason, and a data error that LibRaw reports while it decodes
// (data cut short or damaged) fails the decode even when LibRaw itself
// carries on - it would otherwise hand back a picture made partly of
// garbage. Sizes are checked against the pixel cap before LibRaw unpacks,
// and so is the sensor data: a file too short to hold it (SensorDataSize.h)
// is refused before anything is decoded.
//
// Pictures are decoded in their stored orientation (LibRaw's own turning is
// switched off); the file's orientation is reported as an EXIF value so that
// the caller turns the picture like every other one.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>

namespace pack {

// What LibRaw holds to decode a file, as its reader for the file allocates.
struct TRawMemory {
  // The sensor data, held from reading the file until it is developed: two
  // bytes a sample for a colour filter array, four 16-bit channels a pixel
  // for linear (already demosaiced) data such as a lossy DNG's JPEG tiles
  // or a Kodak RGB file.
  std::int64_t SensorBytes = 0;
  // What the reader holds besides while it reads (Canon CR3: its planes).
  std::int64_t ReadingBytes = 0;
  // Developed pictures held at once while developing: two when the
  // picture is made upright from a turned sensor (Fuji SuperCCD) or
  // stretched to square pixels.
  int DevelopedCopies = 1;
};

struct TRawIdentity {
  QByteArray Make;   // as LibRaw names the maker ("Canon", "Nikon", ...)
  QByteArray Model;
  // The size a full decode gives, in stored orientation; HalfWidth and
  // HalfHeight that of a half-size decode (the same for files without a
  // colour filter array, which have no half-size decode).
  int Width = 0;
  int Height = 0;
  int HalfWidth = 0;
  int HalfHeight = 0;
  int ExifOrientation = 1;  // the file's orientation as an EXIF value (1..8)
  float IsoSpeed = 0;       // 0: not recorded
  float ExposureTime = 0;   // seconds
  float FNumber = 0;
  float FocalLength = 0;    // millimetres
  std::time_t Timestamp = 0;  // 0: not recorded
  QByteArray Description;
  QByteArray Artist;
  bool Dng = false;
  TRawMemory Memory;
};

struct TRawDecodeOptions {
  bool HalfSize = false;  // half the width and height, from the filter pattern's cells
  bool CameraWhiteBalance = true;
  std::int64_t MaxPixels = kMaxBitmapPixels;
};

// EXIF orientation of LibRaw's flip code: 3 -> 3, 5 -> 8, 6 -> 6, mirrored
// codes to their mirrored EXIF values, anything else 1.
int ExifOrientationOfFlip(int flip);

// LibRaw develops some steps on OpenMP's threads, which it starts for each
// thread that decodes; a thread of a batch that already decodes pictures
// side by side keeps its decodes to itself: no more threads (whose start
// may fail when memory is short, and OpenMP then ends the process) and no
// more memory than one decode's.
void DecodeRawOnThisThreadOnly();

// Identification only: the headers are parsed where they lie (a file is not
// read into memory), no pixel is decoded.
codecs::CodecResult IdentifyRawSource(const codecs::ByteSource& source, TRawIdentity& identity);

// Decodes the RAW picture into bitmap (8 bits per channel, sRGB). On failure
// the bitmap is empty. identity, when given, gets what Identify gives
// except the sizes (the bitmap has them).
codecs::CodecResult DecodeRawBuffer(const std::uint8_t* data, std::size_t size, const TRawDecodeOptions& options,
                                    TBitmap32& bitmap, TRawIdentity* identity = nullptr);
// The same, read where the bytes lie: a file is never in memory whole, only
// LibRaw's sensor data and developed picture are.
codecs::CodecResult DecodeRawSource(const codecs::ByteSource& source, const TRawDecodeOptions& options,
                                    TBitmap32& bitmap, TRawIdentity* identity = nullptr);

// The thumbnail the camera embedded (a JPEG or a small bitmap), decoded.
codecs::CodecResult DecodeRawThumbnail(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                       TBitmap32& bitmap);

}  // namespace pack
