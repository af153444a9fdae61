// Damaged and hostile files, format by format: every cut, flipped byte,
// wrong magic and lying header ends in a status (a picture of the declared
// size, or a failure with an empty bitmap), never in a crash, a leak or a
// message on stderr. Run under AddressSanitizer it also proves no read
// outside the data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/Codec.h"
#include "tests/ImageLoader/codecs/TestImages.h"

namespace codecs {
namespace {

struct Sample {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Encoded(ImageFormat f, const TBitmap32& bmp, const EncodeOptions& opt = {}) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(EncodeImage(f, bmp, opt, out).Succeeded());
  return out;
}

// An icon holding one 32-bit bitmap image and one PNG image.
std::vector<uint8_t> IconFile() {
  const TBitmap32 small = test::MakePhoto(16, 16, 3, true);
  std::vector<uint8_t> bmp = Encoded(ImageFormat::Bmp, small);
  // The DIB of a 32-bit BMP with the stored height doubled, then an AND mask.
  std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
  PutLE32(dib.data() + 8, 32);
  dib.resize(dib.size() + 16 * 4, 0);
  const std::vector<uint8_t> png = Encoded(ImageFormat::Png, test::MakePhoto(24, 24, 4, true));
  std::vector<uint8_t> v(6 + 32, 0);
  PutLE16(v.data() + 2, 1);
  PutLE16(v.data() + 4, 2);
  PutLE32(v.data() + 6 + 8, uint32_t(dib.size()));
  PutLE32(v.data() + 6 + 12, uint32_t(v.size()));
  PutLE32(v.data() + 22 + 8, uint32_t(png.size()));
  PutLE32(v.data() + 22 + 12, uint32_t(v.size() + dib.size()));
  v.insert(v.end(), dib.begin(), dib.end());
  v.insert(v.end(), png.begin(), png.end());
  return v;
}

std::vector<Sample> Samples() {
  const TBitmap32 photo = test::MakePhoto(48, 40, 21, true);
  std::vector<Sample> s;
  s.push_back({"jpeg", Encoded(ImageFormat::Jpeg, photo)});
  s.push_back({"png", Encoded(ImageFormat::Png, photo)});
  s.push_back({"gif", Encoded(ImageFormat::Gif, photo)});
  s.push_back({"tiff", Encoded(ImageFormat::Tiff, photo)});
  s.push_back({"bmp", Encoded(ImageFormat::Bmp, photo)});
  s.push_back({"ico", IconFile()});
  return s;
}

// Decodes and checks the answer is consistent; answers the status.
CodecStatus Check(const std::vector<uint8_t>& bytes, const std::string& what) {
  TBitmap32 b(3, 3);
  DecodeOptions opt;
  opt.maxPixels = 1 << 22;
  const DecodeResult r = DecodeImage(bytes.data(), bytes.size(), b, opt);
  if (r.Succeeded()) {
    EXPECT_FALSE(b.Empty()) << what;
    if (r.status == CodecStatus::Partial) {
      EXPECT_FALSE(r.reason.empty()) << what;
    }
  } else {
    EXPECT_TRUE(b.Empty()) << what << ": " << r.reason;
    EXPECT_FALSE(r.reason.empty()) << what;
  }
  // The header reader must survive the same bytes.
  MemorySource src(bytes.data(), bytes.size());
  ImageInfo info;
  (void)ReadImageInfo(src, info);
  return r.status;
}

TEST(Damaged, TruncatedAtEveryPoint) {
  testing::internal::CaptureStderr();
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(Check(s.bytes, "whole"), CodecStatus::Ok);
    int loaded = 0, failed = 0;
    const size_t step = std::max<size_t>(1, s.bytes.size() / 1500);
    for (size_t cut = 0; cut < s.bytes.size(); cut += step) {
      std::vector<uint8_t> part(s.bytes.begin(), s.bytes.begin() + long(cut));
      const CodecStatus st = Check(part, "cut at " + std::to_string(cut));
      (st == CodecStatus::Ok || st == CodecStatus::Partial) ? ++loaded : ++failed;
    }
    EXPECT_GT(failed, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Damaged, FlippedBytes) {
  testing::internal::CaptureStderr();
  std::mt19937 rng(2024);
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bytes = s.bytes;
      const int flips = 1 + round % 8;
      for (int i = 0; i < flips; ++i) {
        // Mostly near the start, where the headers are.
        const size_t limit = (round & 1) ? bytes.size() : std::min<size_t>(bytes.size(), 200);
        bytes[rng() % limit] = uint8_t(rng());
      }
      Check(bytes, "round " + std::to_string(round));
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Damaged, WrongMagicIsNotAPicture) {
  for (const Sample& s : Samples()) {
    std::vector<uint8_t> bytes = s.bytes;
    bytes[0] ^= 0x55;
    EXPECT_EQ(Check(bytes, s.name), CodecStatus::UnknownFormat) << s.name;
  }
}

void FixPngCrc(std::vector<uint8_t>& png, size_t chunk) {
  const uint32_t len = GetBE32(png.data() + chunk);
  const uint32_t crc = uint32_t(crc32(0, png.data() + chunk + 4, 4 + len));
  png[chunk + 8 + len] = uint8_t(crc >> 24);
  png[chunk + 9 + len] = uint8_t(crc >> 16);
  png[chunk + 10 + len] = uint8_t(crc >> 8);
  png[chunk + 11 + len] = uint8_t(crc);
}

void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutBE32(uint8_t* p, uint32_t v) {
  PutBE16(p, uint16_t(v >> 16));
  PutBE16(p + 2, uint16_t(v));
}

// Sets the width and height entries of a little-endian TIFF's first directory.
void PatchTiffSize(std::vector<uint8_t>& t, uint32_t w, uint32_t h) {
  const uint32_t ifd = GetLE32(t.data() + 4);
  const unsigned n = GetLE16(t.data() + ifd);
  for (unsigned i = 0; i < n; ++i) {
    uint8_t* e = t.data() + ifd + 2 + 12 * i;
    const unsigned tag = GetLE16(e);
    if (tag == 256 || tag == 257) {
      PutLE16(e + 2, 4);  // LONG
      PutLE32(e + 8, tag == 256 ? w : h);
    }
  }
}

TEST(Damaged, HeadersClaimingHugeSizesAreRefusedBeforeAllocating) {
  const std::vector<Sample> samples = Samples();
  std::vector<Sample> liars;
  {
    std::vector<uint8_t> j = samples[0].bytes;
    for (size_t i = 2; i + 9 < j.size(); ++i)
      if (j[i] == 0xFF && j[i + 1] == 0xC0) {
        PutBE16(&j[i + 5], 60000);  // libjpeg's own limit is 65500 a side
        PutBE16(&j[i + 7], 60000);
        break;
      }
    liars.push_back({"jpeg 60000 x 60000", j});
  }
  {
    std::vector<uint8_t> p = samples[1].bytes;
    PutBE32(&p[16], 100000);
    PutBE32(&p[20], 100000);
    FixPngCrc(p, 8);
    liars.push_back({"png 100000 x 100000", p});
  }
  {
    std::vector<uint8_t> g = samples[2].bytes;
    PutLE16(&g[6], 65535);
    PutLE16(&g[8], 65535);
    liars.push_back({"gif screen 65535 x 65535", g});
  }
  {
    std::vector<uint8_t> t = samples[3].bytes;
    PatchTiffSize(t, 100000, 100000);
    liars.push_back({"tiff 100000 x 100000", t});
  }
  {
    std::vector<uint8_t> b = samples[4].bytes;
    PutLE32(&b[18], 100000);
    PutLE32(&b[22], 100000);
    liars.push_back({"bmp 100000 x 100000", b});
  }
  for (const Sample& s : liars) {
    SCOPED_TRACE(s.name);
    TBitmap32 b(2, 2);
    const DecodeResult r = DecodeImage(s.bytes.data(), s.bytes.size(), b);
    EXPECT_EQ(r.status, CodecStatus::TooLarge) << r.reason;
    EXPECT_NE(r.reason.find("limit"), std::string::npos) << r.reason;
    EXPECT_TRUE(b.Empty());
  }
}

}  // namespace
}  // namespace codecs
