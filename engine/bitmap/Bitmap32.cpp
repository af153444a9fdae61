/*
 * TBitmap32 sizing and copying all go through Allocate. It frees the old pixels before it checks
 * the new size, so a refused size leaves the bitmap empty. The buffer comes from aligned_alloc and
 * is released with free by FreeDeleter.
 */
#include "engine/bitmap/Bitmap32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool BitmapSizeAllowed(int64_t width, int64_t height) {
  // Each side is checked before the product is taken, so the product is at most 2^56 and cannot
  // overflow.
  return width > 0 && height > 0 && width <= kMaxBitmapPixels && height <= kMaxBitmapPixels &&
         width * height <= kMaxBitmapPixels;
}

void TBitmap32::FreeDeleter::operator()(TColor32* p) const noexcept { std::free(p); }

bool TBitmap32::Allocate(int width, int height, bool zero) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // This returns early even when zeroing was asked for, so an unchanged size keeps its old pixels.
  if (width == width_ && height == height_) return true;
  bits_.reset();
  width_ = height_ = 0;
  if (width == 0 || height == 0) return true;
  if (!BitmapSizeAllowed(width, height)) return false;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  // 64-byte alignment lets the SIMD paths use aligned rows when widths allow.
  const size_t rounded = (bytes + 63) & ~size_t(63);
  void* p = std::aligned_alloc(64, rounded);
  if (!p) return false;
  // Only the pixel bytes are cleared; the rounding padding is left as it is.
  if (zero) std::memset(p, 0, bytes);
  bits_.reset(static_cast<TColor32*>(p));
  width_ = width;
  height_ = height;
  return true;
}

bool TBitmap32::SetSize(int width, int height) { return Allocate(width, height, true); }

bool TBitmap32::SetSizeUninitialized(int width, int height) { return Allocate(width, height, false); }

bool TBitmap32::Assign(const TBitmap32& other) {
  if (&other == this) return true;
  if (!SetSizeUninitialized(other.width_, other.height_)) return false;
  if (!Empty()) std::memcpy(bits_.get(), other.bits_.get(), ByteCount());
  DrawMode = other.DrawMode;
  MasterAlpha = other.MasterAlpha;
  return true;
}

void TBitmap32::Clear(TColor32 color) {
  // On an empty bitmap PixelCount() is 0, so nothing is written through the null pointer.
  std::fill_n(bits_.get(), PixelCount(), color);
}
