#pragma once
// GIF decoding: the first frame, placed on the logical screen. Our own
// reader of the blocks and of the LZW data (GifLzw.h says why).
//
// The picture is the size of the logical screen; the first frame is drawn at
// its position and the rest of the screen is transparent, as is every pixel
// of the frame's transparent index. A first frame larger than the screen (or
// a screen of size 0) makes the picture the frame's size, as browsers do. A
// file with neither a global nor a local colour table shows its indices as
// a grey ramp, as common readers do.
//
// A frame whose data, whole, holds no pixel draws nothing: the picture is
// the transparent screen. Damaged data: a frame whose data breaks off (or
// holds a code that cannot be) keeps the pixels decoded and the rest is
// transparent (status Partial).
// Pixel indices beyond the colour table are black (Partial as well).
// Otherwise a damaged file fails and the bitmap is left empty.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

DecodeResult DecodeGif(const uint8_t* data, size_t size, TBitmap32& bitmap,
                       const DecodeOptions& options = {});

// The size a decode gives, from the screen and the first frame's descriptor.
CodecResult ReadGifInfo(const ByteSource& source, ImageInfo& info);

}  // namespace codecs
