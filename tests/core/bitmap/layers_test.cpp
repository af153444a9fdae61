/*
 * Tests of TImage32 and its layer list: drawing order, visibility, position rounding, painting
 * into part of a target, clearing, and change reports bracketed by BeginUpdate and EndUpdate.
 * PaintTo lays down the host background, 0xFFF0F0F0 unless Color is set, and then draws layers in
 * list order, so later layers cover earlier ones.
 */
#include <gtest/gtest.h>

#include "core/bitmap/Blend.h"
#include "core/bitmap/Layers.h"
#include "tests/core/bitmap/test_bitmaps.h"

// The transparent pixel at index 1 comes out as the 0xFFF0F0F0 background, which shows the
// background is painted beneath the blending image layer. Pixels 5 and 6 repeat the blend tests'
// known answers.
TEST(Layers, WatermarkCompositeAsTheBatchUsesIt) {
  // A 4 x 2 image with one transparent pixel, a 2 x 1 watermark at (1, 1)
  // with master alpha 128.
  TBitmap32 image = MakeBitmap(4, 2, {0xFF0000FFu, 0x00000000u, 0xFF0000FFu, 0xFF0000FFu,  //
                                      0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
  image.DrawMode = TDrawMode::dmBlend;
  TImage32 host;
  TRotLayer* watermark = host.Layers.Add();
  TRotLayer* background = host.Layers.Add();
  watermark->Bitmap = MakeBitmap(2, 1, {0xFFFF0000u, 0x80FF0000u});
  watermark->Bitmap.DrawMode = TDrawMode::dmBlend;
  watermark->Bitmap.MasterAlpha = 128;

  host.BeginUpdate();
  background->Bitmap.Assign(image);
  watermark->Position = {1, 1};
  // The watermark was added first, so BringToFront moves it above the background, to index 1.
  watermark->BringToFront();
  host.EndUpdate();
  EXPECT_EQ(watermark->Index(), 1);
  host.PaintTo(image, image.BoundsRect());

  const TColor32 blue = 0xFF0000FFu;
  EXPECT_EQ(Pixels(image),
            (std::vector<TColor32>{blue, 0xFFF0F0F0u, blue, blue,  //
                                   blue, BlendReg(0xFFFF0000u, blue, 128),
                                   BlendReg(0x80FF0000u, blue, 128), blue}));
  EXPECT_EQ(image.Bits()[5], 0xFF80007Fu);
  EXPECT_EQ(image.Bits()[6], 0xFF4000BFu);
}

TEST(Layers, LaterLayersAreDrawnInFront) {
  TImage32 host;
  TRotLayer* a = host.Layers.Add();
  TRotLayer* b = host.Layers.Add();
  a->Bitmap = MakeBitmap(1, 1, {0xFFAAAAAAu});
  b->Bitmap = MakeBitmap(1, 1, {0xFFBBBBBBu});
  TBitmap32 target(1, 1);
  host.PaintTo(target, target.BoundsRect());
  EXPECT_EQ(target.Bits()[0], 0xFFBBBBBBu);
  a->BringToFront();
  host.PaintTo(target, target.BoundsRect());
  EXPECT_EQ(target.Bits()[0], 0xFFAAAAAAu);
  // A hidden layer is skipped, which uncovers the layer behind it.
  a->Visible = false;
  host.PaintTo(target, target.BoundsRect());
  EXPECT_EQ(target.Bits()[0], 0xFFBBBBBBu);
}

TEST(Layers, PositionsRoundHalvesToEven) {
  struct Case { double x; int expected; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.4, 2}, {2.6, 3}, {-0.5, 0}, {-1.5, -2}};
  for (auto c : cases) {
    TImage32 host;
    // Color 0 makes the background transparent black, so only the layer's white pixel is nonzero.
    host.Color = 0;
    TRotLayer* l = host.Layers.Add();
    l->Bitmap = MakeBitmap(1, 1, {0xFFFFFFFFu});
    l->Position = {c.x + 4, 0};  // an even shift keeps halves going the same way
    TBitmap32 target(8, 1);
    host.PaintTo(target, target.BoundsRect());
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(target.Bits()[x], x == c.expected + 4 ? 0xFFFFFFFFu : 0u) << c.x << " at " << x;
  }
}

TEST(Layers, PaintIntoARectangleLeavesTheRestAlone) {
  TImage32 host;
  TRotLayer* l = host.Layers.Add();
  l->Bitmap = NumberedBitmap(3, 3);
  l->Position = {-1, 0};
  TBitmap32 target(5, 4);
  target.Clear(0x12345678u);
  // Only the four pixels inside the rectangle are painted; the 0x12345678 fill must survive
  // everywhere else.
  host.PaintTo(target, TRect{1, 1, 3, 3});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      TColor32 expected = 0x12345678u;
      if (x >= 1 && x < 3 && y >= 1 && y < 3) expected = *l->Bitmap.PixelPtr(x, y - 1);
      EXPECT_EQ(*target.PixelPtr(x, y), expected) << x << "," << y;
    }
}

TEST(Layers, ClearLeavesOnlyTheBackground) {
  TImage32 host;
  host.Layers.Add()->Bitmap = NumberedBitmap(2, 2);
  host.Layers.Add();
  // After Clear, painting gives only the background.
  host.Layers.Clear();
  EXPECT_EQ(host.Layers.Count(), 0);
  TBitmap32 target(2, 2);
  host.PaintTo(target, target.BoundsRect());
  for (TColor32 p : Pixels(target)) EXPECT_EQ(p, 0xFFF0F0F0u);
}

TEST(Layers, ChangedReportsOnlyOutsideAnUpdateBracket) {
  TImage32 host;
  int calls = 0;
  host.OnChange = [&] { ++calls; };
  // BeginUpdate nests, so Changed stays silent until every bracket is closed. Calls made inside
  // are dropped rather than reported at EndUpdate, which is why the count ends at 1.
  host.BeginUpdate();
  host.BeginUpdate();
  host.Changed();
  host.EndUpdate();
  host.Changed();
  EXPECT_EQ(calls, 0);
  host.EndUpdate();
  host.EndUpdate();  // unbalanced: harmless
  host.Changed();
  EXPECT_EQ(calls, 1);
}
