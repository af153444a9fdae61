#pragma once
// JPEG decoding through libjpeg-turbo, straight into TBitmap32 rows.
//
// Colour: YCbCr, RGB and greyscale pictures are decoded as B,G,R,A with alpha
// 255. CMYK and YCCK pictures are turned into sRGB through their ICC profile
// when it is a CMYK one Little CMS can use, else by the plain formula; an
// Adobe marker (as written by Photoshop) means the CMYK values are stored
// inverted. The ICC profile (APP2 "ICC_PROFILE" segments, joined) comes back
// in the result as ColorProfile.h settles it; a CMYK picture's is used up.
// Damaged profile segments only lose the profile.
//
// Reduced decode: with options.targetWidth/Height above 0 the scale follows
// JpegReducedScale (or options.scaleDenominator forces 1, 2, 4 or 8); the
// bitmap is then width div k x height div k.
//
// Damaged data: a picture whose data ends early or holds corrupt segments
// still decodes (status Partial, the reason says what libjpeg noticed); the
// missing part comes out grey. A file without a frame header or a first scan
// fails (Corrupt). Hostile progressive files are cut off after 1000 scans.
//
// Kinds libjpeg does not decode (lossless and hierarchical frames, samples
// of other than 8 bits) are refused as not supported, the reason naming the
// kind, never as damage.
//
// On any failure the bitmap is left empty (0 x 0).
#include <cstddef>
#include <cstdint>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, TBitmap32& bitmap,
                        const DecodeOptions& options = {});

// Size from the frame header, found by walking the markers; no decoding.
CodecResult ReadJpegInfo(const ByteSource& source, ImageInfo& info);

}  // namespace codecs
