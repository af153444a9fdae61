// Photoshop files: the merged picture of every colour mode (bitmap, grey,
// duotone, indexed, RGB, CMYK, L*a*b*), 8 and 16 bits, raw and run-length,
// CMYK through the file's profile, transparency taken off its white matte,
// and data that breaks off.
#include "ImageLoader/decoders/PhotoshopDecoder.h"
#include "tests/ImageLoader/codecs/CmykProfile.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <lcms2.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using codecs::CodecStatus;
using namespace rawtest;

namespace {

constexpr int kW = 19, kH = 7;

Psd Make(int mode, int depth, bool rle, std::vector<std::vector<int>> channels = {}) {
  Psd p;
  p.mode = mode;
  p.depth = depth;
  p.rle = rle;
  p.width = kW;
  p.height = kH;
  p.channels = std::move(channels);
  return p;
}

codecs::CodecResult Decode(const QByteArray& bytes, TBitmap32& b) {
  return pack::DecodePhotoshop(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                               kMaxBitmapPixels, b);
}

// A channel of samples from f(x, y) (0..1), at the depth's range.
std::vector<int> Channel(int depth, const std::function<double(int, int)>& f) {
  const int max = depth == 16 ? 65535 : depth == 8 ? 255 : 1;
  std::vector<int> c;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.push_back(int(std::lround(f(x, y) * max)));
  return c;
}

double Ramp(int x, int y, int k) { return ((x * 13 + y * 29 + k * 71) % 256) / 255.0; }

std::uint8_t To8(double unit) { return std::uint8_t(std::lround(unit * 255)); }

int Worst(const TBitmap32& b, const std::function<TColor32(int, int)>& want) {
  int worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const TColor32 got = b.PixelPtr(x, y)[0], w = want(x, y);
      for (int sh = 0; sh < 32; sh += 8) worst = std::max(worst, std::abs(int((got >> sh) & 255) - int((w >> sh) & 255)));
    }
  return worst;
}

// L*a*b* samples (ICC encoding, 16 bits) through Little CMS to sRGB.
TColor32 LabReference(double l, double a, double bb) {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  const cmsCIELab in{l, a, bb};
  TColor32 out = 0;
  cmsDoTransform(t, &in, &out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return out | 0xFF000000u;
}

// The fault: only RGB merged pictures were read; grey and CMYK (and the
// other modes) were refused. Every mode now comes out as peers show it.
TEST(Photoshop, EveryColourModeOfTheMergedPicture) {
  struct Case {
    const char* what;
    Psd psd;
    std::function<TColor32(int, int)> want;
    int tolerance;
  };
  std::vector<Case> cases;
  for (int depth : {8, 16})
    for (bool rle : {false, true}) {
      Psd grey = Make(kGrey, depth, rle, {Channel(depth, [](int x, int y) { return Ramp(x, y, 0); })});
      const auto greyWant = [](int x, int y) {
        const std::uint8_t v = To8(Ramp(x, y, 0));
        return Color32(v, v, v);
      };
      cases.push_back({"grey", grey, greyWant, 0});
      Psd duotone = grey;
      duotone.mode = kDuotone;
      duotone.colourData = QByteArray(40, '\x07');  // the duotone inks and curves: not needed to show it
      cases.push_back({"duotone", duotone, greyWant, 0});
      Psd rgb = Make(kRgb, depth, rle);
      for (int k = 0; k < 3; ++k) rgb.channels.push_back(Channel(depth, [k](int x, int y) { return Ramp(x, y, k); }));
      cases.push_back({"RGB", rgb, [](int x, int y) { return Color32(To8(Ramp(x, y, 0)), To8(Ramp(x, y, 1)), To8(Ramp(x, y, 2))); }, 0});
      // CMYK is stored inverted: 1 (all bits set) is no ink.
      Psd cmyk = Make(kCmyk, depth, rle);
      for (int k = 0; k < 4; ++k) cmyk.channels.push_back(Channel(depth, [k](int x, int y) { return Ramp(x, y, k); }));
      cases.push_back({"CMYK", cmyk,
                       [](int x, int y) {
                         const auto ink = [&](int k) { return std::uint16_t(std::lround((1 - Ramp(x, y, k)) * 65535)); };
                         return codecs::test::PlainCmyk(ink(0), ink(1), ink(2), ink(3));
                       },
                       1});
      // L*a*b*: L 0..100 over the range, a and b -128..127 with 128 (or
      // 0x8080) for 0. Colours within sRGB's reach (a and b within 40 of
      // neutral): there Little CMS's fast transform is exact to a unit.
      Psd lab = Make(kLab, depth, rle);
      const auto chroma = [](double r) { return (128 + (r - 0.5) * 80) / 255; };
      lab.channels.push_back(Channel(depth, [](int x, int y) { return Ramp(x, y, 0); }));
      for (int k = 1; k < 3; ++k)
        lab.channels.push_back(Channel(depth, [k, chroma](int x, int y) { return chroma(Ramp(x, y, k)); }));
      // What the stored (rounded) samples say.
      const auto stored = [depth](double v) {
        const double max = depth == 16 ? 65535 : 255;
        return std::round(v * max) / max;
      };
      cases.push_back({"L*a*b*", lab,
                       [chroma, stored](int x, int y) {
                         return LabReference(stored(Ramp(x, y, 0)) * 100, stored(chroma(Ramp(x, y, 1))) * 255 - 128,
                                             stored(chroma(Ramp(x, y, 2))) * 255 - 128);
                       },
                       2});
    }
  for (bool rle : {false, true}) {
    Psd bitmap = Make(kBitmap, 1, rle, {Channel(1, [](int x, int y) { return (x + y) % 3 == 0 ? 1.0 : 0.0; })});
    cases.push_back({"bitmap", bitmap, [](int x, int y) { return (x + y) % 3 == 0 ? 0xFF000000u : 0xFFFFFFFFu; }, 0});
    // Indexed: a colour table of 256 reds, greens and blues; index 5 transparent.
    Psd indexed = Make(kIndexed, 8, rle, {Channel(8, [](int x, int y) { return ((x + 2 * y) % 7) / 255.0; })});
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) indexed.colourData += char((i * (40 + 30 * c)) & 0xFF);
    indexed.resources = {{0x0417, QByteArray("\0\5", 2)}};
    cases.push_back({"indexed", indexed,
                     [](int x, int y) {
                       const int i = (x + 2 * y) % 7;
                       if (i == 5) return TColor32(0);
                       return Color32(std::uint8_t(i * 40), std::uint8_t(i * 70), std::uint8_t(i * 100));
                     },
                     0});
  }
  for (const Case& c : cases) {
    const std::string what = std::string(c.what) + " " + std::to_string(c.psd.depth) + "-bit" + (c.psd.rle ? " RLE" : "");
    TBitmap32 b;
    const codecs::CodecResult r = Decode(PhotoshopBytes(c.psd), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << what << ": " << r.reason;
    ASSERT_EQ(b.Width(), kW) << what;
    ASSERT_EQ(b.Height(), kH) << what;
    EXPECT_LE(Worst(b, c.want), c.tolerance) << what;
  }
  // The corners of L*a*b*: white, black, and a red for a positive a.
  EXPECT_EQ(LabReference(100, 0, 0) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_GT(RedComponent(LabReference(50, 60, 0)), GreenComponent(LabReference(50, 60, 0)) + 80);
}

// CMYK goes through the file's own ICC profile (image resource 1039): with
// it, pure cyan ink shows what that profile says (red), not cyan.
TEST(Photoshop, CmykThroughTheFilesProfile) {
  const std::vector<std::uint8_t> profile = codecs::test::MakeCmykProfile();
  ASSERT_FALSE(profile.empty());
  for (int depth : {8, 16}) {
    Psd cmyk = Make(kCmyk, depth, true);
    for (int k = 0; k < 4; ++k) cmyk.channels.push_back(Channel(depth, [k](int x, int y) { return Ramp(x, y, k); }));
    cmyk.resources = {{0x03ED, QByteArray(7, 'x')},
                      {0x040F, QByteArray(reinterpret_cast<const char*>(profile.data()), qsizetype(profile.size()))}};
    std::vector<std::uint16_t> inks;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int k = 0; k < 4; ++k) inks.push_back(std::uint16_t(std::lround((1 - Ramp(x, y, k)) * 65535)));
    const std::vector<TColor32> want = codecs::test::CmykThroughProfile(profile, inks);
    TBitmap32 b;
    ASSERT_EQ(Decode(PhotoshopBytes(cmyk), b).status, CodecStatus::Ok) << depth;
    EXPECT_LE(Worst(b, [&](int x, int y) { return want[std::size_t(y * kW + x)]; }), 2) << depth;
  }
  const TColor32 cyan = codecs::test::CmykThroughProfile(profile, 65535, 0, 0, 0);
  EXPECT_GT(RedComponent(cyan), GreenComponent(cyan) + 60);
}

// A merged picture with transparency stores its colours blended over white
// (for CMYK: over no ink); every mode gets its colours back.
TEST(Photoshop, TransparencyIsTakenOffTheWhiteMatte) {
  const auto alpha = [](int x, int y) { return 0.25 + 0.75 * ((x + y) % 4) / 3.0; };
  for (int depth : {8, 16}) {
    // Grey with alpha, the document stating one layer with transparency.
    Psd grey = Make(kGrey, depth, false);
    grey.layers = -1;
    grey.channels.push_back(Channel(depth, [&](int x, int y) {
      return alpha(x, y) * Ramp(x, y, 0) + (1 - alpha(x, y));
    }));
    grey.channels.push_back(Channel(depth, alpha));
    TBitmap32 b;
    ASSERT_EQ(Decode(PhotoshopBytes(grey), b).status, CodecStatus::Ok) << depth;
    EXPECT_LE(Worst(b,
                    [&](int x, int y) {
                      const std::uint8_t v = To8(Ramp(x, y, 0));
                      return Color32(v, v, v, To8(alpha(x, y)));
                    }),
              3)
        << depth;
    // CMYK with alpha: stored inverted, so "white" is all ones.
    Psd cmyk = Make(kCmyk, depth, true);
    cmyk.layers = -1;
    for (int k = 0; k < 4; ++k)
      cmyk.channels.push_back(Channel(depth, [&, k](int x, int y) {
        return alpha(x, y) * Ramp(x, y, k) + (1 - alpha(x, y));
      }));
    cmyk.channels.push_back(Channel(depth, alpha));
    ASSERT_EQ(Decode(PhotoshopBytes(cmyk), b).status, CodecStatus::Ok) << depth;
    EXPECT_LE(Worst(b,
                    [&](int x, int y) {
                      const auto ink = [&](int k) { return std::uint16_t(std::lround((1 - Ramp(x, y, k)) * 65535)); };
                      const TColor32 c = codecs::test::PlainCmyk(ink(0), ink(1), ink(2), ink(3));
                      return (c & 0xFFFFFFu) | std::uint32_t(To8(alpha(x, y))) << 24;
                    }),
              3)
        << depth;
    // A saved selection beside an ordinary layer is no transparency.
    grey.layers = 1;
    ASSERT_EQ(Decode(PhotoshopBytes(grey), b).status, CodecStatus::Ok) << depth;
    EXPECT_EQ(AlphaComponent(b.PixelPtr(0, 0)[0]), 255u) << depth;
  }
}

// The fault: a document with no layer section and a fourth channel (a
// saved selection or spot colour beside RGB) was read as if that channel
// were transparency: mostly white with blobs. The first extra channel is
// the merged picture's transparency only when the document says so: a
// negative layer count (where 16-bit documents keep it too) or a block of
// the layer section; otherwise extra channels are no part of the picture,
// which is then the picture of the colours alone.
TEST(Photoshop, ExtraChannelsAreTransparencyOnlyWhenTheDocumentSaysSo) {
  const auto selection = [](int x, int y) { return ((x * 7 + y * 3) % 5) / 4.0; };
  const struct {
    const char* what;
    std::optional<int> layers;
    bool layersInBlock;
    const char* block;  // a tagged block of the layer section, or none
    bool transparent;
  } cases[] = {
      {"no layer section", std::nullopt, false, nullptr, false},
      {"one layer on a background", 1, false, nullptr, false},
      {"one layer on a background, counted in a block", 1, true, nullptr, false},
      {"a layer with transparency", -1, false, nullptr, true},
      {"a layer with transparency, counted in a block", -1, true, nullptr, true},
      {"no layers, transparency said by a block", std::nullopt, false, "Mtrn", true},
      {"no layers, transparency said by a 16-bit block", std::nullopt, false, "Mt16", true},
  };
  for (const int mode : {kGrey, kRgb, kCmyk})
    for (const int depth : {8, 16}) {
      Psd colours = Make(mode, depth, true);
      const int count = mode == kRgb ? 3 : mode == kCmyk ? 4 : 1;
      for (int k = 0; k < count; ++k)
        colours.channels.push_back(Channel(depth, [k](int x, int y) { return Ramp(x, y, k); }));
      TBitmap32 alone;
      ASSERT_EQ(Decode(PhotoshopBytes(colours), alone).status, CodecStatus::Ok);
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode) + ", " + std::to_string(depth) + " bits");
        Psd psd = colours;
        psd.channels.push_back(Channel(depth, selection));
        psd.layers = c.layers;
        psd.layersInBlock = c.layersInBlock;
        if (c.block) psd.sectionBlocks.append({QByteArray(c.block), QByteArray()});
        TBitmap32 b;
        ASSERT_EQ(Decode(PhotoshopBytes(psd), b).status, CodecStatus::Ok);
        if (!c.transparent) {
          EXPECT_EQ(Worst(b, [&](int x, int y) { return alone.PixelPtr(x, y)[0]; }), 0);
          continue;
        }
        int worst = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x)
            worst = std::max(worst, std::abs(int(AlphaComponent(b.PixelPtr(x, y)[0])) - To8(selection(x, y))));
        EXPECT_LE(worst, 1);
      }
    }
}

// Run-length data that breaks off, or 16-bit data cut short: the rows that
// came stay, the rest is black, and the file is reported as damaged.
TEST(Photoshop, DataThatBreaksOffKeepsWhatCame) {
  Psd grey = Make(kGrey, 16, false, {Channel(16, [](int x, int y) { return Ramp(x, y, 0); })});
  QByteArray raw = PhotoshopBytes(grey);
  raw.chop(kW * 2 * 2 + 3);  // the last two rows and a bit
  TBitmap32 b;
  codecs::CodecResult r = Decode(raw, b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_EQ(GreenComponent(b.PixelPtr(3, 0)[0]), To8(Ramp(3, 0, 0)));
  EXPECT_EQ(b.PixelPtr(3, kH - 1)[0], 0xFF000000u);

  Psd rgb = Make(kRgb, 8, true);
  for (int k = 0; k < 3; ++k) rgb.channels.push_back(Channel(8, [k](int x, int y) { return Ramp(x, y, k); }));
  QByteArray rle = PhotoshopBytes(rgb);
  rle.chop(5);  // inside the blue channel's last row
  r = Decode(rle, b);
  ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
  EXPECT_EQ(b.PixelPtr(2, 1)[0], Color32(To8(Ramp(2, 1, 0)), To8(Ramp(2, 1, 1)), To8(Ramp(2, 1, 2))));
  EXPECT_EQ(BlueComponent(b.PixelPtr(kW - 1, kH - 1)[0]), 0u);
}

}  // namespace
