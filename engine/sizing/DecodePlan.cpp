#include "engine/sizing/DecodePlan.h"

#include <algorithm>
#include <cstdint>

namespace {

// What the output needs of a picture of W x H as it stands upright: its
// full size when it is padded, else the output size.
TPixelSize NeedUpright(const TBatchSettings& s, int W, int H) {
  const TPixelSize out = FinalOutputSize(s, W, H);
  if (PadsCanvas(s.ResizeMode, out, W, H)) return {W, H};
  return out;
}

}  // namespace

TPixelSize RequiredDecodeSize(const TBatchSettings& s, int W, int H) {
  const TPixelSize upright = NeedUpright(s, W, H);
  // Turned a quarter: the picture stands as H x W, and what the output needs
  // of it maps back onto the stored axes swapped.
  const TPixelSize turned = NeedUpright(s, H, W);
  TPixelSize need{std::max(upright.Width, turned.Height), std::max(upright.Height, turned.Width)};
  return need;
}

TDecodePlan PlanDecode(const TBatchSettings& s, TSourceFormat format, int W, int H, bool cameraRaw) {
  TDecodePlan plan;
  if (W <= 0 || H <= 0) return plan;
  if (cameraRaw) {
    // Checked below against the output it must cover.
  } else if (s.ResUnit != ruPixels) {
    return plan;
  } else if (format == sfJpeg) {
    if (s.NewWidth == 0 || s.NewHeight == 0) return plan;
  } else if (s.NewWidth > 1600 || s.NewHeight > 1200) {
    return plan;
  }
  const TPixelSize need = RequiredDecodeSize(s, W, H);
  if (need.Width <= 0 || need.Height <= 0) return plan;

  int k = 8;
  while (k > 1 && (W / k < need.Width || H / k < need.Height)) k /= 2;
  // Other loaders reduce by halving at most (camera RAW at half size).
  if (format != sfJpeg) k = std::min(k, 2);
  if (k >= 2) {
    plan.Reduced = true;
    plan.Scale = k;
  }
  return plan;
}

TDecodePlan PlanDecode(const TBatchSettings& s, const TSourceInfo& probe) {
  const int W = probe.Width, H = probe.Height;
  const int levels = std::min(probe.Jpeg2000.Levels, kMaxJpeg2000Levels);
  if (probe.CameraRaw || levels <= 0) return PlanDecode(s, probe.Format, W, H, probe.CameraRaw);
  TDecodePlan plan;
  if (W <= 0 || H <= 0) return plan;
  const TPixelSize need = RequiredDecodeSize(s, W, H);
  if (need.Width <= 0 || need.Height <= 0) return plan;
  // A level's sides are the picture's divided rounding up, one less for a
  // picture that does not start at 0, 0: never less than rounded down.
  int k = 1;
  for (int level = 0; level < levels && W / (2 * k) >= need.Width && H / (2 * k) >= need.Height; ++level) k *= 2;
  if (k >= 2) {
    plan.Reduced = true;
    plan.Scale = k;
  }
  return plan;
}

TDecodeRequest DecodeRequestOf(const TDecodePlan& plan) {
  TDecodeRequest request;
  if (plan.Reduced) {
    request.Mode = lmReduced;
    request.Scale = plan.Scale;
  }
  return request;
}
