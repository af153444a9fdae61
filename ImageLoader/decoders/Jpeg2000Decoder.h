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
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>

namespace pack {

codecs::CodecResult DecodeJpeg2000(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                   TBitmap32& bitmap);

// The picture's size from the headers alone.
bool ReadJpeg2000Size(const std::uint8_t* data, std::size_t size, int& width, int& height);

}  // namespace pack
