/*
 * Sizing and memory handling of TBitmap32. SetSize and SetSizeUninitialized both go through
 * Allocate, which keeps the 64-byte aligned buffer from NewBuffer whenever the new pixel count
 * fits the capacity already held, and allocates afresh only when the bitmap grows. Adopt installs
 * a buffer made elsewhere, with capacity exactly its pixel count. Moves hand over buffer, size,
 * capacity and font and leave the source an empty 0 x 0 bitmap.
 */
#include "core/bitmap/Bitmap32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

bool BitmapSizeAllowed(int64_t width, int64_t height) {
  // The per-side checks come first and && stops early, so the product is only formed from two
  // values of at most 2^28 each; it reaches at most 2^56 and cannot overflow int64.
  return width > 0 && height > 0 && width <= kMaxBitmapPixels && height <= kMaxBitmapPixels &&
         width * height <= kMaxBitmapPixels;
}

void TBitmap32::FreeDeleter::operator()(TColor32* p) const noexcept { std::free(p); }

TBitmap32::TBitmap32() = default;

TBitmap32::TBitmap32(int width, int height) { SetSize(width, height); }

TBitmap32::~TBitmap32() = default;

TBitmap32::TBitmap32(TBitmap32&& other) noexcept
    : DrawMode(other.DrawMode),
      MasterAlpha(other.MasterAlpha),
      CombineMode(other.CombineMode),
      Resampler(other.Resampler),
      bits_(std::move(other.bits_)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      font_(std::move(other.font_)) {}

TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept {
  if (this != &other) {
    DrawMode = other.DrawMode;
    MasterAlpha = other.MasterAlpha;
    CombineMode = other.CombineMode;
    Resampler = other.Resampler;
    bits_ = std::move(other.bits_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    font_ = std::move(other.font_);
  }
  return *this;
}

std::unique_ptr<TColor32[], TBitmap32::FreeDeleter> TBitmap32::NewBuffer(size_t pixels) {
  // 64-byte alignment lets the SIMD paths use aligned rows when widths allow.
  const size_t bytes = pixels * 4;
  // aligned_alloc wants a size that is a multiple of the alignment: 10 pixels are 40 bytes,
  // rounded up to 64.
  const size_t rounded = (bytes + 63) & ~size_t(63);
  return std::unique_ptr<TColor32[], FreeDeleter>(
      static_cast<TColor32*>(std::aligned_alloc(64, rounded)));
}

bool TBitmap32::Allocate(int width, int height, bool zero) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Either side 0 makes the size 0 x 0, so a 5 x 0 request on an empty bitmap takes the early
  // return below.
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) return true;
  if (width == 0 || !BitmapSizeAllowed(width, height)) {
    bits_.reset();
    width_ = height_ = 0;
    capacity_ = 0;
    return width == 0;
  }
  const size_t pixels = size_t(width) * size_t(height);
  // A batch reuses its bitmaps for pictures of many sizes: keeping the larger
  // buffer spares a fresh allocation and its page faults for every file.
  if (!bits_ || pixels > capacity_) {
    // The old buffer is freed and the size cleared before allocating, so old and new buffers never
    // coexist and a failed allocation leaves a consistent empty bitmap.
    bits_.reset();
    width_ = height_ = 0;
    capacity_ = 0;
    bits_ = NewBuffer(pixels);
    if (!bits_) return false;
    capacity_ = pixels;
  }
  // Only the pixels in use are zeroed, not the spare capacity of a reused buffer.
  if (zero) std::memset(bits_.get(), 0, pixels * 4);
  width_ = width;
  height_ = height;
  return true;
}

void TBitmap32::Adopt(std::unique_ptr<TColor32[], FreeDeleter> bits, int width, int height) {
  bits_ = std::move(bits);
  width_ = width;
  height_ = height;
  capacity_ = bits_ ? size_t(width) * size_t(height) : 0;
}

bool TBitmap32::SetSize(int width, int height) { return Allocate(width, height, true); }

bool TBitmap32::SetSizeUninitialized(int width, int height) { return Allocate(width, height, false); }

bool TBitmap32::Assign(const TBitmap32& other) {
  if (&other == this) return true;
  // An empty other empties this bitmap and succeeds, and the copy is then skipped.
  if (!SetSizeUninitialized(other.width_, other.height_)) return false;
  if (!Empty()) std::memcpy(bits_.get(), other.bits_.get(), ByteCount());
  DrawMode = other.DrawMode;
  MasterAlpha = other.MasterAlpha;
  return true;
}

void TBitmap32::Clear(TColor32 color) { std::fill_n(bits_.get(), PixelCount(), color); }

void TBitmap32::FillRect(const TRect& rect, TColor32 color) {
  const TRect r = IntersectRect(rect, BoundsRect());
  for (int y = r.Top; y < r.Bottom; ++y) std::fill_n(PixelPtr(r.Left, y), r.Width(), color);
}

