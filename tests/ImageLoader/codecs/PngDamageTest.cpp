// PNG files damaged the way real ones are (a chunk's CRC or the image
// data's checksum wrong, the file cut short inside the image data) and
// files whose chunk lengths lie: what is there is read, with a warning, and
// no chunk costs more memory than the file could hold.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/png/PngInput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

constexpr int kW = 96, kH = 80;

// `photo` as an RGB PNG written by libpng: a tEXt chunk before the image
// data, which comes in chunks of `idatBytes`.
std::vector<uint8_t> WriteRgb(const TBitmap32& photo, bool interlace, size_t idatBytes) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_compression_buffer_size(png, idatBytes);
  png_set_IHDR(png, info, png_uint_32(photo.Width()), png_uint_32(photo.Height()), 8, PNG_COLOR_TYPE_RGB,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  char key[] = "Comment", text[] = "a note";
  png_text t{};
  t.compression = PNG_TEXT_COMPRESSION_NONE;
  t.key = key;
  t.text = text;
  png_set_text(png, info, &t, 1);
  png_write_info(png, info);
  std::vector<std::vector<uint8_t>> rows(size_t(photo.Height()), std::vector<uint8_t>(size_t(photo.Width()) * 3));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < photo.Height(); ++y) {
    for (int x = 0; x < photo.Width(); ++x) {
      const TColor32 c = photo.ScanLine(y)[x];
      rows[size_t(y)][size_t(x) * 3] = RedComponent(c);
      rows[size_t(y)][size_t(x) * 3 + 1] = GreenComponent(c);
      rows[size_t(y)][size_t(x) * 3 + 2] = BlueComponent(c);
    }
    pointers.push_back(rows[size_t(y)].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Offsets of the chunks of type `type`, in file order.
std::vector<size_t> Chunks(const std::vector<uint8_t>& png, const char* type) {
  std::vector<size_t> at;
  for (size_t pos = 8; pos + 12 <= png.size(); pos += GetBE32(png.data() + pos) + 12)
    if (std::memcmp(png.data() + pos + 4, type, 4) == 0) at.push_back(pos);
  return at;
}

void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

void SetCrc(std::vector<uint8_t>& png, size_t chunk) {
  const uint32_t length = GetBE32(png.data() + chunk);
  PutBE32(png.data() + chunk + 8 + length, uint32_t(crc32(0, png.data() + chunk + 4, 4 + length)));
}

void BreakCrc(std::vector<uint8_t>& png, size_t chunk) { png[chunk + 8 + GetBE32(png.data() + chunk)] ^= 0x5A; }

// Pixels that differ from the photo (alpha included).
int Differences(const TBitmap32& got, const TBitmap32& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height()) return -1;
  int n = 0;
  for (size_t i = 0; i < got.PixelCount(); ++i) n += got.Bits()[i] != want.Bits()[i];
  return n;
}

// The fault: a bad CRC in the image data refused the picture or lost its
// last row, a bad checksum (Adler-32) at the end of the image data lost
// the last row (and the whole of an interlaced picture), and a bad CRC in
// an ancillary chunk went by without a word. Every picture now comes out
// whole, reported as damaged; a header whose CRC fails still refuses.
TEST(PngDamage, ChecksumsThatFailAreReadOnWithAWarning) {
  const TBitmap32 photo = test::MakePhoto(kW, kH, 17);
  enum class Break { TextCrc, FirstImageChunkCrc, ImageChecksum, HeaderCrc };
  const struct {
    const char* what;
    bool interlace;
    Break damage;
    const char* reason;
  } cases[] = {
      {"text chunk's CRC", false, Break::TextCrc, "tEXt: CRC error"},
      {"first image chunk's CRC", false, Break::FirstImageChunkCrc, "IDAT: CRC error"},
      {"first image chunk's CRC, interlaced", true, Break::FirstImageChunkCrc, "IDAT: CRC error"},
      {"image data checksum", false, Break::ImageChecksum, "incorrect data check"},
      {"image data checksum, interlaced", true, Break::ImageChecksum, "incorrect data check"},
      {"header's CRC", false, Break::HeaderCrc, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = WriteRgb(photo, c.interlace, 1000);
    const std::vector<size_t> idat = Chunks(file, "IDAT");
    ASSERT_GT(idat.size(), 2u);
    switch (c.damage) {
      case Break::TextCrc: BreakCrc(file, Chunks(file, "tEXt").at(0)); break;
      case Break::FirstImageChunkCrc: BreakCrc(file, idat.front()); break;
      case Break::ImageChecksum: {
        const size_t last = idat.back();
        file[last + 8 + GetBE32(file.data() + last) - 1] ^= 0x5A;  // the Adler-32 ends the stream
        SetCrc(file, last);
        break;
      }
      case Break::HeaderCrc: BreakCrc(file, 8); break;
    }
    TBitmap32 b(3, 3);
    const DecodeResult r = DecodePng(file.data(), file.size(), b);
    if (!c.reason) {
      EXPECT_EQ(r.status, CodecStatus::Corrupt) << r.reason;
      EXPECT_TRUE(b.Empty());
      continue;
    }
    ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_EQ(Differences(b, photo), 0);
  }
}

// The fault: a picture cut short inside its image data kept nothing when
// the cut came within libpng's first 8 KiB read, and nothing at all when
// interlaced. Now the rows that came stay (the rest transparent), and an
// interlaced picture keeps every pass that came, the finer ones missing.
TEST(PngDamage, CutShortInsideTheImageDataKeepsWhatCame) {
  const TBitmap32 photo = test::MakePhoto(kW, kH, 23);
  {
    SCOPED_TRACE("rows in order");
    std::vector<uint8_t> file = WriteRgb(photo, false, 1 << 20);
    const size_t idat = Chunks(file, "IDAT").at(0);
    file.resize(idat + 8 + GetBE32(file.data() + idat) / 2);
    TBitmap32 b;
    const DecodeResult r = DecodePng(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
    ASSERT_EQ(b.Height(), kH);
    int rows = 0;
    while (rows < kH && std::memcmp(b.ScanLine(rows), photo.ScanLine(rows), size_t(kW) * 4) == 0) ++rows;
    EXPECT_GT(rows, kH / 4);
    for (int y = rows + 1; y < kH; ++y) EXPECT_EQ(b.ScanLine(y)[kW / 2], 0u) << y;
  }
  {
    SCOPED_TRACE("interlaced");
    std::vector<uint8_t> file = WriteRgb(photo, true, 1 << 20);
    const size_t idat = Chunks(file, "IDAT").at(0);
    file.resize(idat + 8 + GetBE32(file.data() + idat) * 3 / 4);
    TBitmap32 b;
    const DecodeResult r = DecodePng(file.data(), file.size(), b);
    ASSERT_EQ(r.status, CodecStatus::Partial) << r.reason;
    EXPECT_NE(r.reason.find("interlace pass"), std::string::npos) << r.reason;
    ASSERT_EQ(b.Height(), kH);
    // The first passes cover every pixel, coarsely: all opaque, their own
    // pixels exact.
    for (size_t i = 0; i < b.PixelCount(); ++i) ASSERT_EQ(b.Bits()[i] >> 24, 255u) << i;
    for (int y = 0; y < kH; y += 8)
      for (int x = 0; x < kW; x += 8) EXPECT_EQ(b.ScanLine(y)[x], photo.ScanLine(y)[x]) << x << "," << y;
  }
}

// Peak resident memory (KiB) since the process started.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A 1 x 1 grey PNG whose chunk after the header claims `length` bytes and
// holds four, or, with `picture`, a whole one followed by that chunk.
std::vector<uint8_t> Liar(const char* type, uint32_t length, bool picture) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&file](const char* t, std::vector<uint8_t> body) {
    const size_t at = file.size();
    file.resize(at + 8);
    PutBE32(file.data() + at, uint32_t(body.size()));
    std::memcpy(file.data() + at + 4, t, 4);
    file.insert(file.end(), body.begin(), body.end());
    file.resize(file.size() + 4);
    SetCrc(file, at);
  };
  chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
  if (picture) {
    const uint8_t row[2] = {0, 0x80};
    std::vector<uint8_t> z(compressBound(2));
    uLongf n = z.size();
    compress(z.data(), &n, row, 2);
    z.resize(n);
    chunk("IDAT", z);
  }
  const size_t at = file.size();
  chunk(type, {'a', 'b', 'c', 'd'});
  PutBE32(file.data() + at, length);
  return file;
}

// The fault: a PNG of a few dozen bytes whose text, palette-suggestion,
// calibration or scale chunk claims 2 GB had libpng allocate (and clear)
// the claimed length. No chunk may now claim more than the file holds;
// those the decoder does not use are skipped in small reads. Measured in
// a child process, whose peak starts where it forks.
TEST(PngDamage, ChunksWhoseLengthLiesCostNoMemory) {
  const char* types[] = {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "iCCP", "eXIf", "prVt"};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const long start = PeakKiB();
      bool sound = true;
      for (uint32_t length : {0x7FFFFFF0u, 0x40000000u, 100000000u}) {
        TBitmap32 b;
        const std::vector<uint8_t> bare = Liar(type, length, false);
        sound &= DecodePng(bare.data(), bare.size(), b).status == CodecStatus::Corrupt && b.Empty();
        const std::vector<uint8_t> after = Liar(type, length, true);
        sound &= DecodePng(after.data(), after.size(), b).status == CodecStatus::Ok && b.Width() == 1 &&
                 b.ScanLine(0)[0] == 0xFF808080u;
      }
      const long grown = PeakKiB() - start;
      _exit(!sound ? 2 : grown > 64 * 1024 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "a liar was read wrongly";
    EXPECT_NE(WEXITSTATUS(status), 3) << "a liar cost more than 64 MiB";
  }
}

}  // namespace
}  // namespace codecs
