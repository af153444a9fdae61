#pragma once
// TBitmap32: the pixel container of the whole image path.
//
// Pixels are 32-bit values 0xAARRGGBB (alpha in the top byte, blue in the
// lowest), so in memory each pixel is the bytes B, G, R, A: the layout of
// QImage::Format_ARGB32 on a little-endian machine. Alpha is straight (not
// premultiplied). Rows are top-down with no gaps: pixel (x, y) is
// Bits()[y * Width() + x].
//
// The services are spread over small files, each declaring its part here:
//   Bitmap32.cpp   size, assign, clear, fill, lock
//   Blend.h/.cpp   pixel blending and drawing onto another bitmap
//   Resamplers.h   stretched drawing (nearest neighbour, kernel resampler)
//   Turn.cpp       quarter and half turns, flips, diagonal mirrors
//   core/gui/Font.h, Text.cpp     the bitmap's font and    } library
//                                 one-line text            } ptv_bitmap_qt
//   core/gui/QtImage.h/.cpp       assigning from a QImage, } (QtGui)
//                                 wrapping the pixels      }
//   Filters.h      whole-bitmap colour filters
//   Color32.h      class-library colours to pixel values
//   Layers.h       the off-screen layer container
//
// Thread rules: a bitmap is not shared between threads without Lock/Unlock;
// none of the operations locks by itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/bitmap/Rect.h"
#include "core/bitmap/Resamplers.h"

class QImage;
class QString;
struct TFont32;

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
// The same colour with another alpha.
inline constexpr TColor32 SetAlpha(TColor32 c, uint8_t a) {
  return (c & 0x00FFFFFFu) | (TColor32(a) << 24);
}

// How a bitmap is drawn onto another: dmOpaque copies its pixels as they are
// (alpha included, MasterAlpha ignored); dmBlend blends them by their alpha
// times MasterAlpha, as the CombineMode says (see Blend.h for the arithmetic).
enum class TDrawMode { dmOpaque, dmBlend };
// cmBlend treats the destination as opaque for colour (fast; right for
// photos); cmMerge is the full straight-alpha "source over", also right on a
// destination that is itself partly transparent.
enum class TCombineMode { cmBlend, cmMerge };

class TBitmap32 {
 public:
  TBitmap32();
  TBitmap32(int width, int height);
  ~TBitmap32();

  // Copies are explicit (Assign). A move takes the pixels, properties and
  // font; each bitmap keeps its own lock.
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;
  TBitmap32(TBitmap32&& other) noexcept;
  TBitmap32& operator=(TBitmap32&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  size_t PixelCount() const { return size_t(width_) * size_t(height_); }
  size_t ByteCount() const { return PixelCount() * 4; }
  // The memory the bitmap holds: its buffer is kept when it shrinks.
  size_t CapacityBytes() const { return capacity_ * 4; }
  // (0, 0, Width, Height).
  TRect BoundsRect() const { return TRect{0, 0, width_, height_}; }

  // Negative sizes count as 0. The same size keeps the pixels; any other size
  // gives all pixels 0 (transparent black). Returns false, leaving an empty
  // bitmap, when the size is over the cap or memory runs out. A new size with
  // the same pixel count reuses the memory (a turned photo of a batch).
  bool SetSize(int width, int height);

  // As SetSize, but new pixels are left undefined: for decoders that write
  // every pixel anyway. The same size keeps the pixels.
  bool SetSizeUninitialized(int width, int height);

  void Delete() { SetSize(0, 0); }

  TColor32* Bits() { return bits_.get(); }
  const TColor32* Bits() const { return bits_.get(); }
  TColor32* ScanLine(int y) { return bits_.get() + size_t(y) * size_t(width_); }
  const TColor32* ScanLine(int y) const { return bits_.get() + size_t(y) * size_t(width_); }
  // Address of pixel (x, y); unchecked, the caller keeps inside the bounds.
  TColor32* PixelPtr(int x, int y) { return ScanLine(y) + x; }
  const TColor32* PixelPtr(int x, int y) const { return ScanLine(y) + x; }

  // Size, pixels, DrawMode and MasterAlpha of another bitmap (not its
  // CombineMode, Resampler or Font). False, leaving this bitmap empty, when
  // memory runs out.
  bool Assign(const TBitmap32& other);
  // From a picture of the class library (QtImage.cpp, in ptv_bitmap_qt):
  // colours as they are, every pixel opaque. False, leaving this bitmap
  // empty, for a null image or one over the size cap.
  bool Assign(const QImage& image);
  // As above, but pixels whose red, green and blue equal those of
  // transparentColor (its alpha byte is ignored) get alpha 0, colour kept.
  bool Assign(const QImage& image, TColor32 transparentColor);

  void Clear(TColor32 color = 0);
  // Sets every pixel of rect (right and bottom excluded), clipped to the
  // bitmap, to color as it is (no blending).
  void FillRect(const TRect& rect, TColor32 color);

  // Drawing onto another bitmap (Blend.cpp, Resamplers.cpp). Everything is
  // clipped to dst; a source rectangle is first clipped to this bitmap.
  // dst may be this bitmap itself.
  void DrawTo(TBitmap32& dst, int x, int y) const;
  // Stretches the whole bitmap, or srcRect of it, into dstRect with this
  // bitmap's Resampler; then draws by DrawMode and MasterAlpha.
  void DrawTo(TBitmap32& dst, const TRect& dstRect) const;
  void DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const;

  // Turns and flips of this bitmap in place (Turn.cpp). Quarter turns swap
  // width and height. False when memory runs out; the bitmap is then left
  // as it was.
  bool Rotate90();   // 90 degrees clockwise
  bool Rotate180();
  bool Rotate270();  // 90 degrees counter-clockwise
  bool FlipHorz();   // mirror left to right
  bool FlipVert();   // mirror top to bottom
  // Mirrors across a diagonal in one pass (what a turn plus a flip does):
  // Transpose moves pixel (x, y) to (y, x), Transverse to (H-1-y, W-1-x).
  bool Transpose();
  bool Transverse();

  // The font of TextWidth, TextHeight and RenderText (Font.h, Text.cpp, in
  // ptv_bitmap_qt). Created on first use: the application's default family,
  // 8 points, black. Not copied by Assign.
  TFont32& Font();
  const TFont32& Font() const;
  // Text needs a QGuiApplication (fonts come from its font database): without
  // one the sizes are 0 and nothing is drawn. Sizes are in pixels at 96 dots
  // per inch, so a 12-point font is 16 pixels high. Safe on a worker thread.
  //
  // Advance width of one line of text.
  int TextWidth(const QString& text) const;
  // Height of one line in the font (ascent + descent), whatever the text.
  int TextHeight(const QString& text) const;
  // Draws one line with its top-left corner at (x, y) in Font().Color,
  // antialiased (grey-level, no sub-pixel colours) unless asked otherwise,
  // merged by coverage onto the pixels already there (cmMerge arithmetic,
  // whatever the CombineMode, so it is right on transparent pixels too).
  // Clipped to the bitmap. False without a QGuiApplication or on an empty
  // bitmap.
  bool RenderText(int x, int y, const QString& text, bool antialiased = true);

  // Guards direct access to the pixels across threads. Recursive, so a holder
  // may lock again; lock()/unlock()/try_lock() let the standard lock holders
  // (std::lock_guard, std::unique_lock, std::scoped_lock) hold a bitmap.
  void Lock() const { mutex_.lock(); }
  void Unlock() const { mutex_.unlock(); }
  void lock() const { Lock(); }
  void unlock() const { Unlock(); }
  bool try_lock() const { return mutex_.try_lock(); }

  TDrawMode DrawMode = TDrawMode::dmOpaque;
  uint8_t MasterAlpha = 255;
  TCombineMode CombineMode = TCombineMode::cmBlend;
  // Used when this bitmap is drawn stretched.
  TResampler Resampler;

 private:
  struct FreeDeleter {
    void operator()(TColor32* p) const noexcept;
  };
  bool Allocate(int width, int height, bool zero);
  // Takes over a buffer of exactly width x height pixels (turns).
  void Adopt(std::unique_ptr<TColor32[], FreeDeleter> bits, int width, int height);
  static std::unique_ptr<TColor32[], FreeDeleter> NewBuffer(size_t pixels);
  bool TurnSelf(int kind);

  std::unique_ptr<TColor32[], FreeDeleter> bits_;
  int width_ = 0;
  int height_ = 0;
  size_t capacity_ = 0;  // pixels the buffer holds; at least Width() x Height()
  // Created and freed by Text.cpp alone, so plain pixel work never needs QtGui.
  mutable std::unique_ptr<TFont32, void (*)(TFont32*)> font_{nullptr, nullptr};
  mutable std::recursive_mutex mutex_;  // not moved: each bitmap has its own
};
