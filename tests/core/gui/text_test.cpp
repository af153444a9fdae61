/*
 * Checks text measuring and drawing on TBitmap32 through its TFont32. It covers point sizes
 * measured at 96 dpi, exact colour on transparent bitmaps, blending on opaque ones, a single
 * colour without antialiasing, clipping at the edges, and identical results on a worker thread.
 * The tests need a QGuiApplication's font database, which gui_environment.cpp creates when linked
 * in. ChangedPixels bounds every change by the box that TextWidth and TextHeight report.
 */
#include <gtest/gtest.h>

#include <QString>
#include <set>
#include <thread>

#include "core/gui/Font.h"
#include "tests/core/bitmap/test_bitmaps.h"

namespace {

struct Box { int l, t, r, b; };

// Every pixel that differs from `before` lies in box; returns how many differ.
int ChangedPixels(const TBitmap32& before, const TBitmap32& after, Box box) {
  // Each stray pixel is reported without stopping the count.
  int changed = 0;
  for (int y = 0; y < after.Height(); ++y)
    for (int x = 0; x < after.Width(); ++x) {
      if (*before.PixelPtr(x, y) == *after.PixelPtr(x, y)) continue;
      ++changed;
      EXPECT_TRUE(x >= box.l && x < box.r && y >= box.t && y < box.b)
          << "pixel (" << x << "," << y << ") changed outside the text box";
    }
  return changed;
}

TFont32 TestFont(TColor32 colour) {
  // A fixed family and size, so measurements compare across bitmaps and threads.
  TFont32 f(QFont("Liberation Sans"), colour);
  f.setPointSize(12);
  return f;
}

}  // namespace

TEST(Text, PointSizesAreMeasuredAt96Dpi) {
  TBitmap32 a, b;
  a.Font() = TestFont(0xFF000000u);
  b.Font() = TestFont(0xFF000000u);
  // 12 pt at 96 dpi is 12 * 96 / 72 = 16 px, so both fonts must measure the same.
  b.Font().setPixelSize(16);
  EXPECT_GT(a.TextHeight("x"), 0);
  EXPECT_EQ(a.TextHeight("x"), b.TextHeight("x"));
  EXPECT_EQ(a.TextWidth("Watermark"), b.TextWidth("Watermark"));
  // The height is the line height, independent of which glyphs appear.
  EXPECT_EQ(a.TextHeight("x"), a.TextHeight("Ég"));  // one line, whatever the text
  EXPECT_GT(a.TextWidth("WWWW"), a.TextWidth("WW"));
  EXPECT_EQ(a.TextWidth(""), 0);
  a.Font().setPointSize(24);
  EXPECT_GT(a.TextHeight("x"), b.TextHeight("x"));
}

TEST(Text, OnATransparentBitmapKeepsTheTextColourAtEveryEdgePixel) {
  for (TColor32 colour : {0xFF00FF00u, 0xFFFFFFFFu, 0xFF0000FFu}) {
    TBitmap32 b(80, 40);
    b.Font() = TestFont(colour);
    const QString text = "Hg & W";
    const int x = 6, y = 5, w = b.TextWidth(text), h = b.TextHeight(text);
    TBitmap32 before;
    before.Assign(b);
    ASSERT_TRUE(b.RenderText(x, y, text));
    // Over 20 pixels changed, all inside the measured box.
    EXPECT_GT(ChangedPixels(before, b, {x, y, x + w, y + h}), 20);
    std::set<int> alphas;
    const std::vector<TColor32> pixels = Pixels(b);
    for (TColor32 p : pixels) {
      if (AlphaComponent(p) == 0) continue;
      alphas.insert(AlphaComponent(p));
      // Straight alpha: no darkening towards the transparent black around it.
      ASSERT_EQ(p & 0xFFFFFFu, colour & 0xFFFFFFu) << std::hex << p;
    }
    // At least one alpha of 255 shows solid stems, and more than three distinct alphas show
    // smoothed edges.
    EXPECT_TRUE(alphas.count(255));  // solid stems
    EXPECT_GT(alphas.size(), 3u);    // and antialiased edges
  }
}

TEST(Text, OnAnOpaqueBitmapBlendsAndStaysOpaque) {
  TBitmap32 b(80, 40);
  b.Clear(0xFFFFFFFFu);
  b.Font() = TestFont(0xFF000000u);
  const QString text = "Pictavo";
  const int x = 3, y = 2, w = b.TextWidth(text), h = b.TextHeight(text);
  TBitmap32 before;
  before.Assign(b);
  ASSERT_TRUE(b.RenderText(x, y, text));
  EXPECT_GT(ChangedPixels(before, b, {x, y, x + w, y + h}), 20);
  bool grey = false;
  const std::vector<TColor32> pixels = Pixels(b);
  for (TColor32 p : pixels) {
    ASSERT_EQ(AlphaComponent(p), 255);
    // Black text on white may give only greys.
    ASSERT_EQ(RedComponent(p), BlueComponent(p));
    ASSERT_EQ(RedComponent(p), GreenComponent(p));
    grey |= RedComponent(p) > 0 && RedComponent(p) < 255;
  }
  EXPECT_TRUE(grey);
}

TEST(Text, WithoutAntialiasingOnlyTheTextColourIsAdded) {
  TBitmap32 b(60, 30);
  b.Clear(0xFF0000FFu);
  b.Font() = TestFont(0xFFFF0000u);
  ASSERT_TRUE(b.RenderText(2, 2, "Ab", false));
  std::set<TColor32> colours(b.Bits(), b.Bits() + b.PixelCount());
  // Exactly the background and the text colour, with no mixed shades.
  EXPECT_EQ(colours, (std::set<TColor32>{0xFF0000FFu, 0xFFFF0000u}));
}

TEST(Text, IsClippedAtTheBitmapEdges) {
  TBitmap32 b(10, 6);
  b.Font() = TestFont(0xFF000000u);
  // Positions partly or wholly outside the bitmap still report success.
  for (auto [x, y] : {std::pair{-8, -8}, std::pair{6, 3}, std::pair{-100, 0}, std::pair{50, 50}})
    EXPECT_TRUE(b.RenderText(x, y, "Wide text"));
  TBitmap32 empty;
  // Drawing on an empty bitmap reports failure.
  EXPECT_FALSE(empty.RenderText(0, 0, "x"));
}

TEST(Text, WorksOnAWorkerThreadAsOnTheMainThread) {
  // The batch draws its text watermark on its worker thread.
  auto draw = [] {
    TBitmap32 b(60, 30);
    b.Font() = TestFont(0xFF000000u);
    b.RenderText(2, 2, "Thread");
    return Pixels(b);
  };
  const std::vector<TColor32> main = draw();
  std::vector<TColor32> worker;
  std::thread t([&] { worker = draw(); });
  t.join();
  // The worker's pixels must match the main thread's exactly.
  EXPECT_EQ(worker, main);
}
