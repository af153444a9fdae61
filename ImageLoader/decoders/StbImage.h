#pragma once
// The Targa reader of stb_image, compiled once in StbImageImpl.cpp with
// only that format. Pictures come out as 8-bit R, G, B, A bytes, rows
// top-down.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pack::stb {

// Size of a Targa picture from its 18-byte header; false when stb does not
// accept the header.
bool TargaInfo(const std::uint8_t* data, std::size_t size, int& width, int& height);

// A stretch of the bytes stb reads; without data, that many zero bytes.
struct TByteSegment {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

// The decoded Targa picture (free it with Free), or null with Reason() set.
// The file is read from its segments in turn. Where the pixel data ends
// early, what stb did not reach is undefined: the caller fills it.
std::uint8_t* LoadTargaRgba(std::span<const TByteSegment> file, int& width, int& height);
void Free(std::uint8_t* pixels);
// Why the last LoadRgba of this thread failed.
const char* Reason();

// The largest width or height stb accepts: Targa's 16-bit sides fit;
// pictures with more pixels than the cap are refused before stb is asked.
inline constexpr int kMaxSide = 1 << 16;

}  // namespace pack::stb
