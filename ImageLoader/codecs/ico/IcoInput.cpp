/*
 * Decodes icons and cursors by listing each directory entry whose image header parses, ordering
 * that list and trying the images in turn. ListImages serves DecodeIco, ReadIcoInfo and
 * IcoDirectoryLeadsToAnImage alike, so all three agree on which image comes first. DecodeIco hands
 * each image's byte range to the PNG or DIB decoder and returns the first that succeeds.
 */
#include "ImageLoader/codecs/ico/IcoInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/bmp/DibDecoder.h"
#include "ImageLoader/codecs/png/PngInput.h"

namespace codecs {

namespace {

// The directory is six bytes (a zero, the type 1 or 2, the entry count), followed by sixteen bytes
// per entry.
constexpr size_t kDirSize = 6, kEntrySize = 16;

struct Candidate {
  uint64_t offset = 0;
  uint64_t bytes = 0;  // clipped to the data present
  bool png = false;
  int64_t width = 0, height = 0;
  int depth = 0;
  size_t order = 0;
  int64_t directoryHeight = 0;  // as the directory gives it (0 stands for 256)
};

bool IsPng(const uint8_t* p, size_t n) { return n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0; }

// Reads the directory and the header of every image; images without a
// readable header are left out.
CodecResult ListImages(const ByteSource& src, std::vector<Candidate>& out) {
  out.clear();
  uint8_t dir[kDirSize];
  if (!src.ReadExact(0, dir, sizeof dir) || GetLE16(dir) != 0 || (GetLE16(dir + 2) != 1 && GetLE16(dir + 2) != 2))
    return CodecResult::Failure(CodecStatus::Corrupt, "ICO: directory missing");
  const size_t count = GetLE16(dir + 4);
  const uint64_t size = src.Size();
  for (size_t i = 0; i < count; ++i) {
    uint8_t e[kEntrySize];
    // An entry cut off by the end of the data ends the list, keeping the entries read so far.
    if (!src.ReadExact(kDirSize + i * kEntrySize, e, sizeof e)) break;
    Candidate c;
    c.offset = GetLE32(e + 12);
    c.bytes = GetLE32(e + 8);
    c.order = i;
    c.directoryHeight = e[1] ? e[1] : 256;
    if (c.offset < kDirSize || c.offset >= size) continue;
    const uint64_t room = size - c.offset;
    // A zero or overlong byte count becomes the bytes left: with 1000 bytes, offset 900 and a
    // count of 400, bytes becomes 100.
    c.bytes = std::min<uint64_t>(c.bytes ? c.bytes : room, room);
    // Room for the largest bitmap header (version 5), which some icons
    // carry with a colour profile after the pixels.
    uint8_t head[124] = {};
    const size_t got = src.ReadAt(c.offset, head, size_t(std::min<uint64_t>(sizeof head, room)));
    if (IsPng(head, got)) {
      // PNG needs its signature, then the IHDR length and type, then width and height at offsets
      // 16 and 20: at least 24 bytes. The depth of 32 serves only the ordering.
      if (got < 24) continue;
      c.png = true;
      c.width = GetBE32(head + 16);
      c.height = GetBE32(head + 20);
      c.depth = 32;
    } else {
      DibHeader h;
      if (!ParseDibHeader(head, got, true, h, c.directoryHeight, c.bytes).Succeeded()) continue;
      // A directory whose byte count is too small for the image its header
      // describes is wrong, not the image: common readers go by the header
      // and read on into the file.
      if (c.bytes < std::max<uint64_t>(DibImageBytes(h, true), h.headerSize)) {
        c.bytes = room;
        if (!ParseDibHeader(head, got, true, h, c.directoryHeight, c.bytes).Succeeded()) continue;
      }
      c.width = h.width;
      c.height = h.height;
      c.depth = h.bitsPerPixel;
    }
    if (c.width <= 0 || c.height <= 0) continue;
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    // Clamping each side to 2^30 keeps the product within int64. The stable sort keeps directory
    // order among equal images; for example, 256×256 at 8 bits comes before 48×48 at 32.
    const int64_t areaA = std::min<int64_t>(a.width, 1 << 30) * std::min<int64_t>(a.height, 1 << 30);
    const int64_t areaB = std::min<int64_t>(b.width, 1 << 30) * std::min<int64_t>(b.height, 1 << 30);
    if (areaA != areaB) return areaA > areaB;
    return a.depth > b.depth;
  });
  if (out.empty()) return CodecResult::Failure(CodecStatus::Corrupt, "ICO: no readable image");
  return {};
}

}  // namespace

DecodeResult DecodeIco(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  DecodeResult result;
  result.info.format = ImageFormat::Ico;
  MemorySource src(data, data ? size : 0);
  std::vector<Candidate> images;
  if (CodecResult r = ListImages(src, images); !r) {
    bitmap.Delete();
    result.status = r.status;
    result.reason = r.reason;
    return result;
  }
  DecodeResult first;
  for (size_t i = 0; i < images.size(); ++i) {
    const Candidate& c = images[i];
    // ListImages keeps offsets below size and clips bytes to what remains, so this slice lies
    // inside data.
    const uint8_t* p = data + c.offset;
    DecodeResult r = c.png ? DecodePng(p, size_t(c.bytes), bitmap, options)
                           : DecodeDib(p, size_t(c.bytes), 0, true, bitmap, options, c.directoryHeight);
    r.info = {ImageFormat::Ico, int(std::min<int64_t>(c.width, INT32_MAX)), int(std::min<int64_t>(c.height, INT32_MAX))};
    if (r.Succeeded()) return r;
    // When every image fails, the failure of the largest image is the one reported.
    if (i == 0) first = r;
  }
  bitmap.Delete();
  return first;
}

CodecResult ReadIcoInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Ico, 0, 0};
  std::vector<Candidate> images;
  if (CodecResult r = ListImages(source, images); !r) return r;
  // images is non-empty here, since ListImages fails when no image is readable.
  if (images[0].width > INT32_MAX || images[0].height > INT32_MAX)
    return CodecResult::Failure(CodecStatus::TooLarge, "ICO: image too large");
  info.width = int(images[0].width);
  info.height = int(images[0].height);
  return {};
}

bool IcoDirectoryLeadsToAnImage(const ByteSource& source) {
  std::vector<Candidate> images;
  return ListImages(source, images).Succeeded();
}

}  // namespace codecs
