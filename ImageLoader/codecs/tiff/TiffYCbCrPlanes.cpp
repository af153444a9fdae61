/*
 * Reads 8-bit YCbCr pictures stored in strips with separate, subsampled Cb and Cr planes.
 * IsSubsampledYCbCrInPlanes checks the directory's tags. ReadSubsampledYCbCrPlanes then reads each
 * strip's three planes with TIFFReadEncodedStrip into buffers sized for one strip and undoes
 * horizontal differencing on each plane itself, after setting libtiff's predictor to none. It
 * converts each luma sample, with the chroma of its block, through a YCbCrToRgb built once from
 * the file's coefficients and reference values.
 */
#include "ImageLoader/codecs/tiff/TiffYCbCrPlanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

// Horizontal and vertical chroma factors, read through TIFFGetFieldDefaulted.
struct Subsampling {
  uint16_t across = 2, down = 2;
};

Subsampling ChromaSubsampling(TIFF* tif) {
  Subsampling s;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &s.across, &s.down);
  return s;
}

// The TIFF subsampling factors accepted here are 1, 2 and 4.
bool FactorValid(uint16_t f) { return f == 1 || f == 2 || f == 4; }

// YCbCr to RGB as libtiff's RGBA reader computes it for interleaved
// samples (TIFF 6.0, section 21), in floating point: each sample scaled by
// its ReferenceBlackWhite pair, then the YCbCrCoefficients' equations.
class YCbCrToRgb {
 public:
  explicit YCbCrToRgb(TIFF* tif) {
    static constexpr float kLuma[3] = {0.299f, 0.587f, 0.114f};
    static constexpr float kReference[6] = {0, 255, 128, 255, 128, 255};
    float* lumaGot = nullptr;
    float* referenceGot = nullptr;
    // Files lacking coefficients or reference values use kLuma and kReference.
    const float* luma = TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &lumaGot) && lumaGot ? lumaGot : kLuma;
    const float* reference =
        TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &referenceGot) && referenceGot ? referenceGot : kReference;
    // A green coefficient of 0 or less falls back to 0.587, so the divisions below never divide by
    // zero or flip sign.
    const double red = luma[0], green = luma[1] > 0 ? luma[1] : 0.587, blue = luma[2];
    // With the default coefficients these come to 1.402, 1.772, 0.299*1.402/0.587 ≈ 0.714 and
    // 0.114*1.772/0.587 ≈ 0.344.
    crToRed_ = std::clamp(2 - 2 * red, 0.0, 2.0);
    cbToBlue_ = std::clamp(2 - 2 * blue, 0.0, 2.0);
    crToGreen_ = std::clamp(red * crToRed_ / green, 0.0, 2.0);
    cbToGreen_ = std::clamp(blue * cbToBlue_ / green, 0.0, 2.0);
    const auto scale = [](double code, double black, double white, double range) {
      // A zero span counts as 1, to avoid dividing by zero.
      const double span = white - black != 0 ? white - black : 1;
      return (code - black) * range / span;
    };
    // Tables for each 8-bit code: with the default reference, Y stays 0..255, while Cb and Cr of
    // 128 map to 0 and 255 maps to 127.
    for (int i = 0; i < 256; ++i) {
      y_[i] = scale(i, reference[0], reference[1], 255);
      cb_[i] = scale(i, reference[2], reference[3], 127);
      cr_[i] = scale(i, reference[4], reference[5], 127);
    }
  }

  TColor32 operator()(uint8_t y, uint8_t cb, uint8_t cr) const {
    // Each channel is rounded and clamped into 0..255.
    const auto to8 = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
    const double luma = y_[y];
    return Color32(to8(luma + crToRed_ * cr_[cr]), to8(luma - crToGreen_ * cr_[cr] - cbToGreen_ * cb_[cb]),
                   to8(luma + cbToBlue_ * cb_[cb]));
  }

 private:
  double y_[256], cb_[256], cr_[256];
  double crToRed_, cbToBlue_, crToGreen_, cbToGreen_;
};

// The compressions whose data may be differenced first (libtiff's
// predictor tag is theirs alone).
bool HasPredictor(uint16_t compression) {
  return compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
         compression == COMPRESSION_DEFLATE || compression == COMPRESSION_LZMA || compression == COMPRESSION_ZSTD;
}

// Undoes horizontal differencing (predictor 2) over rows of `width` samples.
void Undifference(uint8_t* samples, uint64_t width, uint64_t rows) {
  // Each sample adds its left neighbour's restored value, so differences 10, 5, -3 become 10, 15,
  // 12.
  for (uint64_t r = 0; r < rows; ++r, samples += width)
    for (uint64_t x = 1; x < width; ++x) samples[x] = uint8_t(samples[x] + samples[x - 1]);
}

}  // namespace

bool IsSubsampledYCbCrInPlanes(TIFF* tif) {
  uint16_t photometric = 0, planar = 0, spp = 0, bps = 0, format = SAMPLEFORMAT_UINT, compression = 0;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_YCBCR) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // Only three 8-bit unsigned samples in separate planes, in strips and not JPEG-compressed, are
  // taken.
  if (planar != PLANARCONFIG_SEPARATE || spp != 3 || bps != 8 || format != SAMPLEFORMAT_UINT || TIFFIsTiled(tif) ||
      compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
    return false;
  const Subsampling s = ChromaSubsampling(tif);
  // At least one factor must exceed 1; 1 by 1 is not subsampled and stays with libtiff's reader.
  return FactorValid(s.across) && FactorValid(s.down) && (s.across > 1 || s.down > 1);
}

int64_t ReadSubsampledYCbCrPlanes(TIFF* tif, TBitmap32& bmp, uint64_t maxBlockBytes) {
  const Subsampling s = ChromaSubsampling(tif);
  const uint64_t w = uint64_t(bmp.Width());
  const uint32_t h = uint32_t(bmp.Height());
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // RowsPerStrip is limited to 1..height, so a missing or oversized value reads the picture as one
  // strip, and the last strip may be shorter.
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, h);
  // Example: width 101 with factor 2 gives chroma planes 51 wide; 16 rows a strip with vertical
  // factor 2 give 8 chroma rows.
  const uint64_t chromaWidth = (w + s.across - 1) / s.across;
  const uint64_t chromaRows = (uint64_t(rowsPerStrip) + s.down - 1) / s.down;
  // Counts one strip's luma plane plus its two chroma planes, one byte a sample.
  if (w * rowsPerStrip + 2 * chromaWidth * chromaRows > maxBlockBytes) return kTiffBlockTooLarge;
  // libtiff would undo the differencing over rows of the luma plane's
  // width: it is undone here, over each plane's own rows.
  uint16_t predictor = PREDICTOR_NONE, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (HasPredictor(compression)) TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
  // Any predictor other than none or horizontal gives up before reading.
  if (predictor == PREDICTOR_HORIZONTAL) {
    if (TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE) != 1) return kTiffNothingRead;
  } else if (predictor != PREDICTOR_NONE) {
    return kTiffNothingRead;
  }
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(static_cast<size_t>(w * rowsPerStrip)),
                                    std::vector<uint8_t>(static_cast<size_t>(chromaWidth * chromaRows)),
                                    std::vector<uint8_t>(static_cast<size_t>(chromaWidth * chromaRows))};
  const YCbCrToRgb convert(tif);
  int64_t failed = 0, read = 0;
  for (uint32_t y0 = 0; y0 < h; y0 += rowsPerStrip) {
    const uint32_t n = std::min(rowsPerStrip, h - y0);
    const uint64_t widths[3] = {w, chromaWidth, chromaWidth};
    // A short last strip still holds ceil(n/down) chroma rows.
    const uint64_t rows[3] = {n, (uint64_t(n) + s.down - 1) / s.down, (uint64_t(n) + s.down - 1) / s.down};
    bool ok = true;
    for (uint16_t p = 0; p < 3 && ok; ++p) {
      const tmsize_t want = tmsize_t(widths[p] * rows[p]);
      // TIFFComputeStrip with plane p picks that plane's strip for these rows; fewer bytes than
      // wanted fails the strip.
      ok = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, p), planes[p].data(), want) >= want;
      if (ok && predictor == PREDICTOR_HORIZONTAL) Undifference(planes[p].data(), widths[p], rows[p]);
    }
    for (uint32_t r = 0; r < n; ++r) {
      TColor32* out = bmp.ScanLine(int(y0 + r));
      if (!ok) {
        // Rows of a failed strip are zeroed, leaving them transparent black.
        std::memset(out, 0, size_t(w) * 4);
        continue;
      }
      const uint8_t* luma = planes[0].data() + size_t(r) * w;
      const uint8_t* cb = planes[1].data() + size_t(r / s.down) * chromaWidth;
      const uint8_t* cr = planes[2].data() + size_t(r / s.down) * chromaWidth;
      // Each luma sample takes the chroma of its block, at column x/across of chroma row r/down.
      for (uint64_t x = 0; x < w; ++x) out[x] = convert(luma[x], cb[x / s.across], cr[x / s.across]);
    }
    ok ? ++read : ++failed;
  }
  // If no strip could be read the answer is kTiffNothingRead; otherwise it is the number of failed
  // strips, 0 when all were read.
  return read ? failed : kTiffNothingRead;
}

}  // namespace codecs
