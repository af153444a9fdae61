#pragma once
// The font of a bitmap's text (TBitmap32::Font): a QFont for family, size,
// weight and style, plus the colour the text is drawn in.
//
// A size in points is turned into whole pixels at 96 dots per inch, rounded
// (8 points: 11 pixels, 12 points: 16 pixels), whatever the screen says, so a
// batch gives the same pictures on every machine. A size in pixels is used as
// it is. Sizes below one pixel count as one pixel.
#include <QFont>

#include "core/bitmap/Bitmap32.h"

struct TFont32 : public QFont {
  // Black: the default colour of text.
  TColor32 Color = 0xFF000000u;

  // The application's default family at 8 points.
  TFont32();
  TFont32(const QFont& font, TColor32 color = 0xFF000000u) : QFont(font), Color(color) {}
};

// The font as it is measured and drawn: pixel size fixed as above, grey-level
// antialiasing (or none), never sub-pixel colours.
QFont FontForDrawing(const TFont32& font, bool antialiased = true);
