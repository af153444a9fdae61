#pragma once
// The ICC profile of a picture's pixels: how the decoders hand it on and how
// the writers keep or apply it.
//
// Pixels travel in the colour space they were stored in, together with the
// profile that describes them, and the JPEG, PNG and TIFF writers store that
// profile again: converting every picture on load would cost a pass over
// its pixels and squeeze an Adobe RGB or Display P3 photo into sRGB for no
// reason. Pixels are converted to sRGB (Little CMS, perceptual intent) only
// where they cannot keep their profile: CMYK sources (our bitmaps are RGB),
// grey profiles (likewise) and outputs without a place for a profile (BMP,
// GIF). A picture without a profile costs nothing here.
//
// Profiles are outside input. One larger than kMaxIccProfileBytes is
// dropped. One that Little CMS cannot read is never an error: its bytes are
// kept where they may be written, and pixels that would need it to be
// converted are left as they are. Little CMS's messages go to a context of
// our own that drops them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bitmap/Bitmap32.h"

namespace codecs {

// Real profiles stay well below this (a large printer profile is about
// 2 MB); anything bigger only serves to exhaust memory.
constexpr size_t kMaxIccProfileBytes = size_t(4) << 20;

enum class IccColourSpace : uint8_t {
  Unknown,  // fewer bytes than a header, or a signature that is no colour space
  Rgb,
  Grey,
  Cmyk,
  Other,    // a colour space our RGB bitmaps cannot be in (Lab, XYZ, CMY, ...)
};

// The data colour space a profile's header declares; no other check.
IccColourSpace ProfileColourSpace(const uint8_t* profile, size_t size);

// What a decoder of RGB or grey pixels does last with the profile stored in
// the picture: an RGB profile stays, as does one whose header cannot be
// read (its bytes are still written where they may be); a grey one is
// applied (the pixels become sRGB) and dropped, as our pixels are RGB; any
// other, and one over kMaxIccProfileBytes, is dropped.
void SettleDecodedProfile(TBitmap32& bitmap, std::vector<uint8_t>& profile);

// The pixels in place from the colour space of an RGB or grey profile to
// sRGB, alpha kept. False, and the pixels unchanged, when Little CMS cannot
// use the profile.
bool ConvertToSrgb(TBitmap32& bitmap, const uint8_t* profile, size_t size);

// `count` CMYK pixels of four bytes (C, M, Y, K as libjpeg hands them out;
// `inverted` when stored as the ink's absence, as Photoshop writes them)
// into B, G, R, A (alpha 255) in place, through a CMYK profile. False, and
// the bytes unchanged, when the profile is not a CMYK one Little CMS can use.
bool ConvertCmykToSrgb(uint8_t* pixels, size_t count, bool inverted, const uint8_t* profile, size_t size);

}  // namespace codecs
