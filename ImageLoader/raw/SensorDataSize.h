#pragma once
// How much sensor data a camera RAW file must hold before LibRaw is let
// decode it.
//
// Several of LibRaw's decoders never notice that the data runs out: they go
// on reading past the end of the file and hand back a picture made of
// whatever their buffers held. A file that is only a header (a copy cut
// short, a card that failed) then becomes a full-size picture of garbage.
// So the sensor data is measured first: it must start inside the file, and
// for the decoders whose coding gives a lower bound (uncompressed and packed
// data, Panasonic's and Sony's fixed-size blocks, Huffman coding with at
// least one bit a sample) the file must hold at least that many bytes after
// the data's start. Decoders without such a bound (lossy or block coding
// that may describe many pixels in a few bits) get the first test only.
#include "ImageLoader/codecs/CodecResult.h"

#include <cstdint>
#include <string>

namespace pack {

// What LibRaw says about the sensor data once it has read the headers.
struct TSensorData {
  std::string Decoder;       // LibRaw's unpack function name, e.g. "packed_load_raw()"
  std::int64_t RawWidth = 0;  // sensor pixels a row, as stored
  std::int64_t RawHeight = 0;
  std::int64_t Height = 0;    // visible rows (some decoders read only these)
  unsigned BitsPerSample = 0;  // of the stored data (packed decoders)
  int PanasonicEncoding = 0;
  int PanasonicBits = 0;       // 12 or 14
  std::uint64_t FileBytes = 0;
  std::uint64_t DataOffset = 0;  // where the sensor data starts in the file
};

// The fewest bytes the decoder can consume for the whole sensor; 0 when its
// coding gives no lower bound.
std::uint64_t LeastSensorBytes(const TSensorData& data);

// Ok, or Corrupt with a reason ("holds no sensor data", "the sensor data
// ends early ...") when the file cannot hold the sensor data its headers
// describe.
codecs::CodecResult CheckSensorData(const TSensorData& data);

}  // namespace pack
