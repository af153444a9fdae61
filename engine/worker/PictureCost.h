#pragma once
// What the work on one picture may hold in memory at once, told from its
// header before anything is decoded: the pool counts it against its budget
// while the picture runs.
//
// The estimate is what the picture's blocks come to at most, a little above
// (a larger one keeps pictures waiting for memory nobody takes; a smaller
// one lets the budget be passed). It counts the decoded bitmap (at the
// reduction the plan allows and the decoder gives), the output bitmap and
// the encoded bytes, the file's bytes where the decoder reads them from
// memory, the codecs' own tables, and what the decoder holds besides: a
// progressive JPEG's coefficients (the whole picture's, whatever the
// scale), camera RAW's sensor data and developed picture (as LibRaw's
// reader for the file allocates them), OpenJPEG's planes at the decoded
// level and its code-block records (Jpeg2000DecodeBytes), and per format
// what its decoder holds of the whole picture (PictureCost.cpp's table). Camera RAW holds
// its sensor data alone while it reads the file and both only while it
// develops: that step is counted apart. `batch_bench --estimates DIR`
// prints each picture's estimate beside its measured peak.
#include "core/settings/BatchSettings.h"
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/DecodePlan.h"

#include <cstdint>

struct TCostFacts {
  TSourceInfo Probe;
  TDecodePlan Plan;
  int64_t CoefficientBytes = 0;  // a progressive JPEG's (JpegCoefficientBytes)
  int64_t FileBytes = 0;
};

// The most an estimate says: a header may claim any size, and a claim past
// any budget is a picture that runs alone (or is refused by the pixel cap).
// Estimates saturate there, so that the pool's sums of them never wrap.
inline constexpr int64_t kMostPictureCost = int64_t{1} << 56;

// Taken for a picture whose header tells no size.
inline constexpr int64_t kUnknownPictureCost = int64_t{64} << 20;

struct TPictureCost {
  int64_t Bytes = 0;      // held while the picture's work runs (at most kMostPictureCost)
  int64_t StepBytes = 0;  // more, held for the decoder's one step only (DecodeMemory.h; likewise)
};

TPictureCost EstimatePictureCost(const TBatchSettings& settings, const TCostFacts& facts);

// The same for a probed source (ProbeSource) decoded with `plan`: the facts
// gathered from its header (a progressive JPEG's coefficients).
TPictureCost EstimateSourceCost(const TBatchSettings& settings, const TSourceInfo& probe, const TDecodePlan& plan,
                                int64_t fileBytes, const TPictureSource& source);
