#pragma once
// The font text of settings and profiles: four parts joined by '|':
//   family | size | '$' + colour as 8 upper-case hex digits | style
// e.g. "Arial|12|$000000FF|3" for a bold italic red Arial of 12 points.
// The colour is the class library's 0x00BBGGRR value (red in the lowest
// byte). The style is bold 1 + italic 2 + underline 4 + strike-out 8. A size
// in points is positive; a font sized in pixels is written as minus its pixel
// size.
#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>

QString FontToString(const QFont& font, const QColor& color);

// Parses a font text into font and color. False, leaving both unchanged,
// for a text shorter than 4 characters, one without exactly four parts, or
// one whose size, colour or style is not a number (the colour may also be
// decimal; it must fit 0..0xFFFFFF). A size of 0 keeps the font's size;
// style bits above 8 are ignored.
bool StringToFont(const QString& text, QFont& font, QColor& color);

// Class-library colours (0x00BBGGRR, red in the lowest byte, as settings
// and profiles store them) and QColor.
QColor ColorFromTColor(uint32_t c);
uint32_t TColorFromColor(const QColor& c);
