#include <gtest/gtest.h>

#include <QString>

#include "core/gui/Font.h"
#include "tests/core/bitmap/test_bitmaps.h"

// Without a QGuiApplication there is no font database: text must neither
// abort the process nor touch the pixels.
TEST(TextWithoutGui, MeasuresZeroAndDrawsNothing) {
  TBitmap32 b(20, 10);
  b.Clear(0xFF808080u);
  b.Font().setPointSize(12);
  EXPECT_EQ(b.TextWidth("Hello"), 0);
  EXPECT_EQ(b.TextHeight("Hello"), 0);
  EXPECT_FALSE(b.RenderText(0, 0, "Hello"));
  for (TColor32 p : Pixels(b)) EXPECT_EQ(p, 0xFF808080u);
}
