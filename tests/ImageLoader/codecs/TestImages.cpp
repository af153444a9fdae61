/*
 * Test helpers build deterministic bitmaps, measure how far two bitmaps differ, move whole files
 * in and out of memory, and hand out scratch folders. MakePhoto and MakeFlat give the same pixels
 * for the same arguments, so codec tests can compare a decoded result against a freshly made
 * source. MaxChannelDiff and Psnr walk both bitmaps' Bits() in step and only make sense for equal
 * sizes, which each checks first. TempFolder shares one process-wide temporary root, created on
 * first use and deleted with everything under it when static objects are destroyed at exit.
 */
#include "tests/ImageLoader/codecs/TestImages.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace codecs::test {

// Only the seeded mt19937 feeds the noise, so equal seeds give identical pictures.
TBitmap32 MakePhoto(int width, int height, uint32_t seed, bool withAlpha) {
  TBitmap32 bmp(width, height);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < height; ++y) {
    TColor32* row = bmp.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // fx and fy run from 0 to 1 across the picture; max(1, ...) keeps a width or height of 1
      // from dividing by zero.
      const double fx = double(x) / std::max(1, width - 1), fy = double(y) / std::max(1, height - 1);
      int r = int(40 + 170 * fx + 30 * std::sin(fy * 9.0));
      int g = int(60 + 120 * fy + 40 * std::cos(fx * 7.0));
      int b = int(200 - 150 * fx * fy);
      // Tiles of 37 by 29 pixels where (x/37 + y/29) is a multiple of 5 get their red inverted
      // around 250, giving sharp steps between tiles.
      if (((x / 37) + (y / 29)) % 5 == 0) r = 250 - r / 2;  // hard edges
      r += noise(rng);
      g += noise(rng);
      b += noise(rng);
      int a = 255;
      // Alpha ramps from 0 at the left edge to 255 at the right (fx = 1), and the top-left quarter
      // is forced fully transparent.
      if (withAlpha) {
        a = int(255 * fx);
        if (x < width / 4 && y < height / 4) a = 0;
      }
      // The sine, cosine and noise terms can push a channel past 0 or 255, so each is clamped
      // before narrowing to a byte.
      row[x] = Color32(uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                       uint8_t(std::clamp(b, 0, 255)), uint8_t(a));
    }
  }
  return bmp;
}

TBitmap32 MakeFlat(int width, int height, int colours) {
  TBitmap32 bmp(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Each colour fills a 4 by 4 block and the index steps by 7 per block row: x = 5, y = 9
      // gives (1 + 14) % colours.
      const int i = ((x / 4) + (y / 4) * 7) % colours;
      bmp.ScanLine(y)[x] = Color32(uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 101), 255);
    }
  return bmp;
}

int MaxChannelDiff(const TBitmap32& a, const TBitmap32& b, bool compareAlpha) {
  // No channel difference can exceed 255, so 256 marks a size mismatch.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.PixelCount(); ++i) {
    const TColor32 p = a.Bits()[i], q = b.Bits()[i];
    // Shifts 0, 8 and 16 cover the three colour bytes; 24 adds the alpha byte only when
    // compareAlpha is set.
    for (int s = 0; s < (compareAlpha ? 32 : 24); s += 8)
      worst = std::max(worst, std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)));
  }
  return worst;
}

double Psnr(const TBitmap32& a, const TBitmap32& b) {
  // An empty pair would divide by a zero pixel count below, so it returns 0 like a size mismatch.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.PixelCount(); ++i)
    for (int s = 0; s < 24; s += 8) {
      const double d = double((a.Bits()[i] >> s) & 0xFF) - double((b.Bits()[i] >> s) & 0xFF);
      sum += d * d;
    }
  const double mse = sum / (double(a.PixelCount()) * 3);
  // Identical pictures would give an infinite ratio, so they report 99 dB; an MSE of 1 gives 10 *
  // log10(65025), about 48.1 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {
// Holds one mkdtemp directory for the whole process; path stays empty when mkdtemp fails, and the
// destructor then removes nothing.
struct TempRoot {
  std::filesystem::path path;
  TempRoot() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when set and non-empty, otherwise /tmp.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ptv-codecs-XXXXXX";
    if (char* made = ::mkdtemp(tmpl.data())) path = made;
  }
  ~TempRoot() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

// Each call makes the next numbered subfolder (1, 2, 3, ...) under the shared root, so tests never
// see each other's files.
std::string TempFolder() {
  static TempRoot root;
  static int counter = 0;
  const std::filesystem::path dir = root.path / std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace codecs::test
