#pragma once
// OS/2's own picture files: bitmap arrays ("BA", a chain of pictures of one
// image for several displays) and icons and pointers, monochrome ("IC",
// "PT") or in colour ("CI", "CP"), alone or inside an array.
//
// An array gives its largest picture (by area, then colour depth); when
// that one is damaged beyond use, the next largest. An icon or pointer is
// its colour bitmap (black and white for the monochrome kinds) with the
// transparency of its AND mask: the mask bitmap is twice the icon's height,
// its first rows (as stored, bottom-up) the XOR mask and the rest the AND
// mask. A set AND bit is transparent; an XOR bit over a clear AND bit
// inverts the colour.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

// True when the data starts like one of these files ("BA" with a known
// picture inside, or an icon or pointer header).
bool IsOs2Picture(const uint8_t* data, size_t size);

DecodeResult DecodeOs2Picture(const uint8_t* data, size_t size, TBitmap32& bitmap,
                              const DecodeOptions& options = {});

// The size of the picture a decode picks first.
CodecResult ReadOs2PictureInfo(const ByteSource& source, ImageInfo& info);

}  // namespace codecs
