#pragma once
// The off-screen layer container: a picture composed of bitmaps stacked in
// order, painted onto a target bitmap. It composes the watermark over each
// image of a batch (a background layer holding the image, the watermark layer
// in front).
//
// Painting a TImage32 into a rectangle of a target: the rectangle is filled
// with Color (opaque button-face grey unless changed), then the container's
// own Bitmap (usually empty) is drawn at the rectangle's top-left corner, then
// every visible layer in collection order (the last one in front) at the
// corner plus its Position rounded to whole pixels (halves to even), each by
// its bitmap's DrawMode, CombineMode and MasterAlpha. Nothing outside the
// rectangle or the target changes.
#include <functional>
#include <memory>
#include <vector>

#include "core/bitmap/Bitmap32.h"
#include "core/bitmap/Color32.h"

class TLayerCollection;

class TRotLayer {
 public:
  TRotLayer(const TRotLayer&) = delete;
  TRotLayer& operator=(const TRotLayer&) = delete;

  // The layer's own picture.
  TBitmap32 Bitmap;
  // Top-left corner in the container, in pixels.
  TFloatPoint Position;
  bool Visible = true;

  // Moves the layer to the end of its collection (drawn last, in front).
  void BringToFront();
  // Place in the collection, 0 = drawn first.
  int Index() const;

 private:
  friend class TLayerCollection;
  explicit TRotLayer(TLayerCollection* owner) : owner_(owner) {}
  TLayerCollection* owner_;
};

// Owns its layers: a layer lives until Clear.
class TLayerCollection {
 public:
  TLayerCollection() = default;
  TLayerCollection(const TLayerCollection&) = delete;
  TLayerCollection& operator=(const TLayerCollection&) = delete;

  // A new, empty layer at the front.
  TRotLayer* Add();
  // Frees every layer; pointers to them become invalid.
  void Clear();
  int Count() const { return int(layers_.size()); }
  TRotLayer* Items(int index) const { return layers_.at(size_t(index)).get(); }

 private:
  friend class TRotLayer;
  std::vector<std::unique_ptr<TRotLayer>> layers_;
};

class TImage32 {
 public:
  TImage32() = default;
  TImage32(const TImage32&) = delete;
  TImage32& operator=(const TImage32&) = delete;

  // The container's own picture, drawn behind the layers.
  TBitmap32 Bitmap;
  // Background colour: the button-face colour of the classic desktop scheme.
  TColor32 Color = kBtnFaceColor32;
  TLayerCollection Layers;
  // Called by Changed() outside an update bracket.
  std::function<void()> OnChange;

  // Update bracket around changes to layers; brackets nest.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate() {
    if (update_count_ > 0) --update_count_;
  }
  bool Updating() const { return update_count_ > 0; }
  // Reports a change (OnChange) unless inside an update bracket.
  void Changed();

  // Paints the container into dstRect of dst (see the top of this file).
  void PaintTo(TBitmap32& dst, const TRect& dstRect) const;

 private:
  int update_count_ = 0;
};
