#pragma once
// Pictures and comparisons shared by the codec tests.
#include <cstdint>
#include <string>
#include <vector>

#include "core/bitmap/Bitmap32.h"

namespace codecs::test {

// Smooth gradients with a little noise and a few hard edges: compresses like
// a photograph. Opaque unless `withAlpha`, which adds an alpha ramp and a
// fully transparent corner.
TBitmap32 MakePhoto(int width, int height, uint32_t seed = 1, bool withAlpha = false);

// Blocks of a few flat colours (exactly `colours` distinct values).
TBitmap32 MakeFlat(int width, int height, int colours);

// Largest difference of any channel between two bitmaps of the same size;
// 256 when the sizes differ.
int MaxChannelDiff(const TBitmap32& a, const TBitmap32& b, bool compareAlpha = true);

// Peak signal-to-noise ratio over B, G, R (dB); 0 when sizes differ.
double Psnr(const TBitmap32& a, const TBitmap32& b);

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh empty folder under the test's temporary area (removed at exit).
std::string TempFolder();

}  // namespace codecs::test
