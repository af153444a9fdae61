#pragma once
// A small CMYK ICC profile made with Little CMS for the tests of CMYK
// pictures, and the sRGB pixels that profile gives: a profile whose colours
// differ plainly from the formula readers use without one (its cyan ink
// looks red), so that a test sees whether the profile was used.
#include <cstdint>
#include <vector>

#include "core/bitmap/Bitmap32.h"

namespace codecs::test {

std::vector<uint8_t> MakeCmykProfile();
// An sRGB profile: a sound profile, but not of CMYK samples.
std::vector<uint8_t> MakeSrgbProfile();

// The sRGB pixels (alpha 255) Little CMS gives for inks (C, M, Y, K a
// pixel; 0 = none, 65535 = full) through `profile`, perceptual intent.
std::vector<TColor32> CmykThroughProfile(const std::vector<uint8_t>& profile, const std::vector<uint16_t>& inks);
TColor32 CmykThroughProfile(const std::vector<uint8_t>& profile, uint16_t c, uint16_t m, uint16_t y, uint16_t k);

// The formula without a profile: R = (1 - C)(1 - K) and so on, rounded.
TColor32 PlainCmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k);

}  // namespace codecs::test
