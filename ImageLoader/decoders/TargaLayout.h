#pragma once
// Where the sections of a Targa file lie, and the file as stb_image is shown
// it.
//
// stb's reader takes a colour map's first entry index for bytes to skip and
// refuses a colour map beside pictures that do not use one. Both are mended
// in the header stb reads, not in the file: a map that starts at entry
// `first` gets `first` black entries in front of it (index i is then entry
// i - first, as the format says), and a map the picture does not use is
// left out. The file's segments are handed on as they lie, so nothing is
// copied.
#include "ImageLoader/decoders/StbImage.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pack {

struct TTargaLayout {
  int Width = 0;
  int Height = 0;
  bool RunLength = false;
  bool BottomUp = true;      // rows stored from the bottom (descriptor bit 5 clear)
  bool RightToLeft = false;  // descriptor bit 4
  unsigned PixelBytes = 0;   // bytes of a stored pixel or colour index
  std::uint64_t DataStart = 0;  // where the pixel data begins in the file

  // What stb reads: this header, the image id, the colour map (leading
  // zero bytes first), then the file from DataStart on.
  std::array<std::uint8_t, 18> Header{};
  std::uint64_t MapStart = 0;
  std::uint64_t MapBytes = 0;      // of the file's map passed on
  std::uint64_t LeadingZeros = 0;  // bytes of black entries put in front of it
};

// False when the file is too short for its header, or the header is not
// one of a picture stb reads. The file may end before DataStart.
bool ReadTargaLayout(const std::uint8_t* data, std::size_t size, TTargaLayout& layout);

// The file as stb reads it; size is at least layout.DataStart.
std::array<stb::TByteSegment, 5> TargaSegments(const TTargaLayout& layout, const std::uint8_t* data, std::size_t size);

// How many pixels, counted in the order they are stored, the data holds
// whole; the rest of the picture is missing.
std::uint64_t TargaPixelsPresent(const TTargaLayout& layout, const std::uint8_t* data, std::size_t size);

}  // namespace pack
