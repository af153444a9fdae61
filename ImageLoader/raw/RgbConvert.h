#pragma once
// Decoded RGB buffers into TBitmap32: rows top-down without padding, 8-bit
// pixels as the bytes red, green, blue, 16-bit pixels as three little-endian
// 16-bit channels red, green, blue (of which the high byte is kept).
//
// Orientation places the buffer's pixels: 3 a half turn, 6 a quarter turn
// clockwise, 8 a quarter turn counter-clockwise (the bitmap then is H x W);
// any other value copies them as they are. The loaders pass 0: pictures
// leave the loaders in their stored orientation and the batch worker turns
// them by their EXIF orientation.
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>

// Alpha 255 and the three bytes.
TColor32 RgbToColor32(const std::uint8_t* Pixel);
// Alpha 255 and the high byte of each 16-bit little-endian channel.
TColor32 Rgb16ToColor32(const std::uint8_t* Pixel);

// False, leaving Bitmap empty, when Size is smaller than Width x Height
// pixels need, when the size is not allowed or memory runs out.
bool ConvertRgb8(TBitmap32& Bitmap, const std::uint8_t* Buffer, std::size_t Size, int Orientation, int Width,
                 int Height);
bool ConvertRgb16(TBitmap32& Bitmap, const std::uint8_t* Buffer, std::size_t Size, int Orientation, int Width,
                  int Height);
