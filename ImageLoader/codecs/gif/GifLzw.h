#pragma once
// The LZW coding of a GIF frame's pixels.
//
// Our own decoder rather than giflib's, which refuses a minimum code size
// above 8: encoders that start at 12-bit codes (minimum size 11) make files
// every common reader shows. Handled as those readers do: minimum code sizes
// 1 to 11, a table that stays full without a clear code ("deferred clear"),
// a missing first clear code or end code, and data after the last pixel.
#include <cstddef>
#include <cstdint>

namespace codecs {

// Receives the decoded colour indices in order, a run at a time.
class GifPixelSink {
 public:
  virtual ~GifPixelSink() = default;
  virtual void Put(const uint16_t* indices, size_t count) = 0;
};

enum class GifLzwEnd : uint8_t {
  Complete,   // all pixels wanted, or an end code after them
  EndCode,    // an end code before all pixels wanted
  DataEnded,  // the data ran out before all pixels wanted
  BadCode,    // a code the table does not hold yet; the rest is lost
};

struct GifLzwResult {
  GifLzwEnd end = GifLzwEnd::Complete;
  uint64_t pixels = 0;  // indices handed to the sink
};

// True for the minimum code sizes the coding allows (1 to 11).
bool GifLzwCodeSizeValid(int minCodeSize);

// Decodes `size` bytes of LZW data (the frame's data sub-blocks joined)
// into at most `pixelsWanted` indices.
GifLzwResult DecodeGifLzw(const uint8_t* data, size_t size, int minCodeSize, uint64_t pixelsWanted,
                          GifPixelSink& sink);

}  // namespace codecs
