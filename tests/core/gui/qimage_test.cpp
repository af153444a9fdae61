/*
 * Checks the QImage bridge: TBitmap32::Assign copies a QImage, optionally turning one key colour
 * transparent, WrapAsQImage shares the bitmap's memory, and the QColor and TColor32 conversions
 * are tested.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "core/gui/QtImage.h"
#include "tests/core/bitmap/test_bitmaps.h"

TEST(AssignQImage, TransparentColourGetsAlphaZeroOthersOpaque) {
  // An indexed picture, as a GIF decodes: palette entry 1 is the transparent colour.
  QImage gif(3, 2, QImage::Format_Indexed8);
  gif.setColorTable({qRgb(10, 20, 30), qRgb(0, 255, 0), qRgb(200, 100, 50)});
  const uchar rows[2][3] = {{0, 1, 2}, {1, 1, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) gif.setPixel(x, y, rows[y][x]);

  TBitmap32 b;
  // Pixels matching the key's colour get alpha 0 and keep their colour bits; all others become
  // opaque (10, 20, 30 is 0xFF0A141E).
  ASSERT_TRUE(b.Assign(gif, 0xFF00FF00u));
  EXPECT_EQ(Pixels(b), (std::vector<TColor32>{0xFF0A141Eu, 0x0000FF00u, 0xFFC86432u,  //
                                              0x0000FF00u, 0x0000FF00u, 0xFF0A141Eu}));
  // The key's own alpha byte does not matter.
  TBitmap32 c;
  ASSERT_TRUE(c.Assign(gif, 0x0000FF00u));
  EXPECT_EQ(Pixels(c), Pixels(b));
  // With no key, every pixel is opaque.
  ASSERT_TRUE(c.Assign(gif));
  for (TColor32 p : Pixels(c)) EXPECT_EQ(AlphaComponent(p), 255);
}

TEST(AssignQImage, AlphaOfTheSourceIsReplaced) {
  QImage img(2, 1, QImage::Format_ARGB32_Premultiplied);
  // The second argument of qRgba is 0, but with red 128 at alpha 128 the expected full red is
  // shown; alpha is forced to 255, and the key matches neither pixel.
  img.setPixel(0, 0, qRgba(128, 0, 0, 128));  // premultiplied: full red at half alpha
  img.setPixel(1, 0, qRgba(0, 0, 0, 0));
  TBitmap32 b;
  ASSERT_TRUE(b.Assign(img, 0xFF123456u));
  EXPECT_EQ(b.Bits()[0], 0xFFFF0000u);
  EXPECT_EQ(b.Bits()[1], 0xFF000000u);
}

TEST(AssignQImage, NullImageIsRefused) {
  TBitmap32 b(2, 2);
  // A refused assign also leaves the bitmap empty.
  EXPECT_FALSE(b.Assign(QImage()));
  EXPECT_TRUE(b.Empty());
}

TEST(WrapAsQImage, SharesThePixels) {
  TBitmap32 b(3, 2);
  QImage img = WrapAsQImage(b);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.format(), QImage::Format_ARGB32);
  {
    QPainter p(&img);
    p.fillRect(QRect(1, 1, 1, 1), QColor(0x12, 0x34, 0x56));
  }
  // Painting through the QImage wrote straight into the bitmap's own pixels.
  EXPECT_EQ(img.constBits(), reinterpret_cast<const uchar*>(b.Bits()));
  EXPECT_EQ(*b.PixelPtr(1, 1), 0xFF123456u);
  // The bitmap started zeroed and only (1, 1) was painted.
  EXPECT_EQ(b.Bits()[0], 0u);

  const TBitmap32& cb = b;
  const QImage ro = WrapAsQImage(cb);
  EXPECT_EQ(ro.pixel(1, 1), 0xFF123456u);
  // An empty bitmap wraps as a null image.
  EXPECT_TRUE(WrapAsQImage(TBitmap32()).isNull());
}

TEST(QColor32, ConversionsKeepChannelsAndForceAlpha) {
  // Alpha is dropped to 255 one way and kept the other way.
  EXPECT_EQ(QColorToColor32(QColor(1, 2, 3, 4)), 0xFF010203u);
  EXPECT_EQ(Color32ToQColor(0x80FF0000u), QColor(255, 0, 0, 128));
}
