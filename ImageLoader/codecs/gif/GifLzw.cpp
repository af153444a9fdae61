#include "ImageLoader/codecs/gif/GifLzw.h"

#include <algorithm>
#include <memory>

namespace codecs {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr unsigned kTableSize = 1u << kMaxCodeBits;

// Codes of `bits` bits, least significant bit first.
class CodeReader {
 public:
  CodeReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // False when the data ends before the code does.
  bool Next(int bits, unsigned& code) {
    while (count_ < bits) {
      if (pos_ >= size_) return false;
      acc_ |= uint32_t(data_[pos_++]) << count_;
      count_ += 8;
    }
    code = acc_ & ((1u << bits) - 1);
    acc_ >>= bits;
    count_ -= bits;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t acc_ = 0;
  int count_ = 0;
};

// The string table: every code's last index, its prefix code, its first
// index and its length.
struct Table {
  uint16_t prefix[kTableSize];
  uint16_t suffix[kTableSize];
  uint16_t first[kTableSize];
  uint16_t length[kTableSize];
};

}  // namespace

bool GifLzwCodeSizeValid(int minCodeSize) { return minCodeSize >= 1 && minCodeSize < kMaxCodeBits; }

GifLzwResult DecodeGifLzw(const uint8_t* data, size_t size, int minCodeSize, uint64_t pixelsWanted,
                          GifPixelSink& sink) {
  GifLzwResult result;
  if (!GifLzwCodeSizeValid(minCodeSize)) {
    result.end = GifLzwEnd::BadCode;
    return result;
  }
  auto table = std::make_unique<Table>();
  const unsigned clear = 1u << minCodeSize, endCode = clear + 1;
  for (unsigned c = 0; c < clear; ++c) {
    table->suffix[c] = table->first[c] = uint16_t(c);
    table->length[c] = 1;
  }
  uint16_t out[kTableSize];
  int bits = minCodeSize + 1;
  unsigned next = clear + 2;
  int previous = -1;  // no code since the last clear
  CodeReader reader(data, size);

  // Hands the string of `code` to the sink; false once all pixels are out.
  const auto emit = [&](unsigned code) {
    const unsigned n = table->length[code];
    for (unsigned i = n, c = code; i-- > 0; c = table->prefix[c]) out[i] = table->suffix[c];
    const uint64_t take = std::min<uint64_t>(n, pixelsWanted - result.pixels);
    sink.Put(out, size_t(take));
    result.pixels += take;
    return result.pixels < pixelsWanted;
  };

  while (result.pixels < pixelsWanted) {
    unsigned code;
    if (!reader.Next(bits, code)) {
      result.end = GifLzwEnd::DataEnded;
      return result;
    }
    if (code == clear) {
      bits = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == endCode) {
      result.end = GifLzwEnd::EndCode;
      return result;
    }
    if (previous < 0) {
      if (code >= clear) {
        result.end = GifLzwEnd::BadCode;
        return result;
      }
    } else if (code < next) {
      if (next < kTableSize) {  // a full table stays as it is until a clear code
        table->prefix[next] = uint16_t(previous);
        table->suffix[next] = table->first[code];
        table->first[next] = table->first[previous];
        table->length[next] = uint16_t(table->length[previous] + 1);
        ++next;
      }
    } else if (code == next && next < kTableSize) {
      // The string the encoder has just made: the previous one and its first index.
      table->prefix[next] = uint16_t(previous);
      table->suffix[next] = table->first[previous];
      table->first[next] = table->first[previous];
      table->length[next] = uint16_t(table->length[previous] + 1);
      ++next;
    } else {
      result.end = GifLzwEnd::BadCode;
      return result;
    }
    previous = int(code);
    if (!emit(code)) break;
    if (next == (1u << bits) && bits < kMaxCodeBits) ++bits;
  }
  result.end = GifLzwEnd::Complete;
  return result;
}

}  // namespace codecs
