#pragma once
// Opacity texts and numbers: alpha 0..255, per cent 0..100.
#include "core/common/errors.h"

#include <QString>

#include <cstdint>

// Below 0 gives 0, above 255 gives 255.
uint8_t ClampByte(int value);

// nearest(percent x 255 / 100), halves to the even neighbour, clamped to
// 0..255 (so 150 gives 255, never a wrapped byte).
uint8_t AlphaFromPercent(int percent);

// alpha clamped to 0..255, then nearest(alpha x 100 / 255), halves to even.
int PercentFromAlpha(int alpha);

// The alpha of an opacity text, blanks around it ignored:
//   ""       -> 255
//   "50%"    -> AlphaFromPercent(50) = 128 (blanks before '%' allowed too);
//               a per-cent text without a whole number throws EConvertError
//   "80"     -> 80, clamped to 0..255 ("300" -> 255, "-5" -> 0)
//   other    -> 255
uint8_t ParseAlpha(const QString& text);
