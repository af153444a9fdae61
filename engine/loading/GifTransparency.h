#pragma once
// The transparent colour of a GIF source, which a GIF output of the same
// picture keeps as its transparent colour.
#include "engine/bitmap/Bitmap32.h"

#include <QString>

#include <optional>

// The colour (opaque pixel value) that the first frame's graphic control
// extension marks as transparent; none when the file is no GIF, cannot be
// read, or its first frame has no transparent colour.
std::optional<TColor32> ReadGifTransparentColor(const QString& path);

// Makes the picture follow the key colour: every pixel of that colour, and
// every pixel already fully transparent, becomes the key colour with alpha
// 0; every other pixel becomes opaque.
void ApplyGifTransparency(TBitmap32& bitmap, TColor32 key);
