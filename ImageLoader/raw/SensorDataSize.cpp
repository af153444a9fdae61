#include "ImageLoader/raw/SensorDataSize.h"

#include <algorithm>
#include <string>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

// Bits a pixel the decoder reads at the least, over `rows` rows of RawWidth.
struct TBound {
  std::uint64_t bitsPerPixel;
  std::int64_t rows;
};

bool Is(const std::string& decoder, const char* name) { return decoder == name; }

// Some decoders read the visible rows only.
std::int64_t VisibleRows(const TSensorData& d) { return std::clamp<std::int64_t>(d.Height, 0, d.RawHeight); }

TBound BoundOf(const TSensorData& d) {
  const std::string& f = d.Decoder;
  // One 16-bit word a sample.
  if (Is(f, "unpacked_load_raw()") || Is(f, "unpacked_load_raw_reversed()")) return {16, d.RawHeight};
  if (Is(f, "eight_bit_load_raw()")) return {8, d.RawHeight};
  // Rows of packed samples, padded at most.
  if (Is(f, "packed_load_raw()") && d.BitsPerSample >= 1 && d.BitsPerSample <= 16)
    return {d.BitsPerSample, d.RawHeight};
  // Sony's blocks: 16 pixels in 16 bytes, over the visible rows.
  if (Is(f, "sony_arw2_load_raw()")) return {8, VisibleRows(d)};
  // Huffman coding with a code of at least one bit for every sample (Nikon's
  // decoder reads the visible rows only).
  if (Is(f, "nikon_load_raw()")) return {1, VisibleRows(d)};
  if (Is(f, "lossless_jpeg_load_raw()") || Is(f, "pentax_load_raw()")) return {1, d.RawHeight};
  return {0, 0};
}

std::string Size(std::uint64_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

}  // namespace

std::uint64_t LeastSensorBytes(const TSensorData& d) {
  if (d.RawWidth <= 0 || d.RawHeight <= 0) return 0;
  const std::uint64_t width = std::uint64_t(d.RawWidth);
  if (d.Decoder == "panasonic_load_raw()") {
    // Some versions read only the visible rows.
    const std::uint64_t rows = std::uint64_t(VisibleRows(d));
    if (d.PanasonicEncoding == 5) {
      // Blocks of 16 bytes holding 10 (12-bit) or 9 (14-bit) pixels.
      if (d.PanasonicBits != 12 && d.PanasonicBits != 14) return 0;
      const std::uint64_t perBlock = d.PanasonicBits == 12 ? 10 : 9;
      return rows * (width / perBlock) * 16;
    }
    // The older encodings spend at least 8 bits on every pixel and 8 more
    // on every run of 14 (their blocks are 16 bytes; 15 is the least the
    // decoder can take from one).
    if (d.PanasonicEncoding >= 0 && d.PanasonicEncoding < 5) return rows * (width / 14 * 15 + width % 14);
    return 0;
  }
  const TBound b = BoundOf(d);
  // Sides are at most 2^16 or so in any camera, and checked against the
  // pixel cap before this is asked: the product cannot overflow.
  return (std::uint64_t(b.rows) * width * b.bitsPerPixel) / 8;
}

codecs::CodecResult CheckSensorData(const TSensorData& d) {
  if (d.DataOffset >= d.FileBytes)
    return CodecResult::Failure(CodecStatus::Corrupt,
                                "camera RAW file: holds no sensor data (the file ends at " + Size(d.FileBytes) +
                                    ", where its sensor data should start)");
  const std::uint64_t held = d.FileBytes - d.DataOffset;
  const std::uint64_t least = LeastSensorBytes(d);
  if (held < least)
    return CodecResult::Failure(CodecStatus::Corrupt,
                                "camera RAW file: the sensor data ends early (the file holds " + Size(held) +
                                    " of it, a sensor of " + std::to_string(d.RawWidth) + " x " +
                                    std::to_string(d.RawHeight) + " pixels needs at least " + Size(least) + ")");
  return {};
}

}  // namespace pack
