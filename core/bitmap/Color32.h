#pragma once
// Colours of the class library ("TColor" values, as stored in settings and
// profiles) to pixel values.
//
// A class-library colour is 0x00BBGGRR: red in the lowest byte, blue in the
// third. A value with the top bit set (0xFF0000nn) names a system colour by
// its index in the low byte. The system colours have fixed values here (the classic light
// desktop scheme), since the program must draw the same on every desktop:
// button face, for one, is the light grey 0xF0F0F0.
#include <cstdint>

#include "core/bitmap/Bitmap32.h"

namespace WinColor {
constexpr uint32_t SystemColorFlag = 0xFF000000u;
constexpr uint32_t Black = 0x000000u;
constexpr uint32_t White = 0xFFFFFFu;
constexpr uint32_t Highlight = 0xFF00000Du;  // system colour 13
constexpr uint32_t BtnFace = 0xFF00000Fu;    // system colour 15
constexpr uint32_t WindowText = 0xFF000008u; // system colour 8
// "No colour" (for example no background behind a watermark text).
constexpr uint32_t None = 0x1FFFFFFFu;
constexpr uint32_t Default = 0x20000000u;
}  // namespace WinColor

// The 0x00RRGGBB value of system colour index (0..30); black for others.
uint32_t SystemColorRGB(uint32_t index);

// A class-library colour as a pixel value with alpha 255. A system colour is
// resolved first; otherwise the top byte is ignored (so None gives white).
TColor32 WinColorToColor32(uint32_t winColor);

// A pixel value back to a class-library colour (alpha dropped).
inline constexpr uint32_t Color32ToWinColor(TColor32 c) {
  return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

// The background of the layer container: the button-face colour, opaque.
constexpr TColor32 kBtnFaceColor32 = 0xFFF0F0F0u;
