#pragma once
// TBitmap32: the pixel container of the whole image path.
//
// Pixels are 32-bit values 0xAARRGGBB (alpha in the top byte, blue in the
// lowest), so in memory each pixel is the bytes B, G, R, A: the layout of
// QImage::Format_ARGB32 on a little-endian machine. Rows are top-down with no
// gaps: pixel (x, y) is Bits()[y * Width() + x].
#include <cstddef>
#include <cstdint>
#include <memory>

using TColor32 = uint32_t;

// Largest picture we agree to hold: 2^28 pixels (1 GiB of pixels). Decoders
// check a header's size against this before they allocate anything.
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;

// True when w x h is a size TBitmap32 can hold (both > 0, product within the cap).
bool BitmapSizeAllowed(int64_t width, int64_t height);

inline constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
inline constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
inline constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
inline constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
inline constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }

enum class TDrawMode { dmOpaque, dmBlend };
enum class TCombineMode { cmBlend, cmMerge };

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int width, int height) { SetSize(width, height); }
  ~TBitmap32() = default;

  // Copies are explicit (Assign); moves are cheap.
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;
  TBitmap32(TBitmap32&&) noexcept = default;
  TBitmap32& operator=(TBitmap32&&) noexcept = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  size_t PixelCount() const { return size_t(width_) * size_t(height_); }
  size_t ByteCount() const { return PixelCount() * 4; }

  // Negative sizes count as 0. The same size keeps the pixels; any other size
  // gives all pixels 0 (transparent black). Returns false, leaving an empty
  // bitmap, when the size is over the cap or memory runs out.
  bool SetSize(int width, int height);

  // As SetSize, but new pixels are left undefined: for decoders that write
  // every pixel anyway. The same size keeps the pixels.
  bool SetSizeUninitialized(int width, int height);

  void Delete() { SetSize(0, 0); }

  TColor32* Bits() { return bits_.get(); }
  const TColor32* Bits() const { return bits_.get(); }
  TColor32* ScanLine(int y) { return bits_.get() + size_t(y) * size_t(width_); }
  const TColor32* ScanLine(int y) const { return bits_.get() + size_t(y) * size_t(width_); }
  TColor32* PixelPtr(int x, int y) { return ScanLine(y) + x; }
  const TColor32* PixelPtr(int x, int y) const { return ScanLine(y) + x; }

  // Size, pixels, DrawMode and MasterAlpha of another bitmap.
  bool Assign(const TBitmap32& other);

  void Clear(TColor32 color = 0);

  TDrawMode DrawMode = TDrawMode::dmOpaque;
  uint8_t MasterAlpha = 255;
  TCombineMode CombineMode = TCombineMode::cmBlend;

 private:
  struct FreeDeleter {
    void operator()(TColor32* p) const noexcept;
  };
  bool Allocate(int width, int height, bool zero);

  std::unique_ptr<TColor32[], FreeDeleter> bits_;
  int width_ = 0;
  int height_ = 0;
};
