#pragma once
// Targa and Photoshop pictures (the composite image of a Photoshop file)
// into TBitmap32, through stb_image.
//
// The headers are checked here before stb is asked: the size against the
// pixel cap, and the file's length against what the picture needs, so that
// a few hostile bytes never make us allocate a huge picture. A file that
// ends inside its pixel data gives a picture with the missing part black
// and the status Partial; one too short to hold even the smallest possible
// data is Corrupt. Photoshop files are read in RGB colour mode only (the
// composite image), 8 or 16 bits per channel raw, or 8 bits RLE; with a
// fourth channel the composite's colours are taken off the white matte that
// Photoshop blends them over.
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>

namespace pack {

codecs::CodecResult DecodeTarga(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                TBitmap32& bitmap);
codecs::CodecResult DecodePhotoshop(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                    TBitmap32& bitmap);

// Sizes from the headers (false when the header is not one of these).
bool ReadTargaSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
bool ReadPhotoshopSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

}  // namespace pack
