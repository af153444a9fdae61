// Files cut short, in every format we decode: the pixels their data no
// longer reaches come out the same on every run, never as whatever memory
// held. Fresh heap memory is filled with a pattern (glibc's perturbation;
// AddressSanitizer fills small blocks with 0xBE of its own), and so is the
// bitmap the picture is decoded into: no pattern may reach the picture, and
// two runs under two patterns give the same picture.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/raw/PackDecode.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace rawtest;
using codecs::CodecStatus;

namespace {

// Every block malloc hands out from here on holds ~perturb in each byte
// (glibc; a no-op under the sanitizer, whose own fill is 0xBE).
class HeapPattern {
 public:
  explicit HeapPattern(int perturb) { mallopt(M_PERTURB, perturb); }
  ~HeapPattern() { mallopt(M_PERTURB, 0); }
  HeapPattern(const HeapPattern&) = delete;
  HeapPattern& operator=(const HeapPattern&) = delete;
};

QByteArray Bytes(const std::vector<std::uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size())); }

QByteArray Encoded(codecs::ImageFormat f, const TBitmap32& picture) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(codecs::EncodeImage(f, picture, {}, out).Succeeded());
  return Bytes(out);
}

void Put16(QByteArray& b, int v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); }
void Put32(QByteArray& b, std::uint32_t v) { Put16(b, int(v & 0xFFFF)), Put16(b, int(v >> 16)); }

// A BITMAPINFOHEADER of 8-bit RLE with the quadrant colours as its palette,
// each row a run per quadrant half, bottom-up; with the file header or as
// an icon's image (height doubled, no file header).
QByteArray Rle8Dib(int w, int h, bool icon) {
  QByteArray data;
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    const int left = y < h / 2 ? 0 : 2;
    data += char(w / 2), data += char(left);
    data += char(w - w / 2), data += char(left + 1);
    data += char(0), data += char(0);  // end of line
  }
  data += char(0), data += char(1);  // end of picture
  QByteArray b;
  Put32(b, 40);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(icon ? 2 * h : h));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 1);  // BI_RLE8
  Put32(b, std::uint32_t(data.size()));
  Put32(b, 0), Put32(b, 0);
  Put32(b, 4), Put32(b, 0);
  for (TColor32 c : {kRed, kGreen, kBlue, kWhite}) Put32(b, c & 0xFFFFFF);
  return b + data;
}

QByteArray Rle8Bmp(int w, int h) {
  const QByteArray dib = Rle8Dib(w, h, false);
  QByteArray b("BM");
  Put32(b, std::uint32_t(14 + dib.size()));
  Put32(b, 0);
  Put32(b, 14 + 40 + 16);
  return b + dib;
}

// An icon holding one image.
QByteArray Icon(const QByteArray& image, int w, int h) {
  QByteArray b;
  Put16(b, 0), Put16(b, 1), Put16(b, 1);
  b += char(w), b += char(h), b += char(0), b += char(0);
  Put16(b, 1), Put16(b, 32);
  Put32(b, std::uint32_t(image.size()));
  Put32(b, 22);
  return b + image;
}

QByteArray FileBytes(const std::function<bool(const QString&)>& write) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f"));
  if (!write(path)) return {};
  return ReadBytes(path);
}

struct Sample {
  const char* what;
  QByteArray bytes;
  const char* name;  // the file name (Targa is known by it)
  bool givesAPicture = true;  // a file cut short still gives a picture (else it is refused)
};

// An uncompressed RGB TIFF of two rows a strip, its directory before the
// pixels (as libtiff writes it last, a cut would take it away).
QByteArray StripTiff(const TBitmap32& p) {
  const int w = p.Width(), h = p.Height();
  const int strips = (h + 1) / 2;
  constexpr int kEntries = 9;
  const std::uint32_t ifd = 8, extra = ifd + 2 + kEntries * 12 + 4;
  const std::uint32_t offsets = extra + 6, counts = offsets + 4 * std::uint32_t(strips);
  const std::uint32_t pixels = counts + 4 * std::uint32_t(strips);
  QByteArray b("II*\0", 4);
  Put32(b, ifd);
  Put16(b, kEntries);
  const auto entry = [&](int tag, int type, std::uint32_t count, std::uint32_t value) {
    Put16(b, tag), Put16(b, type), Put32(b, count);
    if (type == 3 && count == 1)
      Put16(b, int(value)), Put16(b, 0);
    else
      Put32(b, value);
  };
  entry(256, 4, 1, std::uint32_t(w));
  entry(257, 4, 1, std::uint32_t(h));
  entry(258, 3, 3, extra);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, std::uint32_t(strips), offsets);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, 2);
  entry(279, 4, std::uint32_t(strips), counts);
  Put32(b, 0);
  Put16(b, 8), Put16(b, 8), Put16(b, 8);
  for (int s = 0; s < strips; ++s) Put32(b, pixels + std::uint32_t(s * 2 * w * 3));
  for (int s = 0; s < strips; ++s) Put32(b, std::uint32_t(std::min(2, h - 2 * s) * w * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor32 c = p.PixelPtr(x, y)[0];
      b += char(RedComponent(c)), b += char(GreenComponent(c)), b += char(BlueComponent(c));
    }
  return b;
}

std::vector<Sample> Samples() {
  constexpr int W = 24, H = 16;
  const TBitmap32 picture = Quadrants(W, H);
  const TBitmap32 withAlpha = Quadrants(W, H, true);
  Psd indexed;
  indexed.mode = kIndexed, indexed.width = W, indexed.height = H;
  indexed.channels.resize(1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) indexed.channels[0].push_back((y >= H / 2 ? 2 : 0) + (x >= W / 2 ? 1 : 0));
  for (TColor32 c : {kRed, kGreen, kBlue, kWhite}) indexed.colourData += char(RedComponent(c));
  indexed.colourData += QByteArray(252, '\0');
  for (TColor32 c : {kRed, kGreen, kBlue, kWhite}) indexed.colourData += char(GreenComponent(c));
  indexed.colourData += QByteArray(252, '\0');
  for (TColor32 c : {kRed, kGreen, kBlue, kWhite}) indexed.colourData += char(BlueComponent(c));
  indexed.colourData += QByteArray(252, '\0');
  const QByteArray bmp32 = Encoded(codecs::ImageFormat::Bmp, withAlpha);
  QByteArray iconDib = bmp32.mid(14);
  iconDib[8] = char(2 * H);
  iconDib += QByteArray(4 * H, '\0');  // the AND mask
  return {
      {"Targa 24 bits", TargaBytes(picture, TargaKind::Rgb24BottomUp), "p.tga"},
      {"Targa 32 bits", TargaBytes(withAlpha, TargaKind::Rgba32TopDown), "p.tga"},
      {"Targa run-length", TargaBytes(picture, TargaKind::Rle24), "p.tga"},
      {"Targa grey", TargaBytes(picture, TargaKind::Grey8), "p.tga"},
      {"BMP run-length", Rle8Bmp(W, H), "p.bmp"},
      {"BMP 32 bits", bmp32, "p.bmp"},
      {"ICO run-length", Icon(Rle8Dib(W, H, true), W, H), "p.ico"},
      {"ICO 32 bits", Icon(iconDib, W, H), "p.ico"},
      {"ICO holding a PNG", Icon(Encoded(codecs::ImageFormat::Png, withAlpha), W, H), "p.ico"},
      {"Photoshop raw", PhotoshopBytes(picture, false, false), "p.psd"},
      {"Photoshop RLE with alpha", PhotoshopBytes(withAlpha, true, true), "p.psd"},
      {"Photoshop indexed", PhotoshopBytes(indexed), "p.psd"},
      {"Photoshop with layers", PhotoshopBytes(picture, true, false, 1), "p.psd"},
      {"TIFF", StripTiff(picture), "p.tif"},
      {"GIF", Encoded(codecs::ImageFormat::Gif, picture), "p.gif"},
      {"PNG", Encoded(codecs::ImageFormat::Png, withAlpha), "p.png"},
      {"JPEG", Encoded(codecs::ImageFormat::Jpeg, picture), "p.jpg"},
      {"JPEG 2000", FileBytes([&](const QString& p) { return WriteJpeg2000(p, picture, true); }), "p.jp2", false},
      {"JPEG 2000 codestream", FileBytes([&](const QString& p) { return WriteJpeg2000(p, picture, false); }), "p.j2k",
       false},
      {"DNG", FileBytes([](const QString& p) { return WriteDng(p, DngFixture{}); }), "p.dng", false},
      {"lossy DNG", FileBytes([](const QString& p) { return WriteLossyDng(p, 64, 48); }), "p.dng", false},
  };
}

constexpr TColor32 kPattern = 0xBEBEBEBE;

struct Outcome {
  CodecStatus status = CodecStatus::Ok;
  std::string reason;
  TBitmap32 bitmap;
};

// Decodes into a bitmap of the declared size that holds fill in every byte,
// with fresh heap blocks holding ~perturb.
Outcome DecodeOver(const QByteArray& bytes, const char* name, int width, int height, std::uint8_t fill, int perturb) {
  Outcome o;
  o.bitmap.SetSize(width, height);
  std::memset(o.bitmap.Bits(), fill, o.bitmap.ByteCount());
  HeapPattern pattern(perturb);
  const pack::TPackDecodeResult r =
      pack::DecodePackPicture(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                              QString::fromLatin1(name), {}, o.bitmap);
  o.status = r.status;
  o.reason = r.reason;
  return o;
}

// Pixels whose colour is the pattern's (alpha aside: a decoder may have set
// that alone).
int PatternPixels(const TBitmap32& b) {
  int n = 0;
  for (std::size_t i = 0; i < b.PixelCount(); ++i) n += (b.Bits()[i] & 0xFFFFFF) == (kPattern & 0xFFFFFF);
  return n;
}

TEST(UnreadPixels, CutShortFilesOfEveryFormatFillWhatTheyLackTheSameWay) {
  testing::internal::CaptureStderr();
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.what);
    ASSERT_FALSE(s.bytes.isEmpty());
    TBitmap32 whole;
    const pack::TPackDecodeResult full =
        pack::DecodePackPicture(reinterpret_cast<const std::uint8_t*>(s.bytes.constData()),
                                std::size_t(s.bytes.size()), QString::fromLatin1(s.name), {}, whole);
    ASSERT_TRUE(full.Succeeded()) << full.reason;
    int pictures = 0;
    for (int percent : {35, 55, 75, 90, 97}) {
      SCOPED_TRACE(percent);
      const QByteArray cut = s.bytes.left(s.bytes.size() * percent / 100);
      const Outcome a = DecodeOver(cut, s.name, whole.Width(), whole.Height(), 0xBE, 0x41);
      const Outcome b = DecodeOver(cut, s.name, whole.Width(), whole.Height(), 0x2D, 0xD2);
      ASSERT_EQ(a.status, b.status) << a.reason << " / " << b.reason;
      if (a.status != CodecStatus::Ok && a.status != CodecStatus::Partial) {
        EXPECT_TRUE(a.bitmap.Empty());
        EXPECT_FALSE(a.reason.empty());
        continue;
      }
      ++pictures;
      ASSERT_EQ(a.bitmap.Width(), whole.Width());
      ASSERT_EQ(a.bitmap.Height(), whole.Height());
      EXPECT_EQ(PatternPixels(a.bitmap), 0) << a.reason;
      EXPECT_EQ(std::memcmp(a.bitmap.Bits(), b.bitmap.Bits(), a.bitmap.ByteCount()), 0) << a.reason;
    }
    // The cuts must reach the filling at all.
    if (s.givesAPicture) {
      EXPECT_GT(pictures, 0);
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
