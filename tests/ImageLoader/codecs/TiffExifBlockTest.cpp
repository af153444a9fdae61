// The TIFF writer with a ready EXIF structure: its bytes at their own
// offsets, its IFD0 entries joined to the picture's directory, the file in
// its byte order - and readers take the result.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "ImageLoader/codecs/tiff/TiffInput.h"
#include "ImageLoader/codecs/tiff/TiffOutput.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v, bool big) {
  b[at + (big ? 0 : 1)] = uint8_t(v >> 8);
  b[at + (big ? 1 : 0)] = uint8_t(v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) b[at + (big ? 3 - i : i)] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + (big ? 3 - i : i)]) << (8 * i);
  return v;
}

// IFD0 at 8: Model, XResolution 300/1, ImageWidth 9999 (the picture's own
// wins), the Exif pointer; the Exif IFD at 80: FNumber 14/5, whose value
// lies at kFNumberAt.
constexpr size_t kFNumberAt = 120;
std::vector<uint8_t> Block(bool big) {
  std::vector<uint8_t> b(128, 0);
  std::memcpy(b.data(), big ? "MM\0*" : "II*\0", 4);
  Put32(b, 4, 8, big);
  auto entry = [&](size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Put16(b, at, tag, big);
    Put16(b, at + 2, type, big);
    Put32(b, at + 4, count, big);
    if (type == TIFF_SHORT && count == 1) Put16(b, at + 8, uint16_t(value), big);
    else Put32(b, at + 8, value, big);
  };
  Put16(b, 8, 4, big);
  entry(10, 256, TIFF_SHORT, 1, 9999);
  entry(22, 272, TIFF_ASCII, 8, 64);
  entry(34, 282, TIFF_RATIONAL, 1, 72);
  entry(46, 34665, TIFF_LONG, 1, 80);
  std::memcpy(b.data() + 64, "Model X", 8);
  Put32(b, 72, 300, big);
  Put32(b, 76, 1, big);
  Put16(b, 80, 1, big);
  entry(82, 33437, TIFF_RATIONAL, 1, uint32_t(kFNumberAt));
  Put32(b, kFNumberAt, 14, big);
  Put32(b, kFNumberAt + 4, 5, big);
  return b;
}

TEST(TiffExifBlock, PlacedAsBuiltJoinedToThePicturesDirectory) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "Motorola" : "Intel");
    const TBitmap32 src = test::MakePhoto(16, 12);
    TiffEncodeOptions opt;
    opt.exifBlock = Block(big);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeTiff(src, opt, file).Succeeded());
    EXPECT_EQ(std::memcmp(file.data(), big ? "MM\0*" : "II*\0", 4), 0);
    // The value bytes at their offsets, exact: no rational passes through a float.
    EXPECT_EQ(Get32(file, kFNumberAt, big), 14u);
    EXPECT_EQ(Get32(file, kFNumberAt + 4, big), 5u);
    TBitmap32 back;
    ASSERT_EQ(DecodeTiff(file.data(), file.size(), back).status, CodecStatus::Ok);
    EXPECT_EQ(test::MaxChannelDiff(src, back), 0);

    const std::string path = test::TempFolder() + (big ? "/mm.tif" : "/ii.tif");
    test::WriteAll(path, file);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t width = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 16u);
    char* text = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_MODEL, &text));
    EXPECT_STREQ(text, "Model X");
    float xres = 0;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres));
    EXPECT_FLOAT_EQ(xres, 300);
    uint64_t exif = 0;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_EXIFIFD, &exif));
    EXPECT_EQ(exif, 80u);
    ASSERT_TRUE(TIFFReadEXIFDirectory(t, exif));
    float fnumber = 0;
    ASSERT_TRUE(TIFFGetField(t, EXIFTAG_FNUMBER, &fnumber));
    EXPECT_FLOAT_EQ(fnumber, 2.8f);
    TIFFClose(t);
  }
}

TEST(TiffExifBlock, ADamagedStructureIsRefused) {
  std::vector<uint8_t> block = Block(false);
  Put32(block, 4, 4000, false);  // IFD0 beyond the structure
  TiffEncodeOptions opt;
  opt.exifBlock = block;
  std::vector<uint8_t> file;
  EXPECT_EQ(EncodeTiff(test::MakePhoto(4, 4), opt, file).status, CodecStatus::InvalidArgument);
  block = Block(false);
  Put32(block, 22 + 8, 125, false);  // Model's value runs past the end
  opt.exifBlock = block;
  EXPECT_EQ(EncodeTiff(test::MakePhoto(4, 4), opt, file).status, CodecStatus::InvalidArgument);
}

}  // namespace
}  // namespace codecs
