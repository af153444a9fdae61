/*
 * Turns the samples of a TIFF directory into TBitmap32 pixels without libtiff's RGBA reader.
 * ReadTiffLayout checks the directory's tags and fills a TiffLayout, or answers false for the
 * kinds it does not take. A TiffRowConverter made from that layout reads the colour map or builds
 * the CMYK or L*a*b* conversion once, then converts row by row. Interleaved and Planes unpack the
 * used samples of each pixel into samples_ as 16-bit values (Unpack), then Finish turns them into
 * pixels; 8- and 16-bit unsigned grey or RGB skip that buffer. Signed samples wider than
 * kSignedValueBits need a pass between StartMeasuring and EndMeasuring before the pass that writes
 * pixels.
 */
#include "ImageLoader/codecs/tiff/TiffSamples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace codecs {

namespace {

// Depths the unpacking below handles for each format: unsigned 1..32, signed 2..32, floating point
// 16, 32 or 64. Any other SampleFormat is refused.
bool BitsValid(uint16_t format, int bits) {
  switch (format) {
    case SAMPLEFORMAT_UINT: return bits >= 1 && bits <= 32;
    case SAMPLEFORMAT_INT: return bits >= 2 && bits <= 32;
    case SAMPLEFORMAT_IEEEFP: return bits == 16 || bits == 32 || bits == 64;
    default: return false;
  }
}

// One row of `count` pixels whose samples lie `stride` samples apart, of
// type T (uint8_t or uint16_t): grey or RGB, then alpha.
template <typename T>
void ConvertRunOf(const uint8_t* src, int stride, TColor32* out, int count, const TiffLayout& l) {
  // Full scale of T, used both as white and as opaque alpha.
  static constexpr uint64_t kMax = sizeof(T) == 1 ? 255 : 65535;
  // memcpy reads the value in host byte order without needing src to be aligned for T.
  const auto sample = [](const uint8_t* p, int i) {
    T v;
    std::memcpy(&v, p + size_t(i) * sizeof(T), sizeof(T));
    return uint64_t(v);
  };
  // Computes c*kMax/a rounded to nearest and capped at kMax when colour exceeds its alpha; zero
  // alpha gives 0. For example, with 8 bits, c=64 and a=128 give (16320+64)/128 = 128.
  const auto unpremultiply = [](uint64_t c, uint64_t a) { return a == 0 ? 0 : std::min(kMax, (c * kMax + a / 2) / a); };
  // 16-bit values are rounded to 8 bits, so 65535 becomes 255 and 32768 becomes
  // (32768*255+32767)/65535 = 128.
  const auto to8 = [](uint64_t v) { return uint8_t(kMax == 255 ? v : (v * 255 + kMax / 2) / kMax); };
  const bool grey = l.colour == TiffLayout::Colour::Grey;
  const size_t step = size_t(stride) * sizeof(T);
  for (int x = 0; x < count; ++x, src += step) {
    uint64_t r, g, b;
    if (grey) {
      // Min-is-white grey is flipped against full scale, so a stored 0 becomes white.
      r = g = b = l.invert ? kMax - sample(src, 0) : sample(src, 0);
    } else {
      r = sample(src, 0);
      g = sample(src, 1);
      b = sample(src, 2);
    }
    // Without an alpha sample the pixel is opaque.
    uint64_t a = kMax;
    if (l.alpha >= 0) {
      a = sample(src, l.alpha);
      // Straight alpha needs no change; associated colour is divided back by its alpha.
      if (l.premultiplied) {
        r = unpremultiply(r, a);
        g = unpremultiply(g, a);
        b = unpremultiply(b, a);
      }
    }
    out[x] = Color32(to8(r), to8(g), to8(b), to8(a));
  }
}

// An unsigned value of `bits` bits scaled to 16 bits.
inline uint16_t Scale(uint64_t v, int bits) {
  // 16 bits pass unchanged; other depths are stretched to 0..65535 with rounding. At 4 bits, 15
  // becomes 65535 and 8 becomes (8*65535+7)/15 = 34952.
  if (bits == 16) return uint16_t(v);
  const uint64_t max = (uint64_t(1) << bits) - 1;
  return uint16_t((v * 65535 + max / 2) / max);
}

// The `bits` bits at bit `offset` of `row`, first bit most significant.
inline uint32_t Bits(const uint8_t* row, uint64_t offset, int bits) {
  // Reads the whole bytes the field spans, most significant first, shifts off the bits after it
  // and masks. With offset 5 and 4 bits, skip is 5, two bytes are spanned, and the shift is 16-5-4
  // = 7.
  uint64_t byte = offset >> 3;
  const int skip = int(offset & 7);
  const int spanned = (skip + bits + 7) / 8;
  uint64_t v = 0;
  for (int i = 0; i < spanned; ++i) v = v << 8 | row[byte++];
  return uint32_t((v >> (spanned * 8 - skip - bits)) & ((uint64_t(1) << bits) - 1));
}

// L*a*b* samples as a TIFF stores them (L* unsigned, 0..100 over the
// whole range; a* and b* signed, in units of 1 at 8 bits and of 1/256 at
// 16) into the ICC encoding Little CMS reads (L* 0..100 and a*, b*
// -128..127 over 0..65535), the colour divided by `alpha` when it was
// scaled by it.
void ToIccLab(const uint16_t* s, int bits, double alpha, uint16_t* out) {
  double l, a, b;
  if (bits == 8) {
    l = s[0] / 255.0 * 100;
    // 8-bit a* and b* are two's-complement bytes in units of 1.
    a = int8_t(uint8_t(s[1]));
    b = int8_t(uint8_t(s[2]));
  } else {
    l = s[0] / 65535.0 * 100;
    a = int16_t(s[1]) / 256.0;
    b = int16_t(s[2]) / 256.0;
  }
  // An alpha of 0 leaves the colour undivided, so no division by zero happens; an alpha of 1 needs
  // no change.
  if (alpha > 0 && alpha < 1) {
    l /= alpha;
    a /= alpha;
    b /= alpha;
  }
  // Maps lo..hi linearly onto 0..65535, clamped. For example, a* = 0 becomes 128*257 = 32896.
  const auto encode = [](double v, double lo, double hi) {
    return uint16_t(std::lround(std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * 65535));
  };
  out[0] = encode(l, 0, 100);
  out[1] = encode(a, -128, 127);
  out[2] = encode(b, -128, 127);
}

// IEEE half precision has a 5-bit exponent biased by 15 and a 10-bit mantissa. Exponent 0 is
// subnormal (mantissa*2^-24) and 31 is infinity or NaN. Otherwise the value is
// (1024+mantissa)*2^(exponent-25); for example, 0x3C00 gives 1024*2^-10 = 1.
double HalfToDouble(uint16_t h) {
  const int exponent = (h >> 10) & 31, mantissa = h & 1023;
  const double sign = (h & 0x8000) ? -1 : 1;
  if (exponent == 0) return sign * std::ldexp(mantissa, -24);
  if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
  return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

}  // namespace

bool ReadTiffLayout(TIFF* tif, TiffLayout& l) {
  // TIFFGetFieldDefaulted fills in libtiff's defaults for tags the file leaves out.
  uint16_t bps = 0, spp = 0, photometric = 0, planar = 0, format = SAMPLEFORMAT_UINT, compression = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // Photometric is read without a default, so a directory that lacks it is refused.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if (!BitsValid(format, bps) || spp < 1 || spp > 8) return false;
  if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
  // Old-style JPEG stays with libtiff's RGBA reader.
  if (compression == COMPRESSION_OJPEG) return false;
  l = TiffLayout{};
  // Counts the colour samples before any alpha: 1 for grey and palette, 3 for RGB and L*a*b*, 4
  // for CMYK.
  int colour = 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      l.colour = TiffLayout::Colour::Grey;
      l.invert = photometric == PHOTOMETRIC_MINISWHITE;
      break;
    case PHOTOMETRIC_RGB:
      if (spp < 3) return false;
      l.colour = TiffLayout::Colour::Rgb;
      colour = 3;
      break;
    case PHOTOMETRIC_PALETTE: {
      // Up to 8 bits libtiff's reader takes as it always has.
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      // Only palettes of 9..16 unsigned bits that have a colour map are taken; 8 bits or fewer
      // stay with libtiff's reader.
      if (bps <= 8 || bps > 16 || format != SAMPLEFORMAT_UINT || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
        return false;
      l.colour = TiffLayout::Colour::Palette;
      break;
    }
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
      // Only the CMYK ink set with at least four samples is taken.
      if (inkSet != INKSET_CMYK || spp < 4) return false;
      l.colour = TiffLayout::Colour::Cmyk;
      colour = 4;
      break;
    }
    case PHOTOMETRIC_CIELAB:
      // L*a*b* is taken only with 8- or 16-bit integer samples.
      if (spp < 3 || (bps != 8 && bps != 16) || format == SAMPLEFORMAT_IEEEFP) return false;
      l.colour = TiffLayout::Colour::Lab;
      colour = 3;
      break;
    default:
      return false;
  }
  l.spp = spp;
  l.bits = bps;
  l.format = format;
  l.separate = planar == PLANARCONFIG_SEPARATE;
  uint16_t extras = 0;
  uint16_t* info = nullptr;
  // Only the first extra sample decides alpha, and it must lie after the colour samples.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &info) && extras > 0 && info && spp > colour) {
    if (info[0] == EXTRASAMPLE_ASSOCALPHA || info[0] == EXTRASAMPLE_UNASSALPHA) {
      l.alpha = colour;
      l.premultiplied = info[0] == EXTRASAMPLE_ASSOCALPHA;
    } else if (info[0] == EXTRASAMPLE_UNSPECIFIED && l.colour == TiffLayout::Colour::Rgb && spp > 3) {
      l.alpha = colour;  // as libtiff reads such files: premultiplied
      l.premultiplied = true;
    }
  } else if (l.colour == TiffLayout::Colour::Rgb && spp == 4) {
    l.alpha = 3;  // RGB plus one undeclared sample: libtiff's reading is premultiplied alpha
    l.premultiplied = true;
  }
  // Palette pictures never keep alpha on this path, whatever ExtraSamples says.
  if (l.colour == TiffLayout::Colour::Palette) l.alpha = -1;
  // Counts the samples up to and including alpha: RGBA gives 4, and grey with 3 samples and no
  // alpha gives 1.
  l.used = l.alpha >= 0 ? l.alpha + 1 : colour;
  if (format == SAMPLEFORMAT_IEEEFP) {
    double lo = 0, hi = 0;
    // Floating-point samples map floatMin..floatMax (0..1 by default) to black..white. The file's
    // SMin and SMax replace that range only when both are finite and increasing.
    if (TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &lo) && TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &hi) &&
        std::isfinite(lo) && std::isfinite(hi) && hi > lo) {
      l.floatMin = lo;
      l.floatMax = hi;
    }
  }
  return true;
}

TiffRowConverter::TiffRowConverter(TIFF* tif, const TiffLayout& layout) : l_(layout) {
  // The fast path converts straight from libtiff's row, skipping samples_.
  fast_ = l_.format == SAMPLEFORMAT_UINT && (l_.bits == 8 || l_.bits == 16) &&
          (l_.colour == TiffLayout::Colour::Grey || l_.colour == TiffLayout::Colour::Rgb);
  if (l_.colour == TiffLayout::Colour::Palette) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b);
    // The colour map holds 2^bits entries per channel, so 9..16 bits give 512..65536 entries.
    const size_t n = size_t(1) << l_.bits;
    // A map whose every entry is below 256 holds 8-bit values (as libtiff
    // takes such maps); otherwise 16-bit ones.
    bool eightBit = true;
    for (size_t i = 0; i < n && eightBit; ++i) eightBit = r[i] < 256 && g[i] < 256 && b[i] < 256;
    // 16-bit entries are rounded to 8 bits, so 65535 becomes 255 and 32768 becomes 128.
    const auto to8 = [eightBit](uint16_t v) { return uint8_t(eightBit ? v : (uint32_t(v) * 255 + 32767) / 65535); };
    palette_.resize(n);
    for (size_t i = 0; i < n; ++i) palette_[i] = Color32(to8(r[i]), to8(g[i]), to8(b[i]));
  }
  if (l_.colour == TiffLayout::Colour::Cmyk) {
    uint32_t size = 0;
    void* profile = nullptr;
    // Without an embedded profile, FromCmyk gets a null pointer and size 0.
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile)) size = 0;
    convert_ = std::make_unique<SrgbConversion>(SrgbConversion::FromCmyk(static_cast<const uint8_t*>(profile), size));
  }
  if (l_.colour == TiffLayout::Colour::Lab) convert_ = std::make_unique<SrgbConversion>(SrgbConversion::FromLab());
}

// Writes sample `first` of each of `count` pixels (the pixels lie `stride` samples apart in row)
// into slot `target` of that pixel in samples_, which holds `used` slots a pixel.
void TiffRowConverter::Unpack(const uint8_t* row, int stride, int first, int target, int count) {
  uint16_t* out = samples_.data() + target;
  const size_t step = size_t(l_.used);
  const int bits = l_.bits;
  // Palette indices and L*a*b* colour samples are stored unscaled for Finish; L*a*b* alpha is
  // scaled like any other sample.
  const bool raw = l_.colour == TiffLayout::Colour::Palette ||
                   (l_.colour == TiffLayout::Colour::Lab && target != l_.alpha);
  // Gives the sample's index within the row; for packed depths the bit offset is at(x)*bits.
  const auto at = [&](int x) { return uint64_t(x) * uint64_t(stride) + uint64_t(first); };
  if (l_.format == SAMPLEFORMAT_IEEEFP) {
    const double lo = l_.floatMin, span = l_.floatMax - l_.floatMin;
    for (int x = 0; x < count; ++x, out += step) {
      double v;
      if (bits == 16) {
        uint16_t h;
        std::memcpy(&h, row + at(x) * 2, 2);
        v = HalfToDouble(h);
      } else if (bits == 32) {
        float f;
        std::memcpy(&f, row + at(x) * 4, 4);
        v = f;
      } else {
        std::memcpy(&v, row + at(x) * 8, 8);
      }
      // Maps lo..lo+span onto 0..65535. Values below lo, and NaN (since NaN >= 0 is false), give
      // 0; values above the range clamp to 65535.
      const double unit = (v - lo) / span;
      *out = unit >= 0 ? uint16_t(std::min(unit, 1.0) * 65535 + 0.5) : 0;  // NaN too
    }
    return;
  }
  const bool isSigned = l_.format == SAMPLEFORMAT_INT;
  // The sign bit of a bits-wide sample, for example 0x80000000 at 32 bits.
  const uint32_t half = uint32_t(1) << (bits - 1);
  const bool wide = isSigned && bits > kSignedValueBits;
  // Ranged mapping applies only to colour samples once a non-empty range is known; alpha is always
  // offset by half instead.
  const bool ranged = wide && target != l_.alpha && rangeKnown_ && range_.hi > range_.lo;
  const bool measuring = wide && target != l_.alpha && measuring_;
  for (int x = 0; x < count; ++x, out += step) {
    uint32_t v;
    switch (bits) {
      case 8: v = row[at(x)]; break;
      case 16: {
        uint16_t s;
        std::memcpy(&s, row + at(x) * 2, 2);
        v = s;
        break;
      }
      case 24: {
        const uint8_t* p = row + at(x) * 3;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;  // libtiff hands them in host order
        break;
      }
      case 32: std::memcpy(&v, row + at(x) * 4, 4); break;
      // Depths other than 8, 16, 24 and 32 are packed bit fields, first bit most significant.
      default: v = Bits(row, at(x) * uint64_t(bits), bits); break;
    }
    if (raw) {
      *out = uint16_t(v);
      continue;
    }
    // Range mapping example: with lo -1000 and hi 1000, a value of 0 gives (1000*65535+1000)/2000
    // = 32768.
    if (measuring || ranged) {
      // Flipping the sign bit and subtracting half sign-extends the sample: at 32 bits, 0xFFFFFFFF
      // gives 0x7FFFFFFF - 0x80000000 = -1.
      const int64_t value = int64_t(v ^ half) - int64_t(half);  // two's complement, sign extended
      // The measuring pass only widens lo..hi and writes no sample.
      if (measuring) {
        range_.lo = std::min(range_.lo, value);
        range_.hi = std::max(range_.hi, value);
        continue;
      }
      *out = uint16_t(((value - range_.lo) * 65535 + (range_.hi - range_.lo) / 2) / (range_.hi - range_.lo));
      continue;
    }
    // Covers wide signed samples with no usable range, and their alpha. The most negative value
    // becomes 0, zero becomes half, and the largest becomes full scale.
    if (wide) {
      v = (v + half) & uint32_t((uint64_t(1) << bits) - 1);  // two's complement, offset by half
    } else if (isSigned && (v & half)) {
      v = 0;  // below zero: as dark as zero
    }
    *out = Scale(v, bits);
  }
}

void TiffRowConverter::StartMeasuring() {
  measuring_ = true;
  // lo starts above hi, so the first value sets both.
  range_ = {INT64_MAX, INT64_MIN};
}

void TiffRowConverter::EndMeasuring() {
  measuring_ = false;
  // If no colour sample was seen, lo is still above hi and no range is kept, which leaves the
  // offset-by-half mapping.
  rangeKnown_ = range_.lo <= range_.hi;
}

void TiffRowConverter::Finish(TColor32* out, int count) {
  switch (l_.colour) {
    case TiffLayout::Colour::Grey:
    case TiffLayout::Colour::Rgb:
      // Grey and RGB reach this point only off the fast path (signed, floating-point or odd
      // depths), with 16-bit samples `used` apart.
      ConvertRunOf<uint16_t>(reinterpret_cast<const uint8_t*>(samples_.data()), l_.used, out, count, l_);
      return;
    case TiffLayout::Colour::Palette:
      // An index past the map's end takes its last entry.
      for (int x = 0; x < count; ++x) out[x] = palette_[std::min<size_t>(samples_[size_t(x)], palette_.size() - 1)];
      return;
    case TiffLayout::Colour::Cmyk:
      // Alpha, when present, always follows the four inks, so used is 4 or 5.
      if (l_.used == 4) {
        convert_->Convert(samples_.data(), out, size_t(count));
        return;
      }
      // Alpha after the inks: the inks alone for the conversion.
      colours_.resize(size_t(count) * 4);
      // With alpha each pixel has five slots; the first four (8 bytes) are copied for the
      // conversion.
      for (int x = 0; x < count; ++x) std::memcpy(&colours_[size_t(x) * 4], &samples_[size_t(x) * 5], 8);
      convert_->Convert(colours_.data(), out, size_t(count));
      PutAlpha(out, count);
      return;
    case TiffLayout::Colour::Lab: {
      colours_.resize(size_t(count) * 3);
      const size_t step = size_t(l_.used);
      for (int x = 0; x < count; ++x) {
        const uint16_t* s = &samples_[size_t(x) * step];
        // Associated alpha: the colour was scaled by it (a* and b* about 0).
        const double a = l_.alpha >= 0 && l_.premultiplied ? s[l_.alpha] / 65535.0 : 1.0;
        ToIccLab(s, l_.bits, a, &colours_[size_t(x) * 3]);
      }
      convert_->Convert(colours_.data(), out, size_t(count));
      // The conversion's output gets its alpha from the samples afterwards.
      if (l_.alpha >= 0) PutAlpha(out, count);
      return;
    }
  }
}

// Keeps the low 24 bits of each converted pixel and puts the alpha sample, rounded from 16 to 8
// bits, in the top byte.
void TiffRowConverter::PutAlpha(TColor32* out, int count) const {
  const size_t step = size_t(l_.used);
  for (int x = 0; x < count; ++x)
    out[x] = (out[x] & 0x00FFFFFFu) |
             uint32_t((samples_[size_t(x) * step + size_t(l_.alpha)] * 255u + 32767u) / 65535u) << 24;
}

void TiffRowConverter::Interleaved(const uint8_t* row, TColor32* out, int count) {
  // The fast path needs no range, so a measuring pass always goes through Unpack.
  if (fast_ && !measuring_) {
    if (l_.bits == 16)
      ConvertRunOf<uint16_t>(row, l_.spp, out, count, l_);
    else
      ConvertRunOf<uint8_t>(row, l_.spp, out, count, l_);
    return;
  }
  samples_.resize(size_t(count) * size_t(l_.used));
  // Sample s of each interleaved pixel, spp samples apart, goes into slot s.
  for (int s = 0; s < l_.used; ++s) Unpack(row, l_.spp, s, s, count);
  if (!measuring_) Finish(out, count);
}

void TiffRowConverter::Planes(const std::vector<const uint8_t*>& rows, TColor32* out, int count) {
  samples_.resize(size_t(count) * size_t(l_.used));
  // rows[s] is the plane of sample s, whose samples are adjacent, hence stride 1 from index 0.
  for (int s = 0; s < l_.used; ++s) Unpack(rows[size_t(s)], 1, 0, s, count);
  if (!measuring_) Finish(out, count);
}

}  // namespace codecs
