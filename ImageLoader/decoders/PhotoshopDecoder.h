#pragma once
// Photoshop files: the merged (composite) picture, read by our own reader
// of the image data section.
//
// Every colour mode a merged picture can hold: bitmap (1 bit), grey and
// duotone (shown in grey), indexed (with its transparent index), RGB, CMYK
// and L*a*b*; 8 or 16 bits a channel, raw or run-length (PackBits) data.
// CMYK goes through the file's ICC profile when it has a CMYK one, else
// the plain formula; L*a*b* through Little CMS (SrgbConversion.h). The first
// channel after the colour channels is the picture's transparency when the
// document says so: a negative layer count, or a block of the layer section
// (PhotoshopLayers.h); Photoshop stores the colours of such a picture
// blended over white, which is taken off again. Other extra channels (saved
// selections, spot colours, and the first one of a document that states no
// transparency) are left out. A file saved without its merged picture (its version
// information says so, or it ends before the image data) is composed from
// its layers (PhotoshopLayers.h). Refused with a reason: large documents
// (PSB), multichannel pictures, 32-bit (HDR) data, compressed (ZIP) merged
// data.
//
// Headers are checked before anything is allocated: the size against the
// pixel cap, the file's length against what the data needs at the least.
// Data that ends early or run-length data that breaks off gives a picture
// in which what is missing is black (status Partial).
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>

namespace pack {

codecs::CodecResult DecodePhotoshop(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                    TBitmap32& bitmap);

// The size from the header (false when the header is not a Photoshop one).
bool ReadPhotoshopSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

}  // namespace pack
