// The drawn fallbacks of the program's icons: each says what it does, at
// any scale, and a disabled one looks disabled.
#include "tests/ui/main/UiTestSupport.h"
#include "ui/main/Icons.h"

#include <QApplication>
#include <QImage>

#include <algorithm>

namespace {

class Icons : public UiTest {};

// How far apart the outermost inked pixels of a row are (0: none).
int Spread(const QImage& image, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    if (qAlpha(image.pixel(x, y)) > 64) {
      if (first < 0) first = x;
      last = x;
    }
  return first < 0 ? 0 : last - first + 1;
}

// The widest row of the upper half against the widest of the lower half.
int UpperMinusLower(const QImage& image) {
  int upper = 0, lower = 0;
  for (int y = 0; y < image.height(); ++y)
    (y < image.height() / 2 ? upper : lower) = std::max(y < image.height() / 2 ? upper : lower, Spread(image, y));
  return upper - lower;
}

TEST_F(Icons, ArrowsPointTheirWayAndDisabledOnesAreGrey) {
  for (const int side : {12, 18, 24}) {  // 100 %, 150 %, 200 %
    SCOPED_TRACE(side);
    const QImage down = DrawnIcon(TAppIcon::Expand).pixmap(side, side).toImage();
    const QImage up = DrawnIcon(TAppIcon::Collapse).pixmap(side, side).toImage();
    ASSERT_EQ(down.size(), QSize(side, side));
    EXPECT_NE(down, up);
    // A chevron is widest at its open end: the top for down, the bottom for up.
    EXPECT_GT(UpperMinusLower(down), 0);
    EXPECT_LT(UpperMinusLower(up), 0);
    // Disabled: the same shape without colour.
    const QImage grey =
        DrawnIcon(TAppIcon::Expand).pixmap(QSize(side, side), QIcon::Disabled).toImage();
    EXPECT_NE(grey, down);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const QRgb p = grey.pixel(x, y);
        if (qAlpha(p) > 200) {
          EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
      }
  }
}

TEST_F(Icons, EveryIconHasAPicture) {
  for (TAppIcon i : {TAppIcon::Expand, TAppIcon::Collapse, TAppIcon::Help, TAppIcon::Settings, TAppIcon::Save,
                     TAppIcon::Delete, TAppIcon::Browse, TAppIcon::Warning})
    EXPECT_FALSE(AppIcon(i).pixmap(16, 16).isNull()) << int(i);
  // The help icon and the settings icon are drawn pictures of their own.
  EXPECT_NE(DrawnIcon(TAppIcon::Help).pixmap(16, 16).toImage(), DrawnIcon(TAppIcon::Settings).pixmap(16, 16).toImage());
}

}  // namespace
