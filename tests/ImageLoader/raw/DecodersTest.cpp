// Targa, Photoshop and JPEG 2000 pictures decoded by content, and what
// damaged or hostile ones do.
#include "ImageLoader/decoders/StbDecoder.h"
#include "ImageLoader/raw/PackDecode.h"
#include "ImageLoader/raw/PackFormat.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace rawtest;
using codecs::CodecStatus;

namespace {

pack::TPackDecodeResult Decode(const QByteArray& bytes, TBitmap32& b, const QString& name = QStringLiteral("x.tga"),
                               std::int64_t maxPixels = kMaxBitmapPixels) {
  pack::TPackDecodeOptions o;
  o.MaxPixels = maxPixels;
  return pack::DecodePackPicture(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                                 name, o, b);
}

TEST(TargaAndPhotoshop, EveryLayoutComesOutUpright) {
  const TBitmap32 picture = Quadrants(40, 30, true);
  struct Case {
    const char* what;
    QByteArray bytes;
    pack::TPackFormat format;
    bool alpha;
  } cases[] = {
      {"Targa 24 bits, bottom-up", TargaBytes(picture, TargaKind::Rgb24BottomUp), pack::TPackFormat::Targa, false},
      {"Targa 32 bits, top-down", TargaBytes(picture, TargaKind::Rgba32TopDown), pack::TPackFormat::Targa, true},
      {"Targa run-length", TargaBytes(picture, TargaKind::Rle24), pack::TPackFormat::Targa, false},
      {"Photoshop raw", PhotoshopBytes(picture, false, false), pack::TPackFormat::Photoshop, false},
      {"Photoshop RLE with alpha", PhotoshopBytes(picture, true, true), pack::TPackFormat::Photoshop, true},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(c.bytes, b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
    EXPECT_EQ(r.Format, c.format) << c.what;
    ASSERT_EQ(b.Width(), 40) << c.what;
    ASSERT_EQ(b.Height(), 30) << c.what;
    if (!c.alpha) {
      EXPECT_EQ(CornersOf(b), UprightCorners(1)) << c.what;
    }
    // Exact pixels, alpha included where the file has it; a matted
    // Photoshop composite gives its colours back to within rounding.
    const bool matted = c.alpha && c.format == pack::TPackFormat::Photoshop;
    for (int y : {0, 14, 15, 29})
      for (int x : {0, 19, 20, 39}) {
        const TColor32 want = c.alpha ? picture.PixelPtr(x, y)[0] : SetAlpha(picture.PixelPtr(x, y)[0], 255);
        const TColor32 got = b.PixelPtr(x, y)[0];
        if (!matted) {
          ASSERT_EQ(got, want) << c.what << " at " << x << "," << y;
          continue;
        }
        ASSERT_EQ(AlphaComponent(got), AlphaComponent(want)) << c.what << " at " << x << "," << y;
        if (AlphaComponent(want) < 64) continue;
        EXPECT_NEAR(RedComponent(got), RedComponent(want), 3) << c.what << " at " << x << "," << y;
        EXPECT_NEAR(GreenComponent(got), GreenComponent(want), 3) << c.what << " at " << x << "," << y;
        EXPECT_NEAR(BlueComponent(got), BlueComponent(want), 3) << c.what << " at " << x << "," << y;
      }
  }
}

// The fault: a fourth channel was always taken for transparency, so a flat
// document with a saved selection came out partly transparent, its colours
// "unmatted" from white. Only a negative layer count makes it transparency.
TEST(TargaAndPhotoshop, AFourthChannelIsTransparencyOnlyWhenTheLayersSaySo) {
  const TBitmap32 picture = Quadrants(40, 30, true);
  struct Case {
    const char* what;
    std::optional<int> layers;
    bool transparent;
  } cases[] = {
      {"no layer section", std::nullopt, true},
      {"one layer with transparency", -1, true},
      {"three layers with transparency", -3, true},
      {"a background layer and a saved selection", 1, false},
      {"two layers and a saved selection", 2, false},
  };
  for (const Case& c : cases)
    for (bool rle : {false, true}) {
      TBitmap32 b;
      const pack::TPackDecodeResult r = Decode(PhotoshopBytes(picture, rle, true, c.layers), b, QStringLiteral("x.psd"));
      ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
      ASSERT_EQ(b.Width(), 40) << c.what;
      for (int y : {0, 14, 15, 29})
        for (int x : {0, 19, 20, 39}) {
          const TColor32 want = picture.PixelPtr(x, y)[0], got = b.PixelPtr(x, y)[0];
          EXPECT_EQ(AlphaComponent(got), c.transparent ? AlphaComponent(want) : 255u)
              << c.what << (rle ? " RLE" : "") << " at " << x << "," << y;
          if (c.transparent && AlphaComponent(want) < 64) continue;
          EXPECT_NEAR(RedComponent(got), RedComponent(want), 3) << c.what << " at " << x << "," << y;
          EXPECT_NEAR(BlueComponent(got), BlueComponent(want), 3) << c.what << " at " << x << "," << y;
        }
    }
}

QByteArray Be32Bytes(int n) {
  QByteArray b;
  for (int shift : {24, 16, 8, 0}) b += char((n >> shift) & 0xFF);
  return b;
}

// A Photoshop file with these image resources (blocks of id and data).
QByteArray WithResources(const QByteArray& psd, const QList<QPair<int, QByteArray>>& blocks) {
  QByteArray section;
  for (const auto& [id, data] : blocks) {
    section += "8BIM";
    section += char(id >> 8);
    section += char(id & 0xFF);
    section += QByteArray(2, '\0');  // empty name, padded
    const int n = int(data.size());
    section += Be32Bytes(n);
    section += data;
    if (n % 2) section += '\0';
  }
  const int n = int(section.size());
  // The colour mode data is empty: the resources' length follows at 30.
  return psd.left(30) + Be32Bytes(n) + section + psd.mid(34);
}

// The fault: a layered document saved without "maximize compatibility"
// holds a blank merged picture, which came out as the picture. It is now
// refused with a reason; a merged picture the file calls real still loads.
TEST(TargaAndPhotoshop, AFileWithoutItsMergedPictureIsRefused) {
  const TBitmap32 picture = Quadrants(40, 30);
  const QByteArray psd = PhotoshopBytes(picture, true, false, 2);
  // Version information: version, "has real merged data", then names we leave out.
  const auto version = [](bool merged) { return QByteArray("\0\0\0\1", 4) + char(merged ? 1 : 0) + QByteArray(4, '\0'); };
  const QByteArray other(7, 'x');  // an odd-sized block before it
  struct Case {
    const char* what;
    QByteArray bytes;
    bool loads;
  } cases[] = {
      {"no resources", psd, true},
      {"real merged picture", WithResources(psd, {{0x03ED, other}, {0x0421, version(true)}}), true},
      {"other resources only", WithResources(psd, {{0x03ED, other}}), true},
      {"merged picture not real", WithResources(psd, {{0x03ED, other}, {0x0421, version(false)}}), false},
      {"version information cut short", WithResources(psd, {{0x0421, QByteArray(4, '\0')}}), true},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(c.bytes, b, QStringLiteral("x.psd"));
    if (c.loads) {
      ASSERT_EQ(r.status, CodecStatus::Ok) << c.what << ": " << r.reason;
      EXPECT_EQ(CornersOf(b), UprightCorners(1)) << c.what;
    } else {
      EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat) << c.what;
      EXPECT_NE(r.reason.find("merged picture"), std::string::npos) << r.reason;
      EXPECT_TRUE(b.Empty()) << c.what;
    }
  }
}

// The fault: a Targa file storing its rows right to left came out mirrored.
TEST(TargaAndPhotoshop, RowsStoredRightToLeftComeOutUpright) {
  const TBitmap32 picture = Quadrants(40, 30, true);
  TBitmap32 mirrored;
  ASSERT_TRUE(mirrored.SetSize(40, 30));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) mirrored.PixelPtr(39 - x, y)[0] = picture.PixelPtr(x, y)[0];
  for (TargaKind kind : {TargaKind::Rgb24BottomUp, TargaKind::Rgba32TopDown, TargaKind::Rle24}) {
    QByteArray tga = TargaBytes(mirrored, kind);
    tga[17] = char(tga[17] | 0x10);
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(tga, b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << int(kind) << ": " << r.reason;
    EXPECT_EQ(CornersOf(b), UprightCorners(1)) << int(kind);
    EXPECT_EQ(b.PixelPtr(0, 0)[0] & 0xFFFFFF, picture.PixelPtr(0, 0)[0] & 0xFFFFFF) << int(kind);
    EXPECT_EQ(b.PixelPtr(39, 29)[0] & 0xFFFFFF, picture.PixelPtr(39, 29)[0] & 0xFFFFFF) << int(kind);
  }
  // Cut short, the rows that came are mirrored all the same.
  QByteArray cut = TargaBytes(mirrored, TargaKind::Rgba32TopDown);
  cut[17] = char(cut[17] | 0x10);
  TBitmap32 b;
  ASSERT_EQ(Decode(cut.left(cut.size() - 40 * 4 * 10), b).status, CodecStatus::Partial);
  EXPECT_EQ(Nearest(b.PixelPtr(2, 2)[0]), kRed);
  EXPECT_EQ(Nearest(b.PixelPtr(37, 2)[0]), kGreen);
}

TEST(TargaAndPhotoshop, GreyTargaAndTheNameRule) {
  const QByteArray grey = TargaBytes(Quadrants(16, 16), TargaKind::Grey8);
  TBitmap32 b;
  ASSERT_TRUE(Decode(grey, b).Succeeded());
  const TColor32 c = b.PixelPtr(0, 0)[0];
  EXPECT_EQ(RedComponent(c), GreenComponent(c));
  EXPECT_EQ(RedComponent(c), BlueComponent(c));
  // Without a footer a Targa file is known by its name alone.
  EXPECT_EQ(Decode(grey, b, QStringLiteral("x.dat")).Format, pack::TPackFormat::Unknown);
  EXPECT_TRUE(b.Empty());
  // A Targa 2.0 footer names it whatever the name.
  QByteArray footed = grey + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.") + '\0';
  EXPECT_TRUE(Decode(footed, b, QStringLiteral("x.dat")).Succeeded());
}

// A Targa with a colour map of 24-bit entries whose first entry index is
// `first`, top-down. Colour-mapped: 8-bit indices into the map, the
// quadrants' colours being entries first .. first + 3 (and `low`, an index
// below first, in the top-left pixel). Otherwise the map is there, but the
// picture stores its own 24-bit colours.
QByteArray MappedTarga(const TBitmap32& p, int first, bool mapped, int low = -1) {
  const TColor32 colours[] = {kRed, kGreen, kBlue, kWhite};
  QByteArray b;
  b += char(0);
  b += char(1);  // a colour map
  b += char(mapped ? 1 : 2);
  b += char(first & 0xFF), b += char(first >> 8);
  b += char(4), b += char(0);
  b += char(24);
  b += QByteArray(4, '\0');
  b += char(p.Width()), b += char(0), b += char(p.Height()), b += char(0);
  b += char(mapped ? 8 : 24);
  b += char(0x20);  // top-down
  for (TColor32 c : colours) b += char(BlueComponent(c)), b += char(GreenComponent(c)), b += char(RedComponent(c));
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const TColor32 c = p.PixelPtr(x, y)[0];
      if (!mapped) {
        b += char(BlueComponent(c)), b += char(GreenComponent(c)), b += char(RedComponent(c));
        continue;
      }
      const int entry = int(std::find(std::begin(colours), std::end(colours), c) - std::begin(colours));
      b += char(x == 0 && y == 0 && low >= 0 ? low : first + entry);
    }
  return b;
}

// Index i of a colour map that starts at entry `first` is the map's entry
// i - first (read before as entry i, so every colour came out shifted). An
// index below the map is black, as common readers show it. A colour map
// beside a picture that stores its own colours is passed over, not refused.
TEST(TargaAndPhotoshop, TargaColourMapsStartingPastZeroOrUnused) {
  const TBitmap32 picture = Quadrants(8, 6);
  struct Case {
    const char* what;
    int first;
    bool mapped;
  } cases[] = {
      {"map from entry 0", 0, true},
      {"map from entry 39", 39, true},
      {"map from entry 200", 200, true},
      {"unused map beside 24-bit colours", 0, false},
      {"unused map from entry 7 beside 24-bit colours", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(MappedTarga(picture, c.first, c.mapped), b);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    ASSERT_EQ(b.Width(), 8);
    ASSERT_EQ(b.Height(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(b.PixelPtr(x, y)[0], picture.PixelPtr(x, y)[0]) << x << "," << y;
    int w = 0, h = 0;
    const QByteArray bytes = MappedTarga(picture, c.first, c.mapped);
    EXPECT_TRUE(pack::ReadTargaSize(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    std::size_t(bytes.size()), w, h));
    EXPECT_EQ(w, 8);
  }
  TBitmap32 b;
  ASSERT_EQ(Decode(MappedTarga(picture, 39, true, 2), b).status, CodecStatus::Ok);
  EXPECT_EQ(b.PixelPtr(0, 0)[0], 0xFF000000u);
  EXPECT_EQ(b.PixelPtr(1, 0)[0], kRed);
}

TEST(TargaAndPhotoshop, DamagedFilesFailOrLoadPartly) {
  const TBitmap32 picture = Quadrants(40, 30);
  const QByteArray psd = PhotoshopBytes(picture, false, false);
  const QByteArray tga = TargaBytes(picture, TargaKind::Rgb24BottomUp);
  QByteArray psb = psd, cmyk = psd, multichannel = psd, zip = psd, depth = psd;
  psb[5] = 2;
  cmyk[25] = 4;  // with its 3 channels
  multichannel[25] = 7;
  zip[26 + 12 + 1] = 2;
  depth[23] = 32;
  // Headers announcing pictures far larger than the file could hold:
  // 16000 x 16000 (within the pixel cap) and 65535 x 65535 (over it).
  QByteArray big = tga.left(18), huge = tga.left(18);
  big[12] = big[14] = char(0x80);
  big[13] = big[15] = char(0x3E);
  huge[12] = huge[13] = huge[14] = huge[15] = char(0xFF);
  QByteArray bigPsd = psd.left(26 + 12 + 2);
  for (int i : {14, 15, 18, 19}) bigPsd[i] = 0;
  for (int i : {16, 17, 20, 21}) bigPsd[i] = char(0x3F);  // 16191 x 16191
  const QString p = QStringLiteral("x.psd"), t = QStringLiteral("x.tga");
  struct Case {
    const char* what;
    QByteArray bytes;
    QString name;
    CodecStatus status;
  } cases[] = {
      {"bad PSD signature", QByteArray("8BPX") + psd.mid(4), p, CodecStatus::UnknownFormat},
      {"PSB version", psb, p, CodecStatus::UnsupportedFormat},
      {"CMYK mode with 3 channels", cmyk, p, CodecStatus::Corrupt},
      {"multichannel mode", multichannel, p, CodecStatus::UnsupportedFormat},
      {"ZIP compression", zip, p, CodecStatus::UnsupportedFormat},
      {"32 bits per channel", depth, p, CodecStatus::UnsupportedFormat},
      {"PSD header only", psd.left(20), p, CodecStatus::Corrupt},
      {"PSD without its data", psd.left(26 + 12 + 2), p, CodecStatus::Corrupt},
      {"big PSD, no data", bigPsd, p, CodecStatus::Corrupt},
      {"Targa header only", tga.left(18), t, CodecStatus::Corrupt},
      {"big Targa, no data", big, t, CodecStatus::Corrupt},
      {"huge Targa", huge, t, CodecStatus::TooLarge},
      {"Targa of 10 bytes", tga.left(10), t, CodecStatus::Corrupt},
      {"PSD cut in its data", psd.left(psd.size() - 500), p, CodecStatus::Partial},
      {"Targa cut in its data", tga.left(tga.size() - 500), t, CodecStatus::Partial},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(c.bytes, b, c.name);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.reason;
    EXPECT_FALSE(r.reason.empty()) << c.what;
    if (c.status == CodecStatus::Partial) {
      EXPECT_EQ(b.Width(), 40) << c.what;
    } else {
      EXPECT_TRUE(b.Empty()) << c.what;
    }
  }
}

TEST(TargaAndPhotoshop, ColoursNoWhiteMatteExplainsAreClamped) {
  // A half-transparent pixel stored darker than any colour blended over
  // white could be: its colour comes out black, not wrapped around.
  TBitmap32 picture = Quadrants(4, 2);
  picture.Clear(0xFF000000u);
  QByteArray psd = PhotoshopBytes(picture, false, true);
  const qsizetype pixels = 8, planes = psd.size() - 4 * pixels;  // raw planes end the file
  psd[planes] = 0;                         // red of pixel (0, 0)
  psd[planes + 3 * pixels] = char(128);   // its alpha
  psd[planes + 1] = char(200);             // pixel (1, 0): red 200 over white at alpha 128
  psd[planes + 3 * pixels + 1] = char(128);
  TBitmap32 b;
  ASSERT_TRUE(Decode(psd, b, QStringLiteral("m.psd")).Succeeded());
  EXPECT_EQ(RedComponent(b.PixelPtr(0, 0)[0]), 0);
  EXPECT_EQ(AlphaComponent(b.PixelPtr(0, 0)[0]), 128);
  EXPECT_NEAR(RedComponent(b.PixelPtr(1, 0)[0]), 145, 1);  // 255 - (255 - 200) * 255 / 128
}

TEST(TargaAndPhotoshop, ThePixelCapIsCheckedFirst) {
  const QByteArray psd = PhotoshopBytes(Quadrants(40, 30), false, false);
  TBitmap32 b;
  const pack::TPackDecodeResult r = Decode(psd, b, QStringLiteral("x.psd"), 40 * 30 - 1);
  EXPECT_EQ(r.status, CodecStatus::TooLarge);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(Decode(TargaBytes(Quadrants(40, 30), TargaKind::Rle24), b, QStringLiteral("x.tga"), 1000).status,
            CodecStatus::TooLarge);
}

TEST(Jpeg2000, FilesAndCodestreamsByContent) {
  QTemporaryDir dir;
  const TBitmap32 picture = Quadrants(48, 32);
  struct Case {
    const char* name;
    bool jp2, grey;
  } cases[] = {{"a.jpg", true, false}, {"b.tif", false, false}, {"c.png", true, true}, {"d.j2c", false, false}};
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(WriteJpeg2000(path, picture, c.jp2, c.grey)) << c.name;
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(ReadBytes(path), b, path);
    ASSERT_TRUE(r.Succeeded()) << c.name << ": " << r.reason;
    EXPECT_EQ(r.Format, pack::TPackFormat::Jpeg2000);
    ASSERT_EQ(b.Width(), 48);
    ASSERT_EQ(b.Height(), 32);
    if (c.grey) {
      const TColor32 p = b.PixelPtr(5, 5)[0];
      EXPECT_EQ(RedComponent(p), BlueComponent(p)) << c.name;
    } else {
      // Lossless: every pixel as written.
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) ASSERT_EQ(b.PixelPtr(x, y)[0], picture.PixelPtr(x, y)[0]) << c.name;
    }
  }
}

TEST(Jpeg2000, DamagedFilesFail) {
  QTemporaryDir dir;
  const QString path = dir.filePath("d.jp2");
  ASSERT_TRUE(WriteJpeg2000(path, Quadrants(64, 64), true));
  const QByteArray whole = ReadBytes(path);
  for (const QByteArray& bytes : {whole.left(60), whole.left(whole.size() / 2), whole.left(whole.size() - 10)}) {
    TBitmap32 b;
    const pack::TPackDecodeResult r = Decode(bytes, b, path);
    EXPECT_FALSE(r.Succeeded()) << bytes.size();
    EXPECT_TRUE(b.Empty());
  }
  TBitmap32 b;
  EXPECT_EQ(Decode(whole, b, path, 64 * 64 - 1).status, CodecStatus::TooLarge);
}

TEST(PackFormats, PhotoCdAndUnknownContentAreRefusedWithAReason) {
  QByteArray pcd(4096, '\0');
  pcd.replace(2048, 7, "PCD_IPI");
  TBitmap32 b;
  pack::TPackDecodeResult r = Decode(pcd, b, QStringLiteral("x.pcd"));
  EXPECT_EQ(r.Format, pack::TPackFormat::PhotoCd);
  EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat);
  r = Decode(QByteArray(300, 'x'), b, QStringLiteral("x.cr2"));
  EXPECT_EQ(r.status, CodecStatus::UnknownFormat);
  EXPECT_FALSE(r.reason.empty());
}

}  // namespace
