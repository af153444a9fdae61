#pragma once
// Image formats, recognised by content (never by file name).
#include <cstddef>
#include <cstdint>

namespace codecs {

enum class ImageFormat : uint8_t {
  Unknown,
  Jpeg,
  Png,
  Gif,
  Tiff,  // classic TIFF and BigTIFF
  Bmp,
  Ico,   // icons and cursors
  Emf,   // recognised so the caller can say why it is refused; no decoder
  Wmf,   // likewise
};

const char* FormatName(ImageFormat format);

// The format the first bytes of a file announce. Looking at up to 64 bytes is
// enough for every format; fewer bytes may answer Unknown. A JPEG file is
// one that libjpeg reads on: FF D8, then its first marker, before which any
// bytes are skipped as libjpeg skips them.
ImageFormat ProbeFormat(const uint8_t* data, size_t size);


// What a header read tells without decoding. For a GIF the size is that of
// the picture a decode gives (the logical screen); for an icon, that of the
// image a decode picks.
struct ImageInfo {
  ImageFormat format = ImageFormat::Unknown;
  int width = 0;
  int height = 0;
};

}  // namespace codecs
