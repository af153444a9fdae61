#pragma once
// JPEG 2000 pictures (JP2 files and raw J2K codestreams) into TBitmap32,
// through OpenJPEG.
//
// OpenJPEG's messages are caught (nothing is printed; the first error
// becomes the reason) and the size from the header is checked against the
// pixel cap before anything is decoded. Grey, grey with alpha, RGB and RGBA
// pictures are read, sYCC and CMYK ones converted to RGB; samples of any
// precision are scaled to 8 bits; subsampled components are spread over the
// whole picture. Pictures with more than four components are refused.
//
// A picture may be decoded at a lower resolution level: the wavelet's own
// low band of 1/2, 1/4, ... of each side, as a JPEG's DCT scaling gives one
// of 1/2 to 1/8. Each level divides the sides rounding up, on the
// codestream's reference grid (a picture that does not start at 0, 0 may
// come out one pixel less). OpenJPEG holds every component as 32-bit
// samples at the decoded level besides the bitmap, and its code-block
// records for the whole picture whatever the level: Jpeg2000DecodeBytes
// tells how much.
//
// A decode that fails for want of memory (OpenJPEG says so, or the memory
// it needs cannot be had) is OutOfMemory, never Corrupt.
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>

namespace pack {

// What the main header says of the codestream, for the decode's plan and
// its memory.
struct TJpeg2000Layout {
  int Width = 0;  // the picture on the reference grid
  int Height = 0;
  int Components = 0;
  // The resolution levels below the full one that every component has: a
  // decode may divide the sides by 2 up to this many times.
  int Levels = 0;
  std::int64_t Tiles = 0;
  // The components' samples at the full level (width x height, added up
  // over the components; they may be subsampled) and their sides (width +
  // height, added up): at 1/k of each side a component holds at most
  // (w/k + 1) x (h/k + 1) samples. The same of the largest tile.
  std::int64_t Samples = 0;
  std::int64_t SampleSides = 0;
  std::int64_t TileSamples = 0;
  std::int64_t TileSampleSides = 0;
  // The code-blocks of the largest tile, all components and levels
  // together: OpenJPEG keeps a record of each.
  std::int64_t CodeBlocks = 0;
};

// The picture's size from the headers alone.
bool ReadJpeg2000Size(const std::uint8_t* data, std::size_t size, int& width, int& height);
bool ReadJpeg2000Layout(const std::uint8_t* data, std::size_t size, TJpeg2000Layout& layout);

// What OpenJPEG holds at most while it decodes a file of `fileBytes` at
// reduction `scale` (a power of two): its component planes at the decoded
// level (and a tile's beside them when there are several tiles), the
// code-block records of a tile, and the codestream's bytes of a tile. The
// bitmap and the caller's copy of the file are not counted.
std::int64_t Jpeg2000DecodeBytes(const TJpeg2000Layout& layout, int scale, std::int64_t fileBytes);

struct TJpeg2000Request {
  std::int64_t MaxPixels = kMaxBitmapPixels;  // of the picture's full size
  // The reduction wanted: the largest power of two not above it that the
  // picture has levels for, and that keeps at least MinWidth x MinHeight.
  int MaxScale = 1;
  int MinWidth = 0;
  int MinHeight = 0;
};

struct TJpeg2000Decoded {
  int Scale = 1;  // the reduction the bitmap was decoded at
  int StoredWidth = 0;  // the picture's full size
  int StoredHeight = 0;
};

codecs::CodecResult DecodeJpeg2000(const std::uint8_t* data, std::size_t size, const TJpeg2000Request& request,
                                   TBitmap32& bitmap, TJpeg2000Decoded* decoded = nullptr);
// At full size.
codecs::CodecResult DecodeJpeg2000(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                   TBitmap32& bitmap);

}  // namespace pack
