#pragma once
// The Targa and Photoshop readers of stb_image, compiled once in
// StbImageImpl.cpp with only those two formats. Every picture comes out as
// 8-bit R, G, B, A bytes, rows top-down.
#include <cstddef>
#include <cstdint>

namespace pack::stb {

// Size of a Targa picture from its header; false when stb does not accept
// the header.
bool TargaInfo(const std::uint8_t* data, std::size_t size, int& width, int& height);

// The decoded Targa picture (free it with Free), or null with Reason() set.
std::uint8_t* LoadTargaRgba(const std::uint8_t* data, std::size_t size, int& width, int& height);
// The composite image of an RGB Photoshop file (8 or 16 bits, raw, or 8
// bits RLE) with stb's reading functions, its colours as stored: a fourth
// channel's colours stay matted against white (see UnmatteWhite).
std::uint8_t* LoadPhotoshopRgba(const std::uint8_t* data, std::size_t size, int& width, int& height);
void Free(std::uint8_t* pixels);
// Why the last LoadRgba of this thread failed.
const char* Reason();

// The largest width or height stb accepts: the two formats' own limits
// (16-bit Targa sides, Photoshop's 30000) fit; pictures with more pixels
// than the cap are refused before stb is asked.
inline constexpr int kMaxSide = 1 << 16;

}  // namespace pack::stb
