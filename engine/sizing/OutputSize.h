#pragma once
// The size arithmetic of a batch: the output size of a picture from the size
// settings and the resize policy, and the filter the resampler gets.
//
// Sizes here are always those of the picture itself (turned upright), never
// of a reduced decode of it.
#include "core/settings/BatchSettings.h"

#include <cstdint>

struct TPixelSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TPixelSize&) const = default;
};

// nearest(value): halves go to the even neighbour (2.5 -> 2, 3.5 -> 4);
// clamped to 0..INT32_MAX (an absurd per cent of a huge picture cannot wrap).
int NearestEven(double value);

// The per cents the size rules use, as (width, height): the fields as they
// are; with keep-aspect one value for both sides: an empty field (0) takes
// the other field's value, and of two different values the smaller wins
// (the picture fits the box both describe, as with pixels), so keep-aspect
// never distorts a picture whatever order the fields were filled in.
TPixelSize EffectivePercent(const TBatchSettings& settings);

// The output size of a W x H picture before the resize policy:
//  - per cent: nearest(W x pw / 100) x nearest(H x ph / 100) with the
//    per cents of EffectivePercent;
//  - pixels with keep-aspect: both sides scaled by one factor s: with
//    adjust-portrait the longer target side over the longer picture side;
//    else, with both fields filled, the smaller of NewWidth / W and
//    NewHeight / H; else the filled (larger) field over its side; a side
//    never scales below 1 pixel (a panorama 65500 x 1 fits 800 x 600 as
//    800 x 1);
//  - pixels without keep-aspect: the fields, given to the longer and the
//    shorter picture side with adjust-portrait (a square picture takes them
//    as they are);
//  - any other unit: 0 x 0.
// A side of 0 (an empty field without keep-aspect, a tiny per cent) is a
// size no picture can be resampled to; the caller refuses it.
TPixelSize ComputeOutputSize(const TBatchSettings& settings, int width, int height);

// The resize policy: enlarge-only keeps the picture's size when the output
// would be smaller on either side, reduce-only when it would be larger on
// either side; the others leave the output as it is.
TPixelSize ApplyResizePolicy(TResizePolicy policy, TPixelSize output, int width, int height);

// ComputeOutputSize, then ApplyResizePolicy.
TPixelSize FinalOutputSize(const TBatchSettings& settings, int width, int height);

// The pad policy puts the picture unscaled on a canvas of the output size
// when the output is larger on either side.
bool PadsCanvas(TResizePolicy policy, TPixelSize output, int width, int height);

// Where the picture goes on the pad canvas: centred, halves toward zero (an
// axis on which the picture is larger is cut evenly on both sides).
struct TPadOffset {
  int X = 0;
  int Y = 0;
};
TPadOffset PadOffset(TPixelSize canvas, int width, int height);

// The interpolation code of the resampling library: Low 1 (nearest), Medium
// 2 (linear), Best 8 (super-sampling) when the output is smaller on at least
// one axis and larger on none, else 16 (Lanczos). A picture decoded reduced
// (decodedReduced) takes Lanczos too for what is left to reduce when that is
// less than a factor of two on both axes.
int ChooseInterpolation(TFilterQuality filtering, int srcWidth, int srcHeight, int dstWidth,
                        int dstHeight, bool decodedReduced = false);
