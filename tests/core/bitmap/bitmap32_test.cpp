/*
 * Tests of TBitmap32 sizing, pixel addressing, rectangle fill, copy and move, recursive locking,
 * and the conversion between class-library colours and 32-bit pixels. Each test builds fresh
 * bitmaps, mostly with NumberedBitmap, and compares them with literal values through the shared
 * Pixels helper. The sizing tests fix the outcomes of SetSize. Non-positive sides give an empty
 * bitmap with null Bits, and an unchanged size keeps the pixels. Any other size reads as all
 * zeroes, and a size over the cap is refused and leaves the bitmap empty.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "core/bitmap/Bitmap32.h"
#include "core/bitmap/Color32.h"
#include "tests/core/bitmap/test_bitmaps.h"

// SetSize still reports success for these sides, and since each case starts from a 4 x 4 bitmap,
// the null Bits shows the old pixels were released.
TEST(Bitmap32Size, NegativeOrZeroSidesGiveAnEmptyBitmap) {
  struct Case { int w, h; } cases[] = {{-1, 5}, {5, -1}, {-3, -3}, {0, 7}, {7, 0}};
  for (auto c : cases) {
    TBitmap32 b(4, 4);
    EXPECT_TRUE(b.SetSize(c.w, c.h));
    EXPECT_EQ(b.Width(), 0) << c.w << "x" << c.h;
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Bits(), nullptr);
  }
}

// As the expected values show, NumberedBitmap gives pixel i the value base + i, so pixel 5 reads
// 0xFF102035. Both SetSize and SetSizeUninitialized keep it when width and height are unchanged.
TEST(Bitmap32Size, SameSizeKeepsPixelsOtherSizeZeroesThem) {
  TBitmap32 b = NumberedBitmap(3, 2, 0xFF102030u);
  EXPECT_TRUE(b.SetSize(3, 2));
  EXPECT_EQ(b.Bits()[5], 0xFF102035u);
  EXPECT_TRUE(b.SetSizeUninitialized(3, 2));
  EXPECT_EQ(b.Bits()[5], 0xFF102035u);

  // 2 x 3 has the same pixel count: the memory is reused but must read as new.
  EXPECT_TRUE(b.SetSize(2, 3));
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 3);
  for (TColor32 p : Pixels(b)) EXPECT_EQ(p, 0u);

  // Clear puts 0x12345678 in every pixel, so a resize that left the old memory showing would fail
  // the all-zero check below.
  b.Clear(0x12345678u);
  EXPECT_TRUE(b.SetSize(5, 5));
  for (TColor32 p : Pixels(b)) EXPECT_EQ(p, 0u);
}

TEST(Bitmap32Size, OverTheCapIsRefusedAndLeavesAnEmptyBitmap) {
  TBitmap32 b(2, 2);
  // The cap lies between 2^28 pixels (1 << 14 squared, allowed below) and this 2^28 + 2^15.
  // INT32_MAX by INT32_MAX goes far past 32 bits and must still be refused.
  EXPECT_FALSE(b.SetSize(1 << 15, (1 << 13) + 1));  // 2^28 + 2^15 pixels
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(b.SetSizeUninitialized(INT32_MAX, INT32_MAX));
  EXPECT_TRUE(b.Empty());
  EXPECT_TRUE(BitmapSizeAllowed(1 << 14, 1 << 14));
  EXPECT_FALSE(BitmapSizeAllowed(int64_t{1} << 29, 1));
}

// Rows are stored one after another with no padding: in a 4-wide bitmap, pixel (1, 2) is index 2 *
// 4 + 1 = 9, and row 2 starts 8 pixels after Bits.
TEST(Bitmap32, BoundsRectAndPixelAddress) {
  TBitmap32 b = NumberedBitmap(4, 3, 0);
  EXPECT_EQ(b.BoundsRect(), (TRect{0, 0, 4, 3}));
  EXPECT_EQ(*b.PixelPtr(1, 2), 9u);
  EXPECT_EQ(b.ScanLine(2), b.Bits() + 8);
}

// TRect holds Left, Top, Right, Bottom. Right and Bottom are exclusive, parts outside the 4 x 3
// bitmap are clipped away, and empty, inverted or fully outside rectangles change nothing.
TEST(Bitmap32Fill, RightAndBottomEdgesAreExcludedAndTheRectIsClipped) {
  const TColor32 c = 0xFFAA0000u;
  struct Case {
    TRect rect;
    const char* expected;  // 4 x 3 grid, '#' = filled
  } cases[] = {
      {{1, 1, 3, 2}, "...."
                     ".##."
                     "...."},
      {{-5, -5, 1, 1}, "#..."
                       "...."
                       "...."},
      {{3, 2, 99, 99}, "...."
                       "...."
                       "...#"},
      {{-1, 1, 9, 2}, "...."
                      "####"
                      "...."},
      {{2, 2, 2, 3}, "...."  // empty
                     "...."
                     "...."},
      {{3, 1, 1, 2}, "...."  // inverted
                     "...."
                     "...."},
      {{4, 0, 9, 3}, "...."  // fully outside
                     "...."
                     "...."},
  };
  for (const auto& tc : cases) {
    TBitmap32 b(4, 3);
    b.FillRect(tc.rect, c);
    // A new bitmap reads as zero, so any stray write shows up as a nonzero pixel outside the '#'
    // cells.
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(b.Bits()[i], tc.expected[i] == '#' ? c : 0u)
          << "rect " << tc.rect.Left << "," << tc.rect.Top << "," << tc.rect.Right << ","
          << tc.rect.Bottom << " pixel " << i;
  }
}

// Assign shrinks the 9 x 9 destination to the source's size and copies the properties along with
// the pixels. Assigning an empty bitmap still returns true and empties the destination.
TEST(Bitmap32, AssignCopiesSizePixelsDrawModeAndMasterAlpha) {
  TBitmap32 a = NumberedBitmap(3, 2);
  a.DrawMode = TDrawMode::dmBlend;
  a.MasterAlpha = 77;
  TBitmap32 b(9, 9);
  ASSERT_TRUE(b.Assign(a));
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(Pixels(b), Pixels(a));
  EXPECT_EQ(b.DrawMode, TDrawMode::dmBlend);
  EXPECT_EQ(b.MasterAlpha, 77);

  TBitmap32 empty;
  ASSERT_TRUE(b.Assign(empty));
  EXPECT_TRUE(b.Empty());
}

TEST(Bitmap32, MoveTakesPixelsAndPropertiesAndLeavesTheSourceEmpty) {
  TBitmap32 a = NumberedBitmap(2, 2);
  a.MasterAlpha = 5;
  a.Resampler = TResampler::Cubic();
  // Moving carries the pixels, MasterAlpha and Resampler. The moved-from bitmap is left empty and
  // can be moved into again.
  TBitmap32 b(std::move(a));
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Bits()[3], 0xFF000003u);
  EXPECT_EQ(b.MasterAlpha, 5);
  EXPECT_EQ(b.Resampler, TResampler::Cubic());
  EXPECT_TRUE(a.Empty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  a = std::move(b);
  EXPECT_EQ(a.Bits()[3], 0xFF000003u);
  // Each bitmap keeps a working lock of its own.
  std::lock_guard<TBitmap32> ga(a);
  std::lock_guard<TBitmap32> gb(b);
}

TEST(Bitmap32, LockIsRecursive) {
  // The holder locks again without waiting for itself, and the bitmap stays
  // its own until every Lock has had its Unlock.
  TBitmap32 b(1, 1);
  // The probe must run on another thread, because a recursive lock would simply succeed on the
  // holder's own thread. get() waits, so each probe finishes before the next Unlock.
  auto anotherThreadTakesIt = [&b] {
    return std::async(std::launch::async, [&b] {
      std::unique_lock<TBitmap32> hold(b, std::try_to_lock);
      return hold.owns_lock();
    }).get();
  };
  b.Lock();
  b.Lock();
  EXPECT_FALSE(anotherThreadTakesIt());
  b.Unlock();
  EXPECT_FALSE(anotherThreadTakesIt());
  b.Unlock();
  EXPECT_TRUE(anotherThreadTakesIt());
}

// Plain colours have their red and blue bytes swapped and alpha forced to 255. Values with a high
// flag byte are system colours looked up in a table, and an unknown one gives opaque black.
TEST(Color32, ClassLibraryColoursBecomeOpaquePixels) {
  struct Case { uint32_t win; TColor32 pixel; } cases[] = {
      {0x000000FFu, 0xFFFF0000u},          // red lives in the lowest byte
      {0x00FF0000u, 0xFF0000FFu},          // blue in the third
      {0x00563412u, 0xFF123456u},
      {WinColor::BtnFace, 0xFFF0F0F0u},
      {WinColor::Highlight, 0xFF0078D7u},
      {0x80000005u, 0xFFFFFFFFu},          // window colour, older flag form
      {0xFF0000FFu, 0xFF000000u},          // unknown system colour
      {WinColor::None, 0xFFFFFFFFu},
  };
  for (auto c : cases) EXPECT_EQ(WinColorToColor32(c.win), c.pixel) << std::hex << c.win;
  // The reverse drops alpha and swaps red and blue back, so 0x80123456 becomes 0x00563412.
  EXPECT_EQ(Color32ToWinColor(0x80123456u), 0x00563412u);
  // Color32 takes red, green, blue, alpha and packs them as 0xAARRGGBB.
  EXPECT_EQ(Color32(1, 2, 3, 4), 0x04010203u);
}

TEST(Resampler, ABitmapStartsWithNearestNeighbour) {
  EXPECT_EQ(TBitmap32().Resampler, TResampler::Nearest());
}
