#include "engine/sizing/OutputSize.h"

#include "qelptv/qelptv.h"

#include <cstdint>

#include <algorithm>
#include <climits>
#include <cmath>

int NearestEven(double value) {
  if (!(value > 0)) return 0;  // also NaN
  if (value >= double(INT_MAX)) return INT_MAX;
  const double lower = std::floor(value);
  const double rest = value - lower;
  double r = lower;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0)) r = lower + 1;
  return r >= double(INT_MAX) ? INT_MAX : int(r);
}

TPixelSize EffectivePercent(const TBatchSettings& s) {
  int nw = s.NewWidth;
  int nh = s.NewHeight;
  if (s.KeepAspectRatio) {
    // One field may be left empty with keep-aspect; the other then stands
    // for both. Two different values (the unit switched after both were
    // typed, a command line that sets only one of them) keep the aspect too.
    if (nw <= 0) nw = nh;
    if (nh <= 0) nh = nw;
    nw = nh = std::min(nw, nh);
  }
  return {nw, nh};
}

TPixelSize ComputeOutputSize(const TBatchSettings& s, int W, int H) {
  const int nw = s.NewWidth;
  const int nh = s.NewHeight;
  switch (s.ResUnit) {
    case ruPercent: {
      const TPixelSize percent = EffectivePercent(s);
      const double pw = double(percent.Width) / 100.0;
      const double ph = double(percent.Height) / 100.0;
      return {NearestEven(double(W) * pw), NearestEven(double(H) * ph)};
    }
    case ruPixels: {
      if (s.KeepAspectRatio) {
        if (W <= 0 || H <= 0) return {};
        double scale;
        if (s.AdjustPortrait)
          scale = double(std::max(nw, nh)) / double(std::max(W, H));
        else if (nw > 0 && nh > 0)
          scale = std::min(double(nw) / W, double(nh) / H);
        else if (nw > nh)
          scale = double(nw) / W;
        else
          scale = double(nh) / H;
        if (!(scale > 0)) return {};
        // A very long or very tall picture keeps at least one pixel across:
        // it was asked to fit a box, not to vanish.
        return {std::max(NearestEven(W * scale), 1), std::max(NearestEven(H * scale), 1)};
      }
      if (s.AdjustPortrait) {
        const int larger = std::max(nw, nh);
        const int smaller = std::min(nw, nh);
        if (H < W) return {std::max(larger, 0), std::max(smaller, 0)};
        if (W < H) return {std::max(smaller, 0), std::max(larger, 0)};
      }
      return {std::max(nw, 0), std::max(nh, 0)};
    }
  }
  return {};
}

TPixelSize ApplyResizePolicy(TResizePolicy policy, TPixelSize out, int W, int H) {
  if (policy == rpEnlargeOnly && (out.Width < W || out.Height < H)) return {W, H};
  if (policy == rpReduceOnly && (out.Width > W || out.Height > H)) return {W, H};
  return out;
}

TPixelSize FinalOutputSize(const TBatchSettings& s, int W, int H) {
  return ApplyResizePolicy(s.ResizeMode, ComputeOutputSize(s, W, H), W, H);
}

bool PadsCanvas(TResizePolicy policy, TPixelSize out, int W, int H) {
  return policy == rpPadSmaller && (out.Width > W || out.Height > H);
}

TPadOffset PadOffset(TPixelSize canvas, int W, int H) {
  // Integer division truncates toward zero, as the canvas placement wants.
  return {(canvas.Width - W) / 2, (canvas.Height - H) / 2};
}

int ChooseInterpolation(TFilterQuality filtering, int sw, int sh, int dw, int dh, bool decodedReduced) {
  switch (filtering) {
    case fqLow: return QEL_INTERP_NEAREST;
    case fqMedium: return QEL_INTERP_LINEAR;
    default: break;
  }
  const bool smaller = dw < sw || dh < sh;
  const bool larger = dw > sw || dh > sh;
  if (!smaller || larger) return QEL_INTERP_LANCZOS;
  // What a reduced JPEG decode leaves is less than a factor of two, too
  // little for area averaging, which then blurs unevenly and lets detail
  // alias: Lanczos does better there, by both measures of the batch
  // benchmark. A whole picture keeps the area averaging.
  if (decodedReduced && int64_t(sw) < int64_t(dw) * 2 && int64_t(sh) < int64_t(dh) * 2) return QEL_INTERP_LANCZOS;
  return QEL_INTERP_SUPER;
}
