#include "ImageLoader/decoders/TargaLayout.h"

#include <algorithm>

namespace pack {

namespace {

unsigned Le16(const std::uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

void Put16(std::uint8_t* p, unsigned v) {
  p[0] = std::uint8_t(v & 0xFF);
  p[1] = std::uint8_t(v >> 8);
}

}  // namespace

bool ReadTargaLayout(const std::uint8_t* data, std::size_t size, TTargaLayout& t) {
  t = TTargaLayout{};
  if (!data || size < 18) return false;
  std::copy_n(data, 18, t.Header.begin());
  const unsigned idBytes = data[0];
  const bool hasMap = data[1] == 1;
  const unsigned type = data[2];
  const bool mapped = type == 1 || type == 9;
  const unsigned first = Le16(data + 3);
  const unsigned entries = Le16(data + 5);
  const unsigned entryBytes = (data[7] + 7u) / 8u;
  t.MapStart = 18u + idBytes;
  const std::uint64_t mapInFile = hasMap ? std::uint64_t(entries) * entryBytes : 0;
  t.DataStart = t.MapStart + mapInFile;
  if (hasMap && mapped) {
    // Entry i of the file's map is colour first + i; stb's map starts at
    // colour 0, and its length field holds at most 65535 colours.
    const unsigned colours = std::min(first + entries, 0xFFFFu);
    t.LeadingZeros = std::uint64_t(std::min(first, colours)) * entryBytes;
    t.MapBytes = std::uint64_t(colours - std::min(first, colours)) * entryBytes;
    Put16(&t.Header[3], 0);
    Put16(&t.Header[5], colours);
  } else if (hasMap) {
    // A map beside a picture of its own colours: not needed, so not read.
    t.Header[1] = 0;
    std::fill(t.Header.begin() + 3, t.Header.begin() + 8, 0);
  }
  int w = 0, h = 0;
  if (!stb::TargaInfo(t.Header.data(), t.Header.size(), w, h)) return false;
  t.Width = w;
  t.Height = h;
  t.RunLength = type >= 9;
  t.BottomUp = !(data[17] & 0x20);
  t.RightToLeft = data[17] & 0x10;
  t.PixelBytes = (data[16] + 7u) / 8u;
  return t.PixelBytes > 0;
}

std::array<stb::TByteSegment, 5> TargaSegments(const TTargaLayout& t, const std::uint8_t* data, std::size_t size) {
  return {{
      {t.Header.data(), t.Header.size()},
      {data + 18, std::size_t(t.MapStart - 18)},
      {nullptr, std::size_t(t.LeadingZeros)},
      {data + t.MapStart, std::size_t(t.MapBytes)},
      {data + t.DataStart, std::size_t(size - t.DataStart)},
  }};
}

std::uint64_t TargaPixelsPresent(const TTargaLayout& t, const std::uint8_t* data, std::size_t size) {
  const std::uint64_t pixels = std::uint64_t(t.Width) * std::uint64_t(t.Height);
  const std::uint64_t bytes = size - std::min<std::uint64_t>(t.DataStart, size);
  if (!t.RunLength) return std::min(pixels, bytes / t.PixelBytes);
  // Packets of up to 128 pixels: a count byte, then one pixel to repeat or
  // that many pixels as they are. Packets run on across rows.
  std::uint64_t at = t.DataStart, present = 0;
  while (present < pixels && at < size) {
    const unsigned head = data[at++];
    const unsigned count = 1 + (head & 0x7F);
    if (head & 0x80) {
      if (size - at < t.PixelBytes) break;
      at += t.PixelBytes;
      present += count;
      continue;
    }
    const std::uint64_t whole = std::min<std::uint64_t>(count, (size - at) / t.PixelBytes);
    present += whole;
    if (whole < count) break;
    at += std::uint64_t(count) * t.PixelBytes;
  }
  return std::min(present, pixels);
}

}  // namespace pack
