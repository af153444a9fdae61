#pragma once
// Whether a picture needs an alpha channel when written.
#include "core/bitmap/Bitmap32.h"

namespace codecs {

// True when every pixel has alpha 255.
bool IsOpaque(const TBitmap32& bitmap);

}  // namespace codecs
