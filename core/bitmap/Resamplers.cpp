/*
 * Draws a rectangle of one bitmap stretched into another. StretchTransfer clips, hands equal sizes
 * to BlockTransfer, and samples from a copy when source and target are the same bitmap. Kernel
 * sampling builds tap tables for the visible pixels only with MakeWeights. It filters each target
 * row vertically into alpha-weighted accumulators over the source columns in use, then
 * horizontally, and ToPixel turns the sums into straight-alpha pixels for CombineLine.
 */
#include "core/bitmap/Resamplers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/bitmap/Blend.h"

namespace {

double KernelRadius(TKernelKind k) {
  switch (k) {
    case TKernelKind::Box: return 0.5;
    case TKernelKind::Linear: return 1.0;
    case TKernelKind::Cubic: return 2.0;
  }
  return 0.5;
}

double KernelValue(TKernelKind k, double x) {
  switch (k) {
    case TKernelKind::Box:
      return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0;
    case TKernelKind::Linear:
      return std::max(0.0, 1.0 - std::fabs(x));
    case TKernelKind::Cubic: {
      constexpr double a = -0.5;
      const double t = std::fabs(x);
      // At t = 0 this gives 1, at t = 0.5 it gives 0.5625, and at t = 1 it gives 0.
      if (t < 1) return ((a + 2) * t - (a + 3)) * t * t + 1;
      // The negative lobe (t = 1.5 gives -0.0625) lets sharpened edges overshoot 0..255, which to8
      // clamps.
      if (t < 2) return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
      return 0.0;
    }
  }
  return 0.0;
}

// The source taps of each destination pixel along one axis.
struct AxisWeights {
  std::vector<int> first;   // first source index (relative to the source rectangle)
  std::vector<int> count;   // number of taps
  std::vector<size_t> at;   // offset into weights
  std::vector<float> weights;
  int lo = 0, hi = 0;       // range of source indices used, inclusive
};

// Destination pixels [from, to) of a dstLen-long run, sampling a srcLen-long run.
AxisWeights MakeWeights(TKernelKind kernel, int64_t dstLen, int64_t srcLen, int64_t from,
                        int64_t to) {
  AxisWeights w;
  const double scale = double(srcLen) / double(dstLen);  // source pixels per destination pixel
  const double widen = std::max(1.0, scale);
  // Shrinking 400 to 100 gives scale 4 and a box radius of 2 source pixels.
  const double radius = KernelRadius(kernel) * widen;
  // Bounds start inverted so the first pixel's taps set both of them.
  w.lo = int(srcLen - 1);
  w.hi = 0;
  std::vector<double> taps;
  for (int64_t i = from; i < to; ++i) {
    // With scale 4, i = 0 has its centre at 1.5, so the taps run from 0 to 3, the box gives each
    // of them 1, and each weight becomes 0.25.
    const double c = (double(i) + 0.5) * scale - 0.5;
    const int64_t j0 = int64_t(std::ceil(c - radius));
    const int64_t j1 = int64_t(std::floor(c + radius));
    taps.clear();
    double sum = 0;
    for (int64_t j = j0; j <= j1; ++j) {
      const double v = KernelValue(kernel, (double(j) - c) / widen);
      taps.push_back(v);
      sum += v;
    }
    int64_t first = j0;
    if (std::fabs(sum) < 1e-9) {
      // A box narrower than the pixel spacing can miss every tap: take the nearest.
      first = std::llround(c);
      taps.assign(1, 1.0);
      sum = 1;
    }
    w.first.push_back(int(first));
    w.count.push_back(int(taps.size()));
    w.at.push_back(w.weights.size());
    // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value.
    for (double v : taps) w.weights.push_back(float(v / sum));
    // Clamped to the source because taps past an edge read the edge pixel, so columns lo..hi cover
    // every index ClampIndex can return.
    w.lo = int(std::clamp<int64_t>(std::min<int64_t>(w.lo, first), 0, srcLen - 1));
    w.hi = int(std::clamp<int64_t>(std::max<int64_t>(w.hi, first + int64_t(taps.size()) - 1), 0,
                                   srcLen - 1));
  }
  return w;
}

inline int ClampIndex(int64_t j, int64_t len) { return int(std::clamp<int64_t>(j, 0, len - 1)); }

// Index of the source pixel under the centre of destination pixel i.
inline int NearestIndex(int64_t i, int64_t dstLen, int64_t srcLen) {
  // Integer form of floor((i + 0.5) * srcLen / dstLen): dstLen 3 over srcLen 2 maps 0, 1, 2 to 0,
  // 1, 1.
  return ClampIndex(((2 * i + 1) * srcLen) / (2 * dstLen), srcLen);
}

struct Accum {
  float pb, pg, pr, pa;  // colours weighted by alpha, and alpha
  float b, g, r;         // plain colours, for runs with no alpha at all
};

TColor32 ToPixel(const Accum& s) {
  auto to8 = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
  const uint32_t a = to8(s.pa);
  float b = s.b, g = s.g, r = s.r;
  // With almost no alpha the division would blow up, so a fully transparent neighbourhood keeps
  // the plain weighted colours.
  if (s.pa > 1.0f / 512) {
    // Dividing alpha out gives straight colour: half opaque red and half transparent blue give
    // pure red with alpha 128.
    b = s.pb / s.pa;
    g = s.pg / s.pa;
    r = s.pr / s.pa;
  }
  return (a << 24) | (to8(r) << 16) | (to8(g) << 8) | to8(b);
}

}  // namespace

void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                     const TBitmap32& src, const TRect& srcRect, const TResampler& resampler,
                     TDrawMode mode, TCombineMode combine, uint8_t master) {
  // A blend at master alpha 0 changes nothing.
  if (mode == TDrawMode::dmBlend && master == 0) return;
  const TRect sr = IntersectRect(srcRect, src.BoundsRect());
  if (sr.IsEmpty() || dstRect.IsEmpty() || dst.Empty()) return;
  const int64_t dw = int64_t(dstRect.Right) - dstRect.Left;
  const int64_t dh = int64_t(dstRect.Bottom) - dstRect.Top;
  if (dw == sr.Width() && dh == sr.Height()) {
    BlockTransfer(dst, dstRect.Left, dstRect.Top, dstClip, src, sr, mode, combine, master);
    return;
  }
  const TRect vis = IntersectRect(IntersectRect(dstRect, dstClip), dst.BoundsRect());
  if (vis.IsEmpty()) return;
  if (&src == &dst) {
    // Sampling would read pixels this call has already written.
    TBitmap32 copy;
    // If the copy cannot be allocated, nothing is drawn.
    if (!copy.SetSizeUninitialized(sr.Width(), sr.Height())) return;
    // The opaque draw copies sr exactly, and the recursive call then takes the separate-bitmap
    // path with vis as its clip.
    BlockTransfer(copy, 0, 0, copy.BoundsRect(), src, sr, TDrawMode::dmOpaque,
                  TCombineMode::cmBlend, 255);
    StretchTransfer(dst, dstRect, vis, copy, copy.BoundsRect(), resampler, mode, combine, master);
    return;
  }
  const int64_t sw = sr.Width(), sh = sr.Height();
  // The visible span relative to dstRect, so weights are built only for pixels that will be
  // written.
  const int64_t vx0 = vis.Left - int64_t(dstRect.Left), vx1 = vis.Right - int64_t(dstRect.Left);
  const int64_t vy0 = vis.Top - int64_t(dstRect.Top);
  const size_t vw = size_t(vis.Width());
  std::vector<TColor32> row(vw);

  if (resampler.Kind == TResamplerKind::Nearest) {
    std::vector<int> xmap(vw);
    for (size_t i = 0; i < vw; ++i) xmap[i] = sr.Left + NearestIndex(vx0 + int64_t(i), dw, sw);
    for (int y = vis.Top; y < vis.Bottom; ++y) {
      const int sy = sr.Top + NearestIndex(vy0 + (y - vis.Top), dh, sh);
      const TColor32* s = src.ScanLine(sy);
      for (size_t i = 0; i < vw; ++i) row[i] = s[xmap[i]];
      CombineLine(row.data(), dst.PixelPtr(vis.Left, y), vw, mode, combine, master);
    }
    return;
  }

  const AxisWeights wx = MakeWeights(resampler.Kernel, dw, sw, vx0, vx1);
  const AxisWeights wy =
      MakeWeights(resampler.Kernel, dh, sh, vy0, vy0 + (vis.Bottom - vis.Top));
  // One row of the source columns in use, filtered vertically.
  const int cols = wx.hi - wx.lo + 1;
  // Sized to the used source columns, not the whole source width.
  std::vector<Accum> mid(static_cast<size_t>(cols));
  for (int y = vis.Top; y < vis.Bottom; ++y) {
    const size_t yi = size_t(y - vis.Top);
    std::fill(mid.begin(), mid.end(), Accum{});
    for (int k = 0; k < wy.count[yi]; ++k) {
      const float wt = wy.weights[wy.at[yi] + size_t(k)];
      // Rows past an edge of sr repeat the edge row.
      const TColor32* s = src.ScanLine(sr.Top + ClampIndex(int64_t(wy.first[yi]) + k, sh)) +
                          sr.Left + wx.lo;
      for (int c = 0; c < cols; ++c) {
        const TColor32 p = s[c];
        // Alpha times the weight, so a transparent pixel adds nothing to pb, pg, pr or pa.
        const float a = float(p >> 24) * wt;
        const float b = float(p & 0xFF), g = float((p >> 8) & 0xFF), r = float((p >> 16) & 0xFF);
        Accum& m = mid[size_t(c)];
        m.pb += b * a;
        m.pg += g * a;
        m.pr += r * a;
        m.pa += a;
        m.b += b * wt;
        m.g += g * wt;
        m.r += r * wt;
      }
    }
    for (size_t i = 0; i < vw; ++i) {
      Accum s{};
      for (int k = 0; k < wx.count[i]; ++k) {
        const float wt = wx.weights[wx.at[i] + size_t(k)];
        // The clamped index minus wx.lo stays inside mid because lo and hi were clamped the same
        // way.
        const Accum& m = mid[size_t(ClampIndex(int64_t(wx.first[i]) + k, sw) - wx.lo)];
        s.pb += m.pb * wt;
        s.pg += m.pg * wt;
        s.pr += m.pr * wt;
        s.pa += m.pa * wt;
        s.b += m.b * wt;
        s.g += m.g * wt;
        s.r += m.r * wt;
      }
      row[i] = ToPixel(s);
    }
    CombineLine(row.data(), dst.PixelPtr(vis.Left, y), vw, mode, combine, master);
  }
}
