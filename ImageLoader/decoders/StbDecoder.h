#pragma once
// Targa pictures into TBitmap32, through stb_image.
//
// The header is checked here before stb is asked: the size against the
// pixel cap, and the file's length against what the picture needs, so that
// a few hostile bytes never make us allocate a huge picture. A file that
// ends inside its pixel data gives a picture with the missing part black
// and the status Partial; one too short to hold even the smallest possible
// data is Corrupt. (Photoshop files: PhotoshopDecoder.h.)
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>

namespace pack {

codecs::CodecResult DecodeTarga(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                TBitmap32& bitmap);

// The size from the header (false when the header is not a Targa one).
bool ReadTargaSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

}  // namespace pack
