/*
 * Reduces a bitmap to an IndexedImage. QuantizeBitmap first tries ExactPalette. When the opaque
 * colours do not fit, it counts opaque pixels into a 32768-cell histogram, MedianCut splits the
 * filled cells into boxes by sorting ranges of the cell vector in place, and Refine pulls each
 * entry toward the mean of the cells nearest it. MapPlain or MapDithered then fills the indices
 * through a Matcher cache. A transparent entry is appended after the opaque colours, so Matcher
 * can leave it out by counting only the entries below its index.
 */
#include "ImageLoader/codecs/gif/GifQuantize.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace codecs {

namespace {

uint32_t Rgb(TColor32 c) { return c & 0x00FFFFFFu; }
bool Transparent(TColor32 c) { return (c >> 24) < kGifOpaqueAlpha; }

// The exact palette when the picture has at most `limit` opaque colours.
bool ExactPalette(const TBitmap32& bmp, size_t limit, IndexedImage& out, bool& anyTransparent) {
  // Colours get indices in order of first appearance.
  std::unordered_map<uint32_t, uint8_t> index;
  index.reserve(limit * 2);
  anyTransparent = false;
  const TColor32* p = bmp.Bits();
  const size_t n = bmp.PixelCount();
  // Starts at a value that no 24-bit colour equals, so the first opaque pixel is always looked up.
  uint32_t last = 0xFFFFFFFFu;  // runs of one colour are common in flat pictures
  for (size_t i = 0; i < n; ++i) {
    if (Transparent(p[i])) {
      anyTransparent = true;
      continue;
    }
    const uint32_t c = Rgb(p[i]);
    if (c == last) continue;
    last = c;
    if (index.count(c)) continue;
    if (index.size() == limit) return false;
    index.emplace(c, uint8_t(index.size()));
  }
  // For example, 256 opaque colours plus one transparent pixel fail here.
  if (anyTransparent && index.size() == limit) return false;  // no room for the transparent entry
  out.palette.assign(index.size(), 0);
  for (const auto& [c, i] : index) out.palette[i] = c;
  if (anyTransparent) {
    out.transparentIndex = int(out.palette.size());
    out.palette.push_back(0);
  }
  out.pixels.resize(n);
  for (size_t i = 0; i < n; ++i)
    out.pixels[i] = Transparent(p[i]) ? uint8_t(out.transparentIndex) : index[Rgb(p[i])];
  return true;
}

// One cell of the 5-bit histogram.
struct Cell {
  // These are sums over the cell's pixels, so a mean channel is the sum divided by count; key is
  // filled only for cells copied out of the histogram.
  uint32_t count;
  uint64_t r, g, b;
  uint8_t key[3];  // 5-bit coordinates
};

struct Box {
  // Half-open ranges; the boxes' ranges never overlap and together cover every cell.
  size_t begin, end;  // range of cells
  uint64_t count;
  uint8_t lo[3], hi[3];
};

void Measure(const std::vector<Cell>& cells, Box& box) {
  box.count = 0;
  for (int a = 0; a < 3; ++a) {
    box.lo[a] = 31;
    box.hi[a] = 0;
  }
  for (size_t i = box.begin; i < box.end; ++i) {
    box.count += cells[i].count;
    for (int a = 0; a < 3; ++a) {
      box.lo[a] = std::min(box.lo[a], cells[i].key[a]);
      box.hi[a] = std::max(box.hi[a], cells[i].key[a]);
    }
  }
}

int LongestAxis(const Box& b) {
  // Green counts most to the eye, blue least.
  static constexpr int kWeight[3] = {3, 4, 2};
  // Uses the same weights as Distance. Ties keep the lower axis, so a red span of 4 (weighted 12)
  // beats a green span of 3 (also 12).
  int best = 0, bestLen = -1;
  for (int a = 0; a < 3; ++a) {
    const int len = (b.hi[a] - b.lo[a]) * kWeight[a];
    if (len > bestLen) {
      best = a;
      bestLen = len;
    }
  }
  return best;
}

std::vector<uint32_t> MedianCut(std::vector<Cell>& cells, size_t colours) {
  std::vector<Box> boxes;
  Box all{0, cells.size(), 0, {}, {}};
  Measure(cells, all);
  boxes.push_back(all);
  while (boxes.size() < colours) {
    // Split the box with the most pixels times its longest side.
    size_t pick = SIZE_MAX;
    uint64_t bestScore = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      if (b.end - b.begin < 2) continue;
      const int a = LongestAxis(b);
      // For example, a box of 1000 pixels spanning keys 3 to 10 on its chosen axis scores 1000 × 8
      // = 8000.
      const uint64_t score = b.count * uint64_t(b.hi[a] - b.lo[a] + 1);
      if (score > bestScore) {
        bestScore = score;
        pick = i;
      }
    }
    // No box has two cells left, so the palette ends with fewer than `colours` entries.
    if (pick == SIZE_MAX) break;
    Box& b = boxes[pick];
    const int axis = LongestAxis(b);
    // Only the box's own range is sorted, so the other boxes' ranges stay valid.
    std::sort(cells.begin() + long(b.begin), cells.begin() + long(b.end),
              [axis](const Cell& x, const Cell& y) { return x.key[axis] < y.key[axis]; });
    // Cuts at the pixel median: cell counts 5, 1, 10 give half 8, so the first two cells (6
    // pixels) form the lower box. The loop stops before end - 1, so the upper box keeps at least
    // one cell.
    uint64_t half = b.count / 2, acc = 0;
    size_t cut = b.begin;
    while (cut < b.end - 1 && acc + cells[cut].count <= half) acc += cells[cut++].count;
    // When the first cell alone is more than half, as with counts 10, 1, 1, the loop would leave
    // the lower box empty.
    if (cut == b.begin) cut = b.begin + 1;
    Box upper{cut, b.end, 0, {}, {}};
    b.end = cut;
    // b is measured before push_back, which may reallocate boxes and leave the reference dangling.
    Measure(cells, b);
    Measure(cells, upper);
    boxes.push_back(upper);
  }
  std::vector<uint32_t> palette;
  for (const Box& b : boxes) {
    uint64_t n = 0, r = 0, g = 0, bl = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
      n += cells[i].count;
      r += cells[i].r;
      g += cells[i].g;
      bl += cells[i].b;
    }
    // Takes the rounded mean: a red sum of 1001 over 4 pixels gives (1001 + 2) / 4 = 250.
    if (n) palette.push_back(uint32_t(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((bl + n / 2) / n)));
  }
  return palette;
}

int Distance(uint32_t a, int r, int g, int b) {
  const int dr = int((a >> 16) & 255) - r, dg = int((a >> 8) & 255) - g, db = int(a & 255) - b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Only the first `count` entries compete, which lets Matcher leave out the trailing transparent
// entry. Ties keep the lower index.
int Nearest(const std::vector<uint32_t>& palette, size_t count, int r, int g, int b) {
  int best = 0, bestD = INT32_MAX;
  for (size_t i = 0; i < count; ++i) {
    const int d = Distance(palette[i], r, g, b);
    if (d < bestD) {
      bestD = d;
      best = int(i);
    }
  }
  return best;
}

// Each round is a k-means step: every cell, taken at its mean colour, joins its nearest entry, and
// each entry moves to the pixel-weighted mean of its cells. An entry that no cell chose keeps its
// colour.
void Refine(const std::vector<Cell>& cells, std::vector<uint32_t>& palette, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::array<uint64_t, 4>> sum(palette.size(), {0, 0, 0, 0});
    for (const Cell& c : cells) {
      const int r = int(c.r / c.count), g = int(c.g / c.count), b = int(c.b / c.count);
      auto& s = sum[size_t(Nearest(palette, palette.size(), r, g, b))];
      s[0] += c.count;
      s[1] += c.r;
      s[2] += c.g;
      s[3] += c.b;
    }
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint64_t n = sum[i][0];
      if (n)
        palette[i] = uint32_t(((sum[i][1] + n / 2) / n) << 16 | ((sum[i][2] + n / 2) / n) << 8 |
                              ((sum[i][3] + n / 2) / n));
    }
  }
}

// Nearest opaque palette entry of a colour, cached per 6-bit-per-channel
// cell. The transparent entry (always the last) is never a match.
class Matcher {
 public:
  // palette_ refers to the image's palette, which must outlive the matcher and stay unchanged
  // while it is used. Each of the 2^18 slots starts at -1, meaning not yet computed.
  explicit Matcher(const IndexedImage& image)
      : palette_(image.palette),
        count_(image.transparentIndex >= 0 ? size_t(image.transparentIndex) : image.palette.size()),
        cache_(1 << 18, -1) {}
  uint8_t operator()(int r, int g, int b) {
    const size_t key = size_t(r >> 2) << 12 | size_t(g >> 2) << 6 | size_t(b >> 2);
    int16_t& slot = cache_[key];
    // Every colour in a cache cell is matched at the cell's centre: red values 200 to 203 all use
    // 202.
    if (slot < 0) slot = int16_t(Nearest(palette_, count_, (r & ~3) | 2, (g & ~3) | 2, (b & ~3) | 2));
    return uint8_t(slot);
  }

 private:
  const std::vector<uint32_t>& palette_;
  size_t count_;
  std::vector<int16_t> cache_;
};

void MapPlain(const TBitmap32& bmp, IndexedImage& out) {
  Matcher match(out);
  const TColor32* p = bmp.Bits();
  for (size_t i = 0; i < bmp.PixelCount(); ++i)
    out.pixels[i] = Transparent(p[i]) ? uint8_t(out.transparentIndex)
                                      : match(RedComponent(p[i]), GreenComponent(p[i]), BlueComponent(p[i]));
}

// Floyd-Steinberg diffusion sends error 7/16 ahead, 3/16 behind on the next row, 5/16 below and
// 1/16 ahead below. Even rows run left to right and odd rows right to left, which swaps ahead and
// behind. Transparent pixels neither take nor pass on error, and the guard cells absorb what
// spills past the edges.
void MapDithered(const TBitmap32& bmp, IndexedImage& out) {
  Matcher match(out);
  const int w = bmp.Width();
  // Errors in 1/16 units for this row and the next, with a guard cell each side.
  std::vector<int> cur(size_t(w + 2) * 3, 0), next(size_t(w + 2) * 3, 0);
  for (int y = 0; y < bmp.Height(); ++y) {
    const bool ltr = (y & 1) == 0;
    // next is cleared because the swap brought back the errors of the row before last.
    std::fill(next.begin(), next.end(), 0);
    const TColor32* row = bmp.ScanLine(y);
    uint8_t* dst = out.pixels.data() + size_t(y) * size_t(w);
    for (int i = 0; i < w; ++i) {
      const int x = ltr ? i : w - 1 - i, dir = ltr ? 1 : -1;
      const size_t c = size_t(x + 1) * 3;
      if (Transparent(row[x])) {
        dst[x] = uint8_t(out.transparentIndex);
        continue;
      }
      int want[3] = {RedComponent(row[x]), GreenComponent(row[x]), BlueComponent(row[x])};
      for (int k = 0; k < 3; ++k) want[k] = std::clamp(want[k] + (cur[c + size_t(k)] + 8) / 16, 0, 255);
      const uint8_t idx = match(want[0], want[1], want[2]);
      dst[x] = idx;
      const uint32_t got = out.palette[idx];
      const int have[3] = {int((got >> 16) & 255), int((got >> 8) & 255), int(got & 255)};
      for (int k = 0; k < 3; ++k) {
        // For example, wanting 100 and getting 96 gives e = 4, so the next pixel gains 28
        // sixteenths.
        const int e = want[k] - have[k];
        const size_t ahead = size_t(long(c) + 3 * dir) + size_t(k), behind = size_t(long(c) - 3 * dir) + size_t(k);
        cur[ahead] += e * 7;
        next[behind] += e * 3;
        next[c + size_t(k)] += e * 5;
        next[ahead] += e * 1;
      }
    }
    std::swap(cur, next);
  }
}

}  // namespace

IndexedImage QuantizeBitmap(const TBitmap32& bmp, bool dither) {
  IndexedImage out;
  out.width = bmp.Width();
  out.height = bmp.Height();
  bool anyTransparent = false;
  if (!ExactPalette(bmp, 256, out, anyTransparent)) {
    // Histogram of the opaque pixels.
    std::vector<Cell> grid(1 << 15);
    const TColor32* p = bmp.Bits();
    for (size_t i = 0; i < bmp.PixelCount(); ++i) {
      if (Transparent(p[i])) continue;
      const uint32_t r = RedComponent(p[i]), g = GreenComponent(p[i]), b = BlueComponent(p[i]);
      Cell& c = grid[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
      ++c.count;
      c.r += r;
      c.g += g;
      c.b += b;
    }
    std::vector<Cell> cells;
    for (size_t k = 0; k < grid.size(); ++k)
      if (grid[k].count) {
        Cell c = grid[k];
        c.key[0] = uint8_t(k >> 10);
        c.key[1] = uint8_t((k >> 5) & 31);
        c.key[2] = uint8_t(k & 31);
        cells.push_back(c);
      }
    // 255 leaves room for the transparent entry.
    out.palette = MedianCut(cells, anyTransparent ? 255 : 256);
    Refine(cells, out.palette, 2);
    out.transparentIndex = -1;
    if (anyTransparent) {
      out.transparentIndex = int(out.palette.size());
      out.palette.push_back(0);
    }
    out.pixels.assign(bmp.PixelCount(), 0);
    if (dither)
      MapDithered(bmp, out);
    else
      MapPlain(bmp, out);
  }
  // GIF needs at least two entries.
  while (out.palette.size() < 2) out.palette.push_back(0);
  return out;
}

}  // namespace codecs
