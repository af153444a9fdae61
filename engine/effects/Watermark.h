#pragma once
// Placing and composing a watermark onto an image.
//
// Composing gives the pixels a layer container gives when it holds a copy of
// the image (position 0, 0) behind the watermark layer and is painted over
// the whole image: every pixel of the image is first drawn by the image's
// DrawMode and MasterAlpha over the opaque button-face colour, then the
// watermark is blended over it by its alpha times its bitmap's MasterAlpha
// (by its DrawMode and CombineMode). It is done in place: rows that are
// wholly opaque are only read, and only the watermark's rectangle is blended.
#include <QFont>

#include <cstdint>

#include "core/bitmap/Bitmap32.h"
#include "core/bitmap/Rect.h"
#include "core/settings/BatchSettings.h"

struct TTextLayout;

// nearest(value), halves to the even neighbour; for positions.
int64_t RoundHalfEven(double value);

// FlattenOnto the button-face colour, then `watermark` at (x, y), clipped.
void ComposeWatermark(TBitmap32& image, const TBitmap32& watermark, int64_t x, int64_t y);

// Top-left corner of a picture watermark of w x h on an image of W x H.
// The offsets are used as their absolute values; positions 6 and above
// centre the picture and use no offset.
struct TPoint64 {
  int64_t X = 0;
  int64_t Y = 0;
  bool operator==(const TPoint64&) const = default;
};
TPoint64 PictureWatermarkPosition(int imageWidth, int imageHeight, int w, int h, int position,
                                  int64_t offsetX, int64_t offsetY);

// Top-left corner of a text layer of w x h: offsets as they are (negative
// values move outward); positions above 6 count as 6.
TPoint64 TextWatermarkPosition(int imageWidth, int imageHeight, int64_t w, int64_t h, int position,
                               int64_t offsetX, int64_t offsetY);

// Renders the part of `layout`'s layer that lands on an image of
// imageWidth x imageHeight when the layer's corner is at `at`, into `layer`
// (which keeps its DrawMode and MasterAlpha): transparent, or `background`
// (a class-library colour, kNoBackground for none) opaque, with the lines in
// `font` and `fontColor`. Returns where `layer` goes on the image; `layer`
// is empty when nothing of it lands there.
TPoint64 RenderTextLayer(TBitmap32& layer, const TTextLayout& layout, TPoint64 at, int imageWidth,
                         int imageHeight, const QFont& font, TColor fontColor, TColor background);
