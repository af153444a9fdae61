#pragma once
// Icons and cursors (.ico, .cur): the largest image of the file is decoded
// (by area, then colour depth), whether stored as a bitmap with an AND mask
// or as PNG. When that image is damaged beyond use, the next largest is
// tried. A directory's byte count too small for the bitmap its header
// describes is a writer's slip: the image is read on into the file. On
// failure the bitmap is left empty.
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

DecodeResult DecodeIco(const uint8_t* data, size_t size, TBitmap32& bitmap,
                       const DecodeOptions& options = {});

// The size of the image a decode picks first.
CodecResult ReadIcoInfo(const ByteSource& source, ImageInfo& info);

// Whether an icon directory's entries lead to at least one image header.
// Its six bytes of signature are mostly zeros, which other files (Targa,
// a damaged GIF) may start with too: without an image they are no icon.
bool IcoDirectoryLeadsToAnImage(const ByteSource& source);

}  // namespace codecs
