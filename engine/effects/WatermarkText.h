#pragma once
// Laying out a text watermark: which lines, at which font size, where each
// line sits in the layer, and the layer's size.
//
//  - The text is split at its line breaks (CR LF, CR or LF; a break at the
//    very end adds no empty line).
//  - A line's width is its text width, plus e = nearest(size x 0.4) for an
//    italic font (size in points; nearest() rounds halves to even); its
//    height is the font's line height.
//  - Reduce-to-fit: the font size goes down one point at a time while the
//    widest line is wider than the available width, but not below 1 point;
//    lines are not wrapped.
//  - Wrapping: while a line is wider than the available width, its tail
//    moves to a carry: from its last space to its end, or its last two
//    characters when it has no space; a line keeps at least one character
//    (a surrogate pair counts as one). Once the line fits (or is down to one
//    character) it is output, and the carry, without its leading blanks and
//    control characters, is wrapped next as a line of its own.
//  - The layer is (widest + e) x (sum of heights + nearest(size x 0.1));
//    lines are stacked from the top; each line's x is e div 2 for the left
//    positions (0, 3), layer width - e div 2 - its width for the right ones
//    (2, 5), layer width div 2 - its width div 2 otherwise.
//
// Text widths are taken to grow with a text's length and with the font size,
// which lets both searches probe a few sizes and prefixes instead of every
// one, so a huge text on a tiny picture is laid out quickly.
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "core/settings/BatchSettings.h"

struct TTextMetrics {
  // Advance width in pixels of one line at a font size in points.
  std::function<int(const QString& line, int pointSize)> Width;
  // Height in pixels of a line at a font size in points.
  std::function<int(int pointSize)> Height;
};

// Metrics of `font` as TBitmap32 draws it (needs a QGuiApplication; without
// one every size is 0).
TTextMetrics FontTextMetrics(const QFont& font);

// The font's size in whole points, at least 1 (a font sized in pixels is
// converted at 96 dots per inch).
int FontPointSize(const QFont& font);

struct TTextLine {
  QString Text;
  int X = 0;       // in the layer
  int Y = 0;       // in the layer
  int Width = 0;   // measured width (italic extra included)
};

struct TTextLayout {
  QList<TTextLine> Lines;
  int PointSize = 1;    // the final font size
  int LineHeight = 0;
  int Extra = 0;        // e
  int64_t Width = 0;    // the layer
  int64_t Height = 0;
};

// Splits a text at CR LF, CR and LF; a break at the end adds no line.
QStringList SplitTextLines(const QString& text);

// nearest(size x tenths / 10), halves to the even neighbour (size >= 0).
int NearestTenths(int size, int tenths);

TTextLayout LayoutWatermarkText(const QString& text, int pointSize, bool italic, bool reduceFont,
                                int64_t availableWidth, TWatermarkPosition position,
                                const TTextMetrics& metrics);
