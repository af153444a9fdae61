#pragma once
// The border effect: the canvas grows by the border widths and is filled
// with the border colour.
#include "core/bitmap/Bitmap32.h"
#include "core/settings/BatchSettings.h"

// `bitmap` becomes (Left + width + Right) x (Top + height + Bottom), cleared
// to border.Color (a class-library colour, drawn opaque), with the old
// picture blended over it by its alpha at (Left, Top). Negative widths cut
// the picture on that side. The bitmap keeps its DrawMode, MasterAlpha,
// CombineMode and Resampler (not its Font).
// Throws EEffectError when the new size leaves no pixel or is more than a
// bitmap may hold; the bitmap is then unchanged.
void ApplyBorder(TBitmap32& bitmap, const TBorderInfo& border);
