#pragma once
// The JPEG library binding. On this system the library is libjpeg-turbo,
// linked in through the codec layer, so "loading" it cannot fail for want of
// a file; the binding keeps the optional-library contract all the same: it is
// bound from the program's start (LoadIjl binds it again after UnloadIjl),
// can be unbound (UnloadIjl), and a test can make it
// absent (SetIjlAvailableForTests(false)) to see the program run on without
// it - the JPEG library loader then fails quietly and the next loader
// decodes JPEG files.
//
// The calls mirror the library's: a properties record that ijlInit prepares
// and ijlFree releases, and ijlRead in one of the read modes below, reading
// from the JPEG bytes in the record into a 32-bit bitmap (B, G, R, A; alpha
// 255; rows top-down). Status codes are negative on failure.
#include "ImageLoader/codecs/CodecResult.h"

#include <QByteArray>

#include <cstdint>
#include <string>

class TBitmap32;

enum TIjlReadMode : std::int32_t {
  IJL_JBUFF_READPARAMS = 1,
  IJL_JBUFF_READWHOLEIMAGE = 3,
  IJL_JBUFF_READONEHALF = 15,
  IJL_JBUFF_READONEQUARTER = 17,
  IJL_JBUFF_READONEEIGHTH = 19,
  IJL_JBUFF_READTHUMBNAIL = 21,
};

enum : std::int32_t {
  IJL_OK = 0,
  IJL_PARTIAL = 1,  // decoded, but the data was damaged or cut short (Message says how)
  IJL_NOT_INITIALISED = -1,
  IJL_INVALID_ARGUMENT = -2,
  IJL_ERR_DATA = -3,          // the JPEG data cannot be decoded
  IJL_NO_THUMBNAIL = -4,
  IJL_MEMORY_ERROR = -5,
  IJL_TOO_LARGE = -6,
  IJL_NOT_AVAILABLE = -7,     // the library is not bound
};

struct TJpegCoreProperties {
  // Set by the caller before a read:
  TBitmap32* DIB = nullptr;    // receives the picture (sized by the caller or by the read)
  QByteArray JPGBytes;         // the whole file
  std::int64_t JPGSizeBytes = 0;  // 0: no file read yet
  // Pictures with more pixels are refused; 0 or less: the process-wide
  // limit (DecodePixelLimit).
  std::int64_t MaxPixels = 0;
  // Answered by a header read:
  std::int32_t JPGWidth = 0;
  std::int32_t JPGHeight = 0;
  // Answered by a thumbnail read: the embedded thumbnail's size.
  std::int32_t ThumbWidth = 0;
  std::int32_t ThumbHeight = 0;
  // Answered by a picture read: the ICC profile of the decoded pixels
  // (empty for none, or when they were brought to sRGB).
  QByteArray IccProfile;
  // Why the last read failed or what it found damaged, in English.
  std::string Message;
  bool Initialised = false;
};

// Binds the library once; later calls do nothing. True when bound.
bool LoadIjl();
// Unbinds it (the program's end).
void UnloadIjl();
// True while the library is bound (the main window warns "Warning: Unable to
// load IJL2" when it is not).
bool IjlLoaded();
// Tests: false makes the library absent (unbinds it and keeps LoadIjl from
// binding it again); true lets LoadIjl bind it again.
void SetIjlAvailableForTests(bool Available);

bool IjlSucceeded(std::int32_t Status);

std::int32_t ijlInit(TJpegCoreProperties& Props);
std::int32_t ijlFree(TJpegCoreProperties& Props);
// Header reads fill JPGWidth/JPGHeight. Picture reads need DIB: whole and
// scaled reads decode at the scale of the mode (width and height div 1, 2, 4
// or 8); the thumbnail read decodes the JPEG thumbnail of the EXIF block
// (IFD1) and answers IJL_NO_THUMBNAIL when there is none.
std::int32_t ijlRead(TJpegCoreProperties& Props, TIjlReadMode Mode);
