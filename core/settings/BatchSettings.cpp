/*
 * Resets the watermark settings to the option table's defaults, reading the font and its colour
 * from the default font text.
 */
#include "core/settings/BatchSettings.h"

#include "core/gui/FontText.h"
#include "core/settings/OptionTable.h"

void TWatermarkInfo::Reset() {
  Mode = TWatermarkMode(OptionDefaultNumber(opWatermarkMode));
  FileName = OptionDefault(opWatermarkFile).toString();
  Text = OptionDefault(opWatermarkText).toString();
  // The font is cleared first because StringToFont leaves it untouched when it refuses a text, and
  // keeps its size for a size of 0.
  Font = QFont();
  QColor color;
  StringToFont(OptionDefault(opWatermarkFont).toString(), Font, color);
  FontColor = TColorFromColor(color);
  Background = TColor(OptionDefaultNumber(opWatermarkBackground));
  ReduceFont = OptionDefaultNumber(opWatermarkReduceFont) != 0;
  Position = TWatermarkPosition(OptionDefaultNumber(opWatermarkPosition));
  OffsetX = OptionDefaultNumber(opWatermarkOffsetX);
  OffsetY = OptionDefaultNumber(opWatermarkOffsetY);
  Alpha = OptionDefaultNumber(opWatermarkAlpha);
}
