// Picture watermarks: placement for every position with offsets, opacity,
// the composite against the layer container it stands in for, the set-up's
// log lines, and the watermark's place before the colour effects.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>
#include <climits>
#include <random>

#include "core/bitmap/Color32.h"
#include "core/bitmap/Layers.h"
#include "engine/effects/Effects.h"
#include "support/Logger.h"
#include "support/TextStorage.h"
#include "tests/engine/effects/effects_test_util.h"

namespace {

const TColor32 kBlack = Color32(0, 0, 0);
const TColor32 kRed = Color32(255, 0, 0);

// Builds settings for a picture watermark with everything else off. The position number is cast
// straight to TWatermarkPosition, so values outside the table, such as 9, reach ApplyEffects.
// Alpha defaults to full opacity.
TBatchSettings PictureSettings(int position, int offsetX, int offsetY, int alpha = 255) {
  TBatchSettings s;
  s.UseWatermark = true;
  s.WatermarkInfo.Mode = wmImage;
  s.WatermarkInfo.Position = TWatermarkPosition(position);
  s.WatermarkInfo.OffsetX = offsetX;
  s.WatermarkInfo.OffsetY = offsetY;
  s.WatermarkInfo.Alpha = alpha;
  return s;
}

// Where the picture's top-left corner must land for one position.
struct PlacementCase {
  int position;
  int x, y;
};

// Image 101 x 81, picture 10 x 6, offsets (-3, 4) used as (3, 4). Centres
// round halves to even: 101/2 - 10/2 = 45.5 -> 46, 81/2 - 6/2 = 37.5 -> 38.
const PlacementCase kPlacements[] = {
    {0, 3, 4}, {1, 46, 4}, {2, 88, 4}, {3, 3, 71}, {4, 46, 71}, {5, 88, 71}, {6, 46, 38}, {9, 46, 38},
};

// The right column is 101 - 10 - 3 = 88 and the bottom row 81 - 6 - 4 = 71, while 6 and 9 both
// centre. Exactly 10 x 6 = 60 pixels turn red, so the picture is drawn once and unscaled.
TEST(PictureWatermark, PlacedByPositionWithAbsoluteOffsets) {
  for (const PlacementCase& c : kPlacements) {
    SCOPED_TRACE(c.position);
    TBatchSettings s = PictureSettings(c.position, -3, 4);
    TBatchEffects fx;
    fx.SetupWatermark(s.WatermarkInfo, Filled(10, 6, kRed));
    TBitmap32 image = Filled(101, 81, kBlack);
    fx.ApplyEffects(image, s, nullptr);
    int red = 0;
    EXPECT_EQ(BoundingBox(image, [](TColor32 p) { return p == kRed; }, &red),
              (TBox{c.x, c.y, c.x + 10, c.y + 6}));
    EXPECT_EQ(red, 60);
    int black = 0;
    BoundingBox(image, [](TColor32 p) { return p == kBlack; }, &black);
    EXPECT_EQ(black, 101 * 81 - 60);
    // The shared settings keep the absolute values.
    EXPECT_EQ(s.WatermarkInfo.OffsetX, 3);
    EXPECT_EQ(s.WatermarkInfo.OffsetY, 4);
  }
}

// Negative offsets also become absolute and count inward from the named edges: x = 100 - 5 - 10 =
// 85, y = 100 - 5 - 20 = 75.
TEST(PictureWatermark, OffsetsMoveInwardFromTheBottomRight) {
  TBatchSettings s = PictureSettings(5, -10, -20);
  TBatchEffects fx;
  fx.SetupWatermark(s.WatermarkInfo, Filled(5, 5, kRed));
  TBitmap32 image = Filled(100, 100, kBlack);
  fx.ApplyEffects(image, s, nullptr);
  EXPECT_EQ(BoundingBox(image, [](TColor32 p) { return p == kRed; }), (TBox{85, 75, 90, 80}));
  EXPECT_EQ(s.WatermarkInfo.OffsetX, 10);
  EXPECT_EQ(s.WatermarkInfo.OffsetY, 20);
}

TEST(PictureWatermark, FarOffsetsAndOversizedPicturesAreClipped) {
  // INT_MIN has no absolute value in 32 bits; the offset becomes INT_MAX.
  TBatchSettings s = PictureSettings(2, INT_MIN, INT_MAX);
  TBatchEffects fx;
  fx.SetupWatermark(s.WatermarkInfo, Filled(3, 3, kRed));
  TBitmap32 image = Filled(20, 20, kBlack);
  // For top right, x = 20 - 3 - INT_MAX and y = INT_MAX both lie off the 20 x 20 image, so no
  // pixel may turn red.
  fx.ApplyEffects(image, s, nullptr);
  EXPECT_EQ(s.WatermarkInfo.OffsetX, INT_MAX);
  int red = 0;
  BoundingBox(image, [](TColor32 p) { return p == kRed; }, &red);
  EXPECT_EQ(red, 0);

  // A picture wider than the image, centred (20/2 - 7/2 = 6.5 -> 6): it
  // covers its rows across the whole width.
  s = PictureSettings(6, 0, 0);
  // SetupWatermark on the same TBatchEffects replaces the picture. Rows 6 to 12 turn red, with the
  // 50 columns clipped to the image's 20.
  fx.SetupWatermark(s.WatermarkInfo, Filled(50, 7, kRed));
  image = Filled(20, 20, kBlack);
  fx.ApplyEffects(image, s, nullptr);
  EXPECT_EQ(BoundingBox(image, [](TColor32 p) { return p == kRed; }), (TBox{0, 6, 20, 13}));
}

// The drawn strength is the picture's own alpha times Alpha / 255, with Alpha held to 0..255: 128
// x 128 / 255 = 64.25 gives 64, 300 acts as 255, and -4 acts as 0. Pixel (2, 2) lies outside the 2
// x 2 picture and stays black.
TEST(PictureWatermark, OpacityScalesThePicturesOwnAlpha) {
  struct Case {
    int alpha;
    uint8_t pictureAlpha;
    uint8_t expected;
  } cases[] = {{0, 255, 0}, {128, 255, 128}, {255, 255, 255}, {128, 128, 64}, {300, 255, 255}, {-4, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    TBatchSettings s = PictureSettings(0, 0, 0, c.alpha);
    TBatchEffects fx;
    fx.SetupWatermark(s.WatermarkInfo, Filled(2, 2, Color32(255, 255, 255, c.pictureAlpha)));
    EXPECT_EQ(fx.WatermarkLayer().DrawMode, TDrawMode::dmBlend);
    TBitmap32 image = Filled(4, 4, kBlack);
    fx.ApplyEffects(image, s, nullptr);
    EXPECT_EQ(*image.PixelPtr(0, 0), Color32(c.expected, c.expected, c.expected));
    EXPECT_EQ(*image.PixelPtr(2, 2), kBlack);
  }
}

// The pixels a layer container gives: a copy of the image as the background
// layer, the watermark layer in front, painted over the whole image.
TBitmap32 ThroughLayerContainer(const TBitmap32& image, const TBitmap32& watermark, uint8_t alpha, double x,
                                double y) {
  TImage32 host;
  // The watermark layer is added before the background, so only the BringToFront call below puts
  // it on top.
  TRotLayer* watermarkLayer = host.Layers.Add();
  TRotLayer* backgroundLayer = host.Layers.Add();
  backgroundLayer->Bitmap.Assign(image);
  watermarkLayer->Bitmap.Assign(watermark);
  watermarkLayer->Bitmap.DrawMode = TDrawMode::dmBlend;
  watermarkLayer->Bitmap.MasterAlpha = alpha;
  watermarkLayer->Position = {x, y};
  watermarkLayer->BringToFront();
  TBitmap32 out;
  // out starts as the image itself, so the background layer is drawn over a copy of the same
  // pixels. It uses the image's own DrawMode and MasterAlpha, which is what the props table
  // varies.
  out.Assign(image);
  host.PaintTo(out, out.BoundsRect());
  return out;
}

// Seed 7 keeps the random pictures the same on every run. Every pixel of ours must equal the
// container's, for each of positions 0 to 6.
TEST(PictureWatermark, SamePixelsAsTheLayerContainer) {
  std::mt19937 rng(7);
  auto any = [&](bool opaqueRows) {
    TBitmap32 b(37, 23);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const uint32_t v = rng();
        *b.PixelPtr(x, y) = (opaqueRows && y % 3 == 0) ? (v | 0xFF000000u) : v;
      }
    b.DrawMode = TDrawMode::dmBlend;
    return b;
  };
  // The worker's bitmaps blend at full master alpha; the container draws the
  // image copy by whatever the image's drawing properties are.
  const struct {
    TDrawMode mode;
    uint8_t master;
  } props[] = {{TDrawMode::dmBlend, 255}, {TDrawMode::dmBlend, 255}, {TDrawMode::dmBlend, 255},
               {TDrawMode::dmBlend, 255}, {TDrawMode::dmBlend, 100}, {TDrawMode::dmOpaque, 255},
               {TDrawMode::dmBlend, 0}};
  for (int position = 0; position <= 6; ++position) {
    SCOPED_TRACE(position);
    TBitmap32 image = any(true);
    image.DrawMode = props[position].mode;
    image.MasterAlpha = props[position].master;
    const TBitmap32 picture = any(false);
    TBitmap32 wm(11, 8);
    // The watermark is the random picture drawn into an 11 x 8 bitmap, shifted by (-3, -2). The
    // same wm goes to both sides of the comparison.
    picture.DrawTo(wm, -3, -2);
    TBatchSettings s = PictureSettings(position, 5, -6, 200);
    TBatchEffects fx;
    TBitmap32 given;
    given.Assign(wm);
    fx.SetupWatermark(s.WatermarkInfo, std::move(given));
    TBitmap32 ours;
    ours.Assign(image);
    fx.ApplyEffects(ours, s, nullptr);
    // Where the table puts an 11 x 8 picture on 37 x 23 with offsets (5, 6).
    const int xs[] = {5, 13, 21, 5, 13, 21, 13};
    const int ys[] = {6, 6, 6, 9, 9, 9, 8};  // 23/2 - 8/2 = 7.5 -> 8
    const TBitmap32 expected = ThroughLayerContainer(image, wm, 200, xs[position], ys[position]);
    for (int i = 0; i < 37 * 23; ++i) ASSERT_EQ(ours.Bits()[i], expected.Bits()[i]) << i;
  }
}

// An empty picture still runs the pass over the image. Alpha 0 becomes the grey 0xF0, half alpha
// is blended over that grey, and an opaque pixel keeps its colour.
TEST(PictureWatermark, MissingPictureStillTurnsTransparentPixelsButtonFace) {
  TBatchSettings s = PictureSettings(6, 0, 0);
  TBatchEffects fx;
  fx.SetupWatermark(s.WatermarkInfo, TBitmap32());
  TBitmap32 image = Filled(3, 1, Color32(10, 20, 30));
  *image.PixelPtr(0, 0) = Color32(0, 0, 0, 0);
  *image.PixelPtr(1, 0) = Color32(255, 255, 255, 128);
  fx.ApplyEffects(image, s, nullptr);
  EXPECT_EQ(*image.PixelPtr(0, 0), Color32(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(*image.PixelPtr(1, 0), Color32(0xF8, 0xF8, 0xF8));  // (255 x 128 + 240 x 127) / 255
  EXPECT_EQ(*image.PixelPtr(2, 0), Color32(10, 20, 30));
}

// The red watermark is drawn first and then inverted to (0, 255, 255), and the black pixel inverts
// to white. Inverting first would have left a plain red pixel.
TEST(PictureWatermark, ComesBeforeTheColourEffects) {
  TBatchSettings s = PictureSettings(0, 0, 0);
  s.InvertColors = true;
  TBatchEffects fx;
  fx.SetupWatermark(s.WatermarkInfo, Filled(1, 1, kRed));
  TBitmap32 image = Filled(2, 1, kBlack);
  fx.ApplyEffects(image, s, nullptr);
  EXPECT_EQ(*image.PixelPtr(0, 0), Color32(0, 255, 255));
  EXPECT_EQ(*image.PixelPtr(1, 0), Color32(255, 255, 255));
}

// Prepending each event reverses the log's order, so mid(before) drops exactly the lines that
// existed earlier.
QStringList Texts(const TLog& log) {
  QStringList out;
  for (const TLoggedEvent& e : log.Events()) out.prepend(e.Text);  // oldest first
  return out;
}

// The file holds one byte, so it exists while decoding is left to the loader callbacks. Each
// SetupWatermark call logs one line through texts, whose items replace the English defaults.
TEST(WatermarkSetup, LogsTranslatedLinesAndLoadsThePictureOnce) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("mark.png"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  TLog log;
  TTextStorage texts(nullptr, {QStringLiteral("Using watermark file \"%s\""),
                               QStringLiteral("Watermark file \"%s\" not found"),
                               QStringLiteral("Using watermark text")});
  texts.SetItems({QStringLiteral("Wasserzeichen \"%s\""), QStringLiteral("\"%s\" fehlt"),
                  QStringLiteral("Wasserzeichentext")});
  const int before = log.Count();

  TWatermarkInfo info;
  info.FileName = file;
  info.Alpha = 90;
  int loads = 0;
  TBatchEffects fx;
  // The loader is called once with the path. The MasterAlpha and DrawMode it sets give way to
  // Alpha 90 and dmBlend.
  fx.SetupWatermark(info, [&](const QString& path, TBitmap32& into) {
    ++loads;
    EXPECT_EQ(path, file);
    into = Filled(3, 2, kRed);
    into.MasterAlpha = 255;
    into.DrawMode = TDrawMode::dmOpaque;
    return true;
  }, &log, &texts);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(fx.WatermarkLayer().Width(), 3);
  EXPECT_EQ(fx.WatermarkLayer().MasterAlpha, 90);
  EXPECT_EQ(fx.WatermarkLayer().DrawMode, TDrawMode::dmBlend);

  // A failed load leaves the layer empty.
  fx.SetupWatermark(info, [&](const QString&, TBitmap32& into) {
    // Pixels written before the failure must not survive: the layer is empty afterwards, although
    // the "using" line is still logged.
    into = Filled(3, 2, kRed);
    return false;
  }, &log, &texts);
  EXPECT_TRUE(fx.WatermarkLayer().Empty());

  // A missing file is not loaded.
  info.FileName = dir.filePath(QStringLiteral("gone.png"));
  // The file does not exist, so the loader is never called, loads stays 1, and the "not found"
  // line is logged with the new path.
  fx.SetupWatermark(info, [&](const QString&, TBitmap32&) {
    ++loads;
    return true;
  }, &log, &texts);
  EXPECT_EQ(loads, 1);

  info.Mode = wmText;
  // With no text storage, the English line is logged.
  fx.SetupWatermark(info, {}, &log, nullptr);

  const QStringList lines = Texts(log).mid(before);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Wasserzeichen \"%1\"").arg(file),
                                QStringLiteral("Wasserzeichen \"%1\"").arg(file),
                                QStringLiteral("\"%1\" fehlt").arg(info.FileName),
                                QStringLiteral("Using watermark text")}));
}

// ApplyEffects logs nothing until debug info is on, then exactly its start and end lines. before
// is counted ahead of both calls, which works because the first call adds nothing.
TEST(ApplyEffectsTrace, WrittenOnlyWithDebugInfo) {
  TLog log;
  TBatchEffects fx;
  TBatchSettings s;
  TBitmap32 image = Filled(2, 2, kBlack);
  int before = log.Count();
  fx.ApplyEffects(image, s, &log);
  EXPECT_EQ(log.Count(), before);
  log.SetDebugInfo(true);
  fx.ApplyEffects(image, s, &log);
  EXPECT_EQ(Texts(log).mid(before), (QStringList{QStringLiteral("*** DEBUG: ApplyEffects(Bitmap)"),
                                                 QStringLiteral("*** DEBUG: ApplyEffects end")}));
}

}  // namespace
