/*
 * Keeps the layer order, reports changes and paints the container. PaintTo clips the target
 * rectangle once, and every draw after the background fill goes through DrawBitmap with that same
 * clip, so the container bitmap and the layers can only touch the filled area.
 */
#include "core/bitmap/Layers.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/bitmap/Blend.h"

int TRotLayer::Index() const {
  const auto& v = owner_->layers_;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return int(i);
  return -1;
}

void TRotLayer::BringToFront() {
  auto& v = owner_->layers_;
  const int i = Index();
  // Rotating [i, i+1) to the end keeps the others in order: [A, B, C] with i = 0 becomes [B, C,
  // A].
  if (i >= 0) std::rotate(v.begin() + i, v.begin() + i + 1, v.end());
}

TRotLayer* TLayerCollection::Add() {
  layers_.push_back(std::unique_ptr<TRotLayer>(new TRotLayer(this)));
  return layers_.back().get();
}

void TLayerCollection::Clear() { layers_.clear(); }

void TImage32::Changed() {
  if (!Updating() && OnChange) OnChange();
}

namespace {

// Halves go to the even neighbour; far-off or undefined positions are held
// where they cannot reach the target.
int RoundPosition(double v) {
  if (std::isnan(v)) return INT_MIN / 2;
  // 2.5 rounds to 2 and 3.5 to 4.
  return int(std::clamp(std::nearbyint(v), double(INT_MIN / 2), double(INT_MAX / 2)));
}

void DrawBitmap(TBitmap32& dst, int64_t x, int64_t y, const TRect& clip, const TBitmap32& src) {
  if (src.Empty()) return;
  // The corner plus offset is summed in 64 bits and clamped before narrowing to int.
  x = std::clamp<int64_t>(x, INT_MIN, INT_MAX);
  y = std::clamp<int64_t>(y, INT_MIN, INT_MAX);
  BlockTransfer(dst, int(x), int(y), clip, src, src.BoundsRect(), src.DrawMode, src.CombineMode,
                src.MasterAlpha);
}

}  // namespace

void TImage32::PaintTo(TBitmap32& dst, const TRect& dstRect) const {
  const TRect clip = IntersectRect(dstRect, dst.BoundsRect());
  if (clip.IsEmpty()) return;
  dst.FillRect(clip, Color);
  DrawBitmap(dst, dstRect.Left, dstRect.Top, clip, Bitmap);
  for (int i = 0; i < Layers.Count(); ++i) {
    const TRotLayer* layer = Layers.Items(i);
    if (!layer->Visible) continue;
    DrawBitmap(dst, int64_t(dstRect.Left) + RoundPosition(layer->Position.X),
               int64_t(dstRect.Top) + RoundPosition(layer->Position.Y), clip, layer->Bitmap);
  }
}
