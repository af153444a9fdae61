#pragma once
// Bridges between TBitmap32 and QtGui (QImage, QColor). TBitmap32 also takes
// a QImage in Assign (defined with these).
#include <QColor>
#include <QImage>

#include "core/bitmap/Bitmap32.h"

// The bitmap's pixels seen as a Format_ARGB32 QImage, without a copy: the
// image is valid while the bitmap keeps its size and memory. Drawing on the
// first form changes the bitmap; the second is read-only (Qt copies on write).
// An empty bitmap gives a null image.
QImage WrapAsQImage(TBitmap32& bitmap);
QImage WrapAsQImage(const TBitmap32& bitmap);

// A QColor as a pixel value with alpha 255 (the colour's own alpha dropped).
inline TColor32 QColorToColor32(const QColor& color) { return color.rgb() | 0xFF000000u; }
// A pixel value as a QColor, alpha included.
inline QColor Color32ToQColor(TColor32 color) { return QColor::fromRgba(color); }
