#include "ImageLoader/codecs/ImageFormat.h"

#include <cstring>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/bmp/Os2Bitmap.h"

namespace codecs {

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Unknown: return "unknown";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::Emf: return "EMF";
    case ImageFormat::Wmf: return "WMF";
  }
  return "unknown";
}

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

// After the start-of-image marker libjpeg skips any bytes up to the next
// marker (a 0xFF, fill bytes, then a code other than 0), and reads on if
// that marker may open a picture's header: tables, application segments,
// a comment or a frame header. Where the bytes we were given end before a
// marker shows, the decoder is the judge.
bool IsJpegStart(const uint8_t* d, size_t n) {
  if (n < 3 || d[0] != 0xFF || d[1] != 0xD8) return false;
  if (d[2] == 0xFF) return true;
  size_t i = 2;
  for (;;) {
    while (i < n && d[i] != 0xFF) ++i;
    while (i < n && d[i] == 0xFF) ++i;
    if (i >= n) return true;
    const uint8_t marker = d[i++];
    // A stuffed zero is data; restart and TEM markers have no segment and
    // are passed over.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDB && marker <= 0xDD) ||
           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
  }
}

bool IsBmpInfoSize(uint32_t n) {
  // Core (12), OS/2 2.x (16..64), and the Windows 3.x..5 headers.
  return n == 12 || (n >= 16 && n <= 64) || n == 108 || n == 124;
}

}  // namespace

ImageFormat ProbeFormat(const uint8_t* d, size_t n) {
  if (!d) return ImageFormat::Unknown;
  if (IsJpegStart(d, n)) return ImageFormat::Jpeg;
  if (StartsWith(d, n, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
  if (StartsWith(d, n, "GIF87a", 6) || StartsWith(d, n, "GIF89a", 6)) return ImageFormat::Gif;
  if (StartsWith(d, n, "II*\0", 4) || StartsWith(d, n, "MM\0*", 4) || StartsWith(d, n, "II+\0", 4) ||
      StartsWith(d, n, "MM\0+", 4))
    return ImageFormat::Tiff;
  if (n >= 18 && d[0] == 'B' && d[1] == 'M' && IsBmpInfoSize(GetLE32(d + 14))) return ImageFormat::Bmp;
  if (IsOs2Picture(d, n)) return ImageFormat::Bmp;  // OS/2 bitmap arrays, icons and pointers
  if (n >= 6 && GetLE16(d) == 0 && (GetLE16(d + 2) == 1 || GetLE16(d + 2) == 2) && GetLE16(d + 4) > 0)
    return ImageFormat::Ico;
  if (n >= 44 && GetLE32(d) == 1 && GetLE32(d + 40) == 0x464D4520) return ImageFormat::Emf;
  if (n >= 4 && GetLE32(d) == 0x9AC6CDD7) return ImageFormat::Wmf;  // placeable metafile
  if (n >= 6 && (GetLE16(d) == 1 || GetLE16(d) == 2) && GetLE16(d + 2) == 9 &&
      (GetLE16(d + 4) == 0x0100 || GetLE16(d + 4) == 0x0300))
    return ImageFormat::Wmf;
  return ImageFormat::Unknown;
}

}  // namespace codecs
