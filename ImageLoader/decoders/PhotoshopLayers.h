#pragma once
// The picture of a Photoshop document composed from its layers, for files
// that hold no merged picture ("maximize compatibility" off).
//
// Composed as the common document is shown: RGB or grey, 8 or 16 bits; the
// visible raster layers, bottom to top, blended normally over a transparent
// canvas, each through its transparency, opacity, fill opacity and (when
// enabled) its layer mask. Groups, open or closed, hide what they hold when
// hidden; shown at full opacity and passing through (or normal) they change
// nothing. Channel data raw, run-length or ZIP (with or without
// prediction); the layers of a 16-bit document where Photoshop keeps them.
//
// Refused with a reason, rather than shown otherwise than Photoshop shows
// it: other colour modes, and a visible layer blended other than normally,
// clipped to the layer below, an adjustment, fill or shape layer (drawn
// from settings, not pixels), one with an enabled vector mask or layer
// effects, a group of its own opacity or blending, an artboard. Layer data
// that ends early or is damaged leaves that part transparent (Partial).
#include "ImageLoader/codecs/CodecResult.h"
#include "core/bitmap/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pack {

struct TPhotoshopCanvas {
  std::int64_t width = 0, height = 0;
  int depth = 8;  // bits a channel
  int mode = 3;   // the header's colour mode
  std::uint64_t layerSection = 0;  // where the layer and mask section's length lies
};

// The document's layer count, from the section at `layerSection` (where
// the section's length lies): its layer information or the tagged block
// 16-bit documents keep it in. Negative: the first layer's transparency is
// the merged picture's. Nothing when the file states none.
std::optional<int> PhotoshopLayerCount(const std::uint8_t* data, std::size_t size, std::uint64_t layerSection);

// Whether the merged picture's first channel after the colours is its
// transparency: the layer count is negative, or a block of the section
// says the document has transparency. Otherwise extra channels are saved
// selections or spot colours, no part of the picture.
bool PhotoshopMergedTransparency(const std::uint8_t* data, std::size_t size, std::uint64_t layerSection);

codecs::CodecResult ComposePhotoshopLayers(const std::uint8_t* data, std::size_t size, const TPhotoshopCanvas& canvas,
                                           TBitmap32& bitmap);

}  // namespace pack
