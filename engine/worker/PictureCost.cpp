#include "engine/worker/PictureCost.h"

#include "engine/sizing/OutputSize.h"
#include "engine/worker/PictureWork.h"

#include <algorithm>

namespace {

// A header may claim any size, and the settings any target: every count of
// bytes saturates here, far above any budget, and a sum of a few saturated
// counts still fits in 64 bits (the pool adds the estimates of the pictures
// in flight).
constexpr int64_t kMostBytes = kMostPictureCost;

int64_t Times(int64_t a, int64_t b) {
  int64_t product = 0;
  if (a <= 0 || b <= 0) return 0;
  if (__builtin_mul_overflow(a, b, &product) || product > kMostBytes) return kMostBytes;
  return product;
}

int64_t Plus(int64_t a, int64_t b) { return std::min(std::max<int64_t>(a, 0) + std::max<int64_t>(b, 0), kMostBytes); }

int64_t Pixels(TPixelSize s) { return Times(s.Width, s.Height); }

// What every decode and encode holds besides its pictures: the codecs' own
// tables and row buffers.
constexpr int64_t kDecoderTablesBytes = int64_t{8} << 20;

// What a format's decoder holds besides the bitmap and the file's bytes,
// in bytes a pixel of the whole picture. Measured with each format's
// pictures alone (batch_bench --estimates): PNG, GIF and BMP decode
// straight into the bitmap's rows; a TIFF may hold a strip or tile as large
// as the picture; a Photoshop document without its merged picture is
// composed from its layers (a layer's three colours, its transparency and
// its mask, a byte a pixel each, beside the bitmap); the others (Targa)
// hold the picture once more in their own form. JPEG 2000 is counted by
// its own rule.
int64_t DecoderBytesPerPixel(const TSourceInfo& p) {
  switch (p.Format) {
    case sfPng:
    case sfGif:
    case sfBmp: return 0;
    case sfTiff: return 4;
    default: return p.Photoshop ? 5 : 4;
  }
}

// A reduced side: JPEG rounds down, a half-size camera RAW up; up is the
// larger of the two.
int64_t Reduced(int side, int scale) { return (int64_t(side) + scale - 1) / scale; }

// What LibRaw holds besides the pictures while it develops one: curves and
// a histogram at half size, an interpolation's tile buffers (about 7 MB a
// thread) besides at full size.
constexpr int64_t kRawHalfWorkingBytes = int64_t{4} << 20;
constexpr int64_t kRawFullWorkingBytes = int64_t{64} << 20;

}  // namespace

TPictureCost EstimatePictureCost(const TBatchSettings& s, const TCostFacts& f) {
  const int W = f.Probe.Width;
  const int H = f.Probe.Height;
  const int64_t fileBytes = std::clamp<int64_t>(f.FileBytes, 0, kMostBytes);
  if (W <= 0 || H <= 0) return {std::max(kUnknownPictureCost, Times(fileBytes, 2))};
  const int64_t full = Times(W, H);
  const bool unchanged = IsUnchangedSize(s);
  const int scale = unchanged ? 1 : std::max(f.Plan.Scale, 1);
  int64_t decoded = Times(Reduced(W, scale), Reduced(H, scale));
  // LibRaw's half size is told by the file: a file without a colour filter
  // array (a lossy DNG, a Kodak RGB file) has none and decodes whole.
  if (f.Probe.CameraRaw && f.Probe.HalfWidth > 0 && f.Probe.HalfHeight > 0)
    decoded = scale > 1 ? Times(f.Probe.HalfWidth, f.Probe.HalfHeight) : full;

  const int64_t bitmap = Times(decoded, 4);  // the decoded bitmap
  // What the output side makes beside it, once the decoder let go of its
  // own buffers.
  int64_t output = 0;
  if (unchanged) {
    output = Times(decoded, 4);  // turned upright into a new bitmap
  } else {
    // Either way the picture may stand: the larger output of the two.
    const TPixelSize a = FinalOutputSize(s, W, H);
    const TPixelSize b = FinalOutputSize(s, H, W);
    const int64_t out = std::max(Pixels(a), Pixels(b));
    output = Times(out, 4);  // the output bitmap
    // A turn makes a new bitmap: of the output, or for a pad of the whole
    // picture.
    const bool pads = PadsCanvas(s.ResizeMode, a, W, H) || PadsCanvas(s.ResizeMode, b, H, W);
    output = Plus(output, Times(pads ? decoded : out, 4));
    // The encoded bytes: a JPEG's buffer grows by doubling, the other
    // writers' may hold the pixels uncompressed.
    const bool jpeg = OutputFormatFor(s, f.Probe.Format, !KeepsSourceFormat(f.Probe.Format)) == ofJpeg;
    output = Plus(output, Times(out, jpeg ? 2 : 4));
  }
  const int64_t bytes = Plus(bitmap, output);

  if (f.Probe.CameraRaw) {
    // The file is read where it lies, never whole. LibRaw reads the sensor
    // data with its reader's buffers; then, while it develops, holds the
    // developed picture (four 16-bit channels, twice for a sensor made
    // upright) beside it, then, the sensor data let go, the developed
    // picture with the bitmap (and a grey picture's 8-bit copy). All of it
    // is gone before the output buffers are made.
    const pack::TRawMemory& m = f.Probe.RawMemory;
    const int64_t sensor = m.SensorBytes > 0 ? std::min(m.SensorBytes, kMostBytes) : Times(full, 2);
    const int64_t developed = Times(Times(decoded, 8), std::max(m.DevelopedCopies, 1));
    const int64_t working = decoded < full ? kRawHalfWorkingBytes : kRawFullWorkingBytes;
    const int64_t reading = Plus(Plus(sensor, std::min(m.ReadingBytes, kMostBytes)), working);
    const int64_t developing = Plus(
        std::max(Plus(sensor, developed), Plus(Plus(developed, Times(decoded, 4)), decoded)), Plus(working, kDecoderTablesBytes));
    const int64_t base = std::max(reading, bytes);
    return {base, std::max<int64_t>(developing - base, 0)};
  }
  // The file is read into memory for the decode. The decoder writes
  // straight into the bitmap's rows, or holds besides a progressive JPEG
  // frame's coefficients, or what the format's decoder holds of the whole
  // picture: gone before the output side is made.
  // The other formats' loaders reduce a whole decode by halving it: the
  // whole picture is held beside the reduced one.
  const int64_t base = Plus(bitmap, Plus(fileBytes, kDecoderTablesBytes));
  if (f.Probe.Jpeg2000.Samples > 0) {
    // JPEG 2000 drops resolution levels inside OpenJPEG instead: its
    // planes at the decoded level, its code-block records and its copy of
    // the codestream. Measured, the heap still holds their pages while the
    // output side is made, so both count.
    const int64_t planes = pack::Jpeg2000DecodeBytes(f.Probe.Jpeg2000, scale, fileBytes);
    return {Plus(base, Plus(std::clamp<int64_t>(planes, 0, kMostBytes), output))};
  }
  const int64_t halving = decoded < full ? 4 : 0;
  const int64_t decoder = f.Probe.Format == sfJpeg ? std::min(f.CoefficientBytes, kMostBytes)
                                                   : Times(full, DecoderBytesPerPixel(f.Probe) + halving);
  return {Plus(base, std::max(decoder, output))};
}

TPictureCost EstimateSourceCost(const TBatchSettings& s, const TSourceInfo& probe, const TDecodePlan& plan,
                                int64_t fileBytes, const TPictureSource& source) {
  TCostFacts facts;
  facts.Probe = probe;
  facts.Plan = plan;
  facts.FileBytes = fileBytes;
  if (probe.Format == sfJpeg) facts.CoefficientBytes = JpegCoefficientBytes(source);
  return EstimatePictureCost(s, facts);
}
