#pragma once
// How a picture of the resample path may be decoded: whole, or reduced
// (JPEG: scaled by 1/2, 1/4 or 1/8 in the DCT; camera RAW: at half size;
// JPEG 2000: at a lower resolution level of its wavelet, 1/2, 1/4, ...),
// and the decode request that asks the loaders for that scale.
//
// Reduced decoding is allowed for pixel targets (JPEG: with both fields
// filled; other formats: targets up to 1600 x 1200), for JPEG 2000 for any
// target (below), and only as far as the decoded picture stays at least as
// large as the output on both axes, for either way the picture may be
// turned by its orientation. So a policy that keeps the picture's own size
// (enlarge-only, reduce-only with a larger target, padding) decodes it
// whole, and the policies always see the picture's real size. The DCT's reduction is a good filter of its own: a
// decode at the smallest scale that still covers the output, with Lanczos
// for what is left (ChooseInterpolation), measures at least as close to
// exact references as a whole decode reduced by area averaging alone.
#include "ImageLoader/loaders/DecodeRequest.h"
#include "core/settings/BatchSettings.h"
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/OutputSize.h"

struct TDecodePlan {
  bool Reduced = false;  // lmReduced instead of lmFull
  // Planned reduction: 1, 2, 4 or 8 (JPEG 2000: any power of two the
  // picture has levels for; other formats: 2 at most).
  int Scale = 1;
};

// The most levels a JPEG 2000 plan drops: 1/1024 of a side.
inline constexpr int kMaxJpeg2000Levels = 10;

// The smallest size a decode of a stored W x H picture must keep so that the
// final output can be made from it whichever way the picture is turned.
TPixelSize RequiredDecodeSize(const TBatchSettings& settings, int storedWidth, int storedHeight);

// storedWidth/Height: the size in the file's header (0 when unknown: whole).
// A camera RAW picture is decoded at half size whenever that still covers
// the output, whatever the unit and target: LibRaw's half size reads each
// cell of the colour filter once, as good a reduction as the DCT's.
TDecodePlan PlanDecode(const TBatchSettings& settings, TSourceFormat format, int storedWidth,
                       int storedHeight, bool cameraRaw = false);

// The plan for a probed source: as above for its format, stored size and
// kind. A JPEG 2000 picture whose header tells its levels is decoded at the
// lowest level whose sides, rounded down, still cover the output (as
// RequiredDecodeSize asks, so the policies see the picture's real size),
// whatever the unit and target: the wavelet's low band is as good a
// reduction as the DCT's, and a whole decode holds a 32-bit plane of each
// component besides the bitmap (16 bytes a pixel for RGB).
TDecodePlan PlanDecode(const TBatchSettings& settings, const TSourceInfo& probe);

// The loaders' request for a plan: a reduced decode asks for the planned
// scale; the result says which scale the loader used.
TDecodeRequest DecodeRequestOf(const TDecodePlan& plan);
