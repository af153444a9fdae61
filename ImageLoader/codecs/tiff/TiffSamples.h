#pragma once
// The samples of a TIFF directory that our own path reads (rather than
// libtiff's RGBA reader), and their conversion into TBitmap32 pixels.
//
// Taken here: grey (1 to 32 bits, min-is-black or min-is-white), RGB,
// palette pictures of more than 8 bits, CMYK (ink set CMYK, any of
// these depths), and CIE L*a*b* of 8 or 16 bits; samples unsigned, signed (up to 16 bits by their value,
// negatives black; wider ones by the picture's own range of values shown
// as black to white, its colour samples measured in a first pass, alpha
// offset by half the range) or floating point (16, 32 and 64 bits, 0..1
// or the file's SMinSampleValue .. SMaxSampleValue shown as black to
// white); interleaved or in planes;
// any compression libtiff decodes but old-style JPEG; unassociated alpha
// kept exactly, associated alpha made straight. CMYK goes through the
// file's ICC profile when it has one, L*a*b* from D50 through Little CMS
// with the white point adapted, as peers show it (SrgbConversion.h; libtiff's
// reader leaves D50 white unadapted, a yellow cast). Everything else
// (palette pictures of up to 8 bits, YCbCr, other L*a*b*, old-style JPEG,
// ...) is left to libtiff's RGBA reader.
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ImageLoader/codecs/SrgbConversion.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

// Signed samples of up to this many bits are shown by their value, as
// unsigned ones of the same width (zero black, the width's largest
// unsigned value white), values below zero as zero: where libtiff,
// ImageMagick and vips agree. Wider ones, which they show black, flat or
// clipped, go by the range the picture holds.
inline constexpr int kSignedValueBits = 16;

struct TiffLayout {
  enum class Colour : uint8_t { Grey, Rgb, Palette, Cmyk, Lab };
  Colour colour = Colour::Grey;
  int spp = 1;        // samples per pixel in the file
  int bits = 8;       // bits per sample
  uint16_t format = SAMPLEFORMAT_UINT;
  bool separate = false;  // one plane per sample
  int used = 1;       // samples the picture needs: colour, then alpha
  bool invert = false;  // grey: min-is-white
  int alpha = -1;     // sample index of alpha, or -1
  bool premultiplied = false;
  double floatMin = 0, floatMax = 1;  // floating-point samples shown black to white

  // Bits of one pixel in a row of the buffers libtiff hands out: all
  // samples when interleaved, one when in planes.
  uint64_t PixelBits() const { return uint64_t(separate ? 1 : spp) * uint64_t(bits); }
};

// The layout of the current directory when our path reads it; false for
// the kinds left to libtiff's RGBA reader.
bool ReadTiffLayout(TIFF* tif, TiffLayout& layout);

// Turns rows of samples, as libtiff hands them out (host byte order), into
// pixels. Made once a directory.
class TiffRowConverter {
 public:
  // Reads what the layout needs besides the samples (colour map, profile).
  TiffRowConverter(TIFF* tif, const TiffLayout& layout);

  // `count` pixels from the start of an interleaved row.
  void Interleaved(const uint8_t* row, TColor32* out, int count);
  // `count` pixels from one row of each used plane, in sample order.
  void Planes(const std::vector<const uint8_t*>& rows, TColor32* out, int count);

  // Signed samples wider than kSignedValueBits are shown by the range of
  // values the picture holds: a pass of Interleaved/Planes calls between
  // these two measures it and writes no pixel.
  bool NeedsRange() const { return l_.format == SAMPLEFORMAT_INT && l_.bits > kSignedValueBits; }
  void StartMeasuring();
  void EndMeasuring();

 private:
  void Unpack(const uint8_t* row, int stride, int first, int target, int count);
  void Finish(TColor32* out, int count);
  void PutAlpha(TColor32* out, int count) const;  // alpha from the samples, over converted colours

  TiffLayout l_;
  bool fast_;  // 8 or 16 unsigned bits of grey or RGB, read in place
  // `used` a pixel, scaled to 16 bits (palette: the index; L*a*b*: the
  // colour samples as stored)
  std::vector<uint16_t> samples_;
  std::vector<uint16_t> colours_;  // CMYK or L*a*b* alone, for the conversion
  std::vector<TColor32> palette_;
  std::unique_ptr<SrgbConversion> convert_;  // CMYK or L*a*b*
  struct Range {
    int64_t lo = 0, hi = 0;
  } range_;
  bool measuring_ = false;
  bool rangeKnown_ = false;
};

}  // namespace codecs
