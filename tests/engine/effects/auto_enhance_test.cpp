// The automatic enhancement: nothing happens without the correction library;
// with the binding's stand-in library it is called, last, on the bordered
// image.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "engine/effects/Effects.h"
#include "ipp/resize/perfectly_clear.h"
#include "tests/engine/effects/effects_test_util.h"

namespace {

TEST(AutoEnhance, WithoutTheLibraryNothingChanges) {
  ipp::UnloadPerfectlyClear();
  ASSERT_FALSE(ipp::PerfectlyClearAvailable());
  TBitmap32 b = Filled(6, 4, Color32(10, 20, 30, 40));
  TBatchSettings s;
  s.AutoEnhance = true;
  TBatchEffects fx;
  fx.ApplyEffects(b, s, nullptr);
  ASSERT_EQ(b.Width(), 6);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(b.Bits()[i], Color32(10, 20, 30, 40));
}

#ifdef PCC_STANDIN_DIR
TEST(AutoEnhance, CalledLastOnTheFinishedImage) {
  QTemporaryDir noRegistry;
  ASSERT_TRUE(ipp::LoadPerfectlyClear(std::nullopt, {}, QStringLiteral(PCC_STANDIN_DIR)));
  // The stand-in sets the first pixel to (AB, CD, EF) and the last pixel's
  // blue to 42, keeping alpha.
  TBitmap32 b = Filled(5, 5, Color32(1, 2, 3));
  TBatchSettings s;
  s.AutoEnhance = true;
  s.InvertColors = true;
  s.AddBorder = true;
  s.BorderInfo.SetValues(2, 1, 0, 3, 0x00FF00);
  TBatchEffects fx;
  fx.ApplyEffects(b, s, nullptr);
  ipp::UnloadPerfectlyClear();
  ASSERT_EQ(b.Width(), 7);
  ASSERT_EQ(b.Height(), 9);
  EXPECT_EQ(*b.PixelPtr(0, 0), Color32(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(*b.PixelPtr(6, 8), Color32(0, 255, 0x42));      // border, then the library
  EXPECT_EQ(*b.PixelPtr(2, 1), Color32(254, 253, 252));     // the inverted picture
}
#endif

}  // namespace
