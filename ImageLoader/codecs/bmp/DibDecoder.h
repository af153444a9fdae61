#pragma once
// Device-independent bitmaps: the pixel part of BMP files and of the images
// inside icons. Shared by the BMP and ICO readers.
//
// Handled: core (OS/2 1.x), OS/2 2.x and Windows 3.x..5 headers; 1, 2, 4, 8,
// 16, 24 and 32 bits; RLE4, RLE8 and OS/2's RLE24; bit-field masks (with
// alpha); bottom-up and top-down rows. Embedded JPEG/PNG and the OS/2
// Huffman compression are refused as unsupported.
//
// A pixel offset that cannot be right is recovered as common readers do:
// one of 0, one pointing into the headers or past the end of the data, and
// one pointing into the palette while the whole picture fits after the
// palette all mean that the pixels follow the palette.
//
// Alpha: 32-bit pixels carry alpha when at least one pixel's alpha byte is
// non-zero (writers that leave the byte 0 mean an opaque picture). Pixels an
// RLE picture skips are transparent.
//
// Damaged data (status Partial, picture kept): rows missing at the end of
// the data are transparent; RLE runs past a row's padded end (its length
// rounded up to 32 bits, which some writers fill) or past the last row are
// clipped; palette indices beyond the palette are black.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/DecodeOptions.h"

namespace codecs {

// OS/2's RLE24 in DibHeader::compression.
inline constexpr uint32_t kDibRle24 = 0x100;

struct DibHeader {
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // rows of the colour image (for an icon: half the stored height)
  bool topDown = false;
  int bitsPerPixel = 0;
  uint32_t compression = 0;  // kDibRle24 for OS/2's RLE24 (stored as 4, JPEG's number)
  bool os2 = false;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasMasks = false;
  size_t paletteOffset = 0;          // from the start of the header
  int paletteEntrySize = 4;
  uint64_t profileOffset = 0;        // of an embedded colour profile, from the header's start; 0: none
};

// Parses the header at `dib`. `icon`: the stored height counts the colour
// image and its AND mask, unless it is odd, or it equals `iconHeight` (the
// height an icon directory gives; 0: not known) while the image's
// `iconBytes` (from its header on; 0: not known) hold that many colour rows:
// some writers store the picture's own height, others put the doubled one
// into the directory too.
CodecResult ParseDibHeader(const uint8_t* dib, size_t size, bool icon, DibHeader& header,
                           int64_t iconHeight = 0, uint64_t iconBytes = 0);

// Where the palette ends (and, unless an offset says otherwise, the pixels
// start), from the header's start.
uint64_t DibPaletteEnd(const DibHeader& header);

// The bytes an image takes from its header on: palette, rows and, for an
// icon, its AND mask. 0 for run-length data, whose length only decoding tells.
uint64_t DibImageBytes(const DibHeader& header, bool icon);

// Decodes the bitmap whose header starts at `dib`. `pixelOffset` is where the
// pixels start, counted from `dib`; 0 means right after the palette (as in
// icons). For an icon the AND mask after the pixels gives transparency when
// the pixels carry no alpha of their own; `size` is then the image's bytes
// (see ParseDibHeader).
DecodeResult DecodeDib(const uint8_t* dib, size_t size, size_t pixelOffset, bool icon,
                       TBitmap32& bitmap, const DecodeOptions& options, int64_t iconHeight = 0);


}  // namespace codecs
