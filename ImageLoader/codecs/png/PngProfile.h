#pragma once
// The ICC profile a PNG stores in its iCCP chunk, read from the chunk itself.
//
// libpng hands the profile on only while the file's colour chunks agree
// with each other: beside an sRGB chunk, or a cHRM chunk it finds invalid
// or at odds with the profile, it drops the profile, though the profile is
// valid and other readers use it. The pixels are still in the profile's
// colour space, so it is taken from the chunk: the first iCCP chunk before
// the image data, its CRC right, inflated whole within
// kMaxIccProfileBytes, its header declaring its own length, the profile
// signature and the colour space of the picture (RGB for colour pictures,
// grey for grey ones).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

// The profile of the PNG file in data (from its signature on), or empty.
// colour: the picture has colour (its colour type is 2, 3 or 6).
std::vector<uint8_t> FindPngProfile(const uint8_t* data, size_t size, bool colour);

}  // namespace codecs
