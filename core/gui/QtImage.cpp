/*
 * Moves pixels between QImage and TBitmap32. Assign copies an image into the bitmap as opaque
 * pixels, optionally clearing the alpha of one key colour. WrapAsQImage shows the bitmap's own
 * memory as 4 bytes per pixel, with rows packed at width * 4 bytes.
 */
#include "core/gui/QtImage.h"

namespace {

// Copies image into bitmap, every pixel opaque except those whose colour
// equals key (alpha 0). A key above 0xFFFFFF matches nothing.
bool AssignImage(TBitmap32& bitmap, const QImage& image, uint32_t key) {
  // Both failure paths delete the bitmap, so a failed Assign leaves it empty rather than holding
  // an earlier picture.
  if (image.isNull() || !BitmapSizeAllowed(image.width(), image.height())) {
    bitmap.Delete();
    return false;
  }
  // Unpremultiplied 32-bit pixels; already that format needs no copy.
  const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull() || !bitmap.SetSizeUninitialized(argb.width(), argb.height())) {
    bitmap.Delete();
    return false;
  }
  for (int y = 0; y < argb.height(); ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
    TColor32* d = bitmap.ScanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      // The source alpha is dropped: with key 0xFF00FF, a pixel 0x80FF00FF becomes 0x00FF00FF, and
      // any other pixel gets alpha 255.
      const uint32_t rgb = s[x] & 0x00FFFFFFu;
      d[x] = rgb | (rgb == key ? 0u : 0xFF000000u);
    }
  }
  return true;
}

}  // namespace

bool TBitmap32::Assign(const QImage& image) { return AssignImage(*this, image, 0xFFFFFFFFu); }

bool TBitmap32::Assign(const QImage& image, TColor32 transparentColor) {
  // Only the key's colour bytes count; its alpha is masked off.
  return AssignImage(*this, image, transparentColor & 0x00FFFFFFu);
}

QImage WrapAsQImage(TBitmap32& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(reinterpret_cast<uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                qsizetype(bitmap.Width()) * 4, QImage::Format_ARGB32);
}

QImage WrapAsQImage(const TBitmap32& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                qsizetype(bitmap.Width()) * 4, QImage::Format_ARGB32);
}
