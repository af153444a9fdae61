#pragma once
// Targa pictures into TBitmap32, through stb_image.
//
// The header is checked here before stb is asked: the size against the
// pixel cap, and the file's length against what the picture needs, so that
// a few hostile bytes never make us allocate a huge picture. A file that
// ends inside its pixel data gives a picture with what is missing
// transparent and the status Partial; one too short to hold even the
// smallest possible data is Corrupt. A colour map that starts past entry 0
// is read as the format says; one beside a picture of its own colours is
// passed over (TargaLayout.h). (Photoshop files: PhotoshopDecoder.h.)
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
