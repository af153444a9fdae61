/*
 * Writes a BMP into memory: the file header, then a 40-byte info header with padded 24-bit rows
 * when the picture is opaque. Otherwise it writes a 124-byte version 5 header with bit-field masks
 * and 32-bit rows. Rows go bottom-up, so the last scan line is stored first.
 */
#include "ImageLoader/codecs/bmp/BmpOutput.h"

#include <cstring>
#include <new>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/Opacity.h"

namespace codecs {

namespace {
constexpr uint32_t kPixelsPerMetre = 3780;  // 96 dpi
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kInfoHeaderSize = 40;
}  // namespace

CodecResult EncodeBmp(const TBitmap32& bitmap, std::vector<uint8_t>& out) {
  out.clear();
  if (bitmap.Empty()) return CodecResult::Failure(CodecStatus::InvalidArgument, "no picture to save as BMP");
  const bool alpha = !IsOpaque(bitmap);
  const uint32_t w = uint32_t(bitmap.Width()), h = uint32_t(bitmap.Height());
  const uint32_t headerSize = alpha ? kV5HeaderSize : kInfoHeaderSize;
  // Example: width 5 at 24 bits takes 15 bytes, padded to 16; 32-bit rows are always a multiple of
  // four.
  const uint64_t stride = alpha ? uint64_t(w) * 4 : (uint64_t(w) * 3 + 3) & ~uint64_t(3);
  const uint64_t offset = 14 + headerSize;
  const uint64_t total = offset + stride * h;
  // The size and offset fields are 32-bit, so a larger file cannot be described.
  if (total > 0xFFFFFFFFull) return CodecResult::Failure(CodecStatus::TooLarge, "picture too large for BMP");
  try {
    out.assign(size_t(total), 0);
  } catch (const std::bad_alloc&) {
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a BMP picture");
  }
  uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  PutLE32(p + 2, uint32_t(total));
  PutLE32(p + 10, uint32_t(offset));
  uint8_t* ih = p + 14;
  PutLE32(ih, headerSize);
  PutLE32(ih + 4, w);
  PutLE32(ih + 8, h);  // positive: bottom-up
  PutLE16(ih + 12, 1);
  PutLE16(ih + 14, alpha ? 32 : 24);
  PutLE32(ih + 16, alpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
  PutLE32(ih + 20, uint32_t(stride * h));
  PutLE32(ih + 24, kPixelsPerMetre);
  PutLE32(ih + 28, kPixelsPerMetre);
  if (alpha) {
    PutLE32(ih + 40, 0x00FF0000);
    PutLE32(ih + 44, 0x0000FF00);
    PutLE32(ih + 48, 0x000000FF);
    PutLE32(ih + 52, 0xFF000000);
    PutLE32(ih + 56, 0x73524742);  // LCS_sRGB
    PutLE32(ih + 108, 4);          // LCS_GM_IMAGES
  }
  for (uint32_t y = 0; y < h; ++y) {
    // Stored row y is picture row h-1-y, because the positive height means bottom-up.
    const TColor32* src = bitmap.ScanLine(int(h - 1 - y));
    uint8_t* dst = p + offset + stride * y;
    if (alpha) {
      // TColor32 already lies as B, G, R, alpha, the order the masks describe, so rows copy
      // unchanged.
      std::memcpy(dst, src, size_t(w) * 4);
    } else {
      for (uint32_t x = 0; x < w; ++x, dst += 3) {
        dst[0] = BlueComponent(src[x]);
        dst[1] = GreenComponent(src[x]);
        dst[2] = RedComponent(src[x]);
      }
    }
  }
  return {};
}

}  // namespace codecs
