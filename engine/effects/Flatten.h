#pragma once
// Drawing pixels over an opaque colour, in place: what drawing a picture
// onto a canvas cleared to that colour gives, without the canvas.
#include <cstddef>

#include "core/bitmap/Bitmap32.h"

// Each pixel as it comes out when drawn by `mode` and `master` (cmBlend
// arithmetic; the destination is opaque) over the opaque `background`:
// dmOpaque leaves the pixels as they are; dmBlend gives opaque pixels,
// C = Div255(Fc x a + Bc x (255 - a)) with a = Div255(Fa x master). Runs
// that are wholly opaque at master 255 are only read.
void FlattenPixels(TColor32* pixels, size_t count, TColor32 background, TDrawMode mode, uint8_t master);

// FlattenPixels over the whole image by its own DrawMode and MasterAlpha.
void FlattenOnto(TBitmap32& image, TColor32 background);
