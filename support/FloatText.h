#pragma once
// Floating-point numbers as text in the forms of the Delphi float formats
// (general, scientific, fixed, grouped). Used by SafeWideFormat; exposed for
// the few places that format one number without a format string.
//
// Rounding is to the nearest, ties away from zero, on the exact decimal value
// of the double. Not-a-number and infinities read "NAN", "INF", "-INF".
// A result that rounds to zero carries no minus sign.
#include <QLocale>
#include <QString>

enum class FloatFormat {
  General,   // shortest of fixed and scientific; `precision` significant digits
  Exponent,  // "d.ddd...E+ddd"; `precision` significant digits
  Fixed,     // "ddd.ddd"; `digits` decimals
  Number,    // like Fixed, with the locale's thousands separators
};

// precision: significant digits for General and Exponent (clamped to 1..18).
// digits: for General and Exponent the minimum exponent digits (0..4); for
// Fixed and Number the number of decimals (clamped to 0..18).
// The decimal point and the thousands separator are the locale's.
QString FloatToText(double value, FloatFormat format, int precision, int digits,
                    const QLocale& locale = QLocale());
