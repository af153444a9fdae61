#pragma once
// The EXIF a PNG holds, found by walking its chunk headers (the image data
// is skipped, never decoded): the eXIf chunk, or else the text chunk that
// ImageMagick and others write in its place - keyword "Raw profile type
// exif" (or "Raw profile type APP1"), its text the profile's name, its
// length and its bytes in hexadecimal, in a tEXt, zTXt or iTXt chunk,
// compressed or not.
#include <cstdint>
#include <vector>

#include "ImageLoader/codecs/ByteSource.h"

namespace codecs {

// The TIFF structure of the PNG's EXIF (a leading "Exif\0\0" taken off), or
// empty when there is none or it is larger than maxBytes. A damaged chunk
// ends the walk with what was found before it.
std::vector<uint8_t> FindPngExif(const ByteSource& source, uint64_t maxBytes);

}  // namespace codecs
