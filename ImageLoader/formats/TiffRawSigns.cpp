/*
 * Walks a TIFF file's directory structure looking for camera RAW marks. ReadTiffRawSigns first
 * calls TiffWalker::Header, which fixes the byte order every later U16 and U32 read uses, then
 * follows the chain of directories. Each Directory call scans its entries into the shared
 * TTiffRawSigns and collects sub-directory offsets, which are visited right after their parent.
 * The walker's set of seen offsets is shared by the chain and the sub-directories, so each
 * directory is read at most once and cycles end. The walk stops early as soon as CameraRaw()
 * holds.
 */
#include "ImageLoader/formats/TiffRawSigns.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// Caps the distinct directories one walker reads, counting chain and sub-directories together
// through seen_.
constexpr int kMaxDirectories = 32;
// A count above this makes the directory invalid rather than truncated.
constexpr int kMaxEntries = 1024;
// At most this many sub-directory offsets are taken from one entry; the rest are dropped.
constexpr int kMaxSubDirectories = 16;

constexpr std::uint16_t kTagCompression = 259;
constexpr std::uint16_t kTagPhotometric = 262;
constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagDngVersion = 50706;

// Compression values that only camera RAW files use (Sony, Nikon, Epson,
// Samsung, Pentax, Kodak, lossy DNG).
bool IsMakerCompression(std::uint32_t c) {
  switch (c) {
    case 99: case 262: case 32767: case 32769: case 32770: case 32772: case 32867:
    case 34713: case 34892: case 65000: case 65535:
      return true;
    default:
      return false;
  }
}

class TiffWalker {
 public:
  explicit TiffWalker(const codecs::ByteSource& src) : src_(src) {}

  // Fails unless the first 8 bytes are II or MM followed by 42 in that byte order; on success sets
  // Tiff and hands back the first directory offset. h has room for 10 so the two bytes after the
  // header land beside it for the CR test, which a short file simply skips.
  bool Header(TTiffRawSigns& signs, std::uint64_t& firstIfd) {
    std::uint8_t h[10];
    if (!src_.ReadExact(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I') little_ = true;
    else if (h[0] == 'M' && h[1] == 'M') little_ = false;
    else return false;
    // U16 already depends on little_, so the byte order must be set before this read.
    if (U16(h + 2) != 42) return false;
    signs.Tiff = true;
    firstIfd = U32(h + 4);
    if (src_.ReadExact(8, h + 8, 2) && h[8] == 'C' && h[9] == 'R') signs.Cr2 = true;
    return true;
  }

  // Reads the directory at `offset`; answers the next directory's offset (0: none).
  std::uint64_t Directory(std::uint64_t offset, bool first, TTiffRawSigns& signs,
                          std::vector<std::uint64_t>& subDirs) {
    // Offsets below 8 would overlap the header. insert fails on a repeat, which breaks any cycle,
    // and the size check makes the 33rd distinct directory answer 0.
    if (offset < 8 || !seen_.insert(offset).second || int(seen_.size()) > kMaxDirectories) return 0;
    std::uint8_t countBytes[2];
    if (!src_.ReadExact(offset, countBytes, 2)) return 0;
    const int count = U16(countBytes);
    if (count == 0 || count > kMaxEntries) return 0;
    // count entries of 12 bytes plus the 4-byte next-directory offset; count 3 asks for 40 bytes.
    std::vector<std::uint8_t> entries(std::size_t(count) * 12 + 4);
    const std::size_t got = src_.ReadAt(offset + 2, entries.data(), entries.size());
    // A short read keeps only the entries read in full: got 30 with count 3 gives whole 2.
    const int whole = int(got / 12) < count ? int(got / 12) : count;
    for (int i = 0; i < whole; ++i) {
      const std::uint8_t* e = entries.data() + std::size_t(i) * 12;
      const std::uint16_t tag = U16(e), type = U16(e + 2);
      const std::uint32_t n = U32(e + 4);
      switch (tag) {
        case kTagCompression:
          if (IsMakerCompression(Value(e, type))) signs.RawImage = true;
          break;
        case kTagPhotometric: {
          const std::uint32_t p = Value(e, type);
          if (p == 32803 || p == 34892) signs.RawImage = true;
          break;
        }
        case kTagDngVersion:
          // Only the first directory of the chain counts; a DNGVersion found deeper is ignored.
          if (first) signs.Dng = true;
          break;
        case kTagSubIfds:
          SubDirectories(e, type, n, subDirs);
          break;
        default:
          break;
      }
    }
    // A truncated directory still contributes its whole entries but ends the chain, since its next
    // offset was not fully read.
    if (whole < count || got < std::size_t(count) * 12 + 4) return 0;
    // 0 here ends the loop in ReadTiffRawSigns.
    return U32(entries.data() + std::size_t(count) * 12);
  }

 private:
  std::uint16_t U16(const std::uint8_t* p) const {
    return little_ ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
  }
  std::uint32_t U32(const std::uint8_t* p) const {
    return little_ ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                         std::uint32_t(p[3]) << 24
                   : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                         std::uint32_t(p[3]);
  }
  // The first value of a SHORT or LONG entry (in its value field).
  std::uint32_t Value(const std::uint8_t* e, std::uint16_t type) const {
    // Reads only the entry's own value field, so for a count above 1 only the first value is seen;
    // other types give 0, which matches neither test that uses it.
    if (type == 3) return U16(e + 8);
    if (type == 4) return U32(e + 8);
    return 0;
  }
  void SubDirectories(const std::uint8_t* e, std::uint16_t type, std::uint32_t n, std::vector<std::uint64_t>& out) {
    // Type 13 is accepted beside LONG (4); other types, or a zero count, give no sub-directories.
    if ((type != 4 && type != 13) || n == 0) return;
    if (n > kMaxSubDirectories) n = kMaxSubDirectories;
    // A single offset sits in the value field itself; several are stored elsewhere, at the offset
    // that field holds.
    if (n == 1) {
      out.push_back(U32(e + 8));
      return;
    }
    std::uint8_t values[4 * kMaxSubDirectories];
    // A failed read drops all of this entry's sub-directories; n is at most 16, so the 64-byte
    // buffer holds them.
    if (!src_.ReadExact(U32(e + 8), values, std::size_t(n) * 4)) return;
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(U32(values + 4 * i));
  }

  const codecs::ByteSource& src_;
  // Set by Header before any other read; true is only the value before that.
  bool little_ = true;
  // Shared by every Directory call of one walker, so a directory reached both as a sub-directory
  // and in the chain is read once.
  std::set<std::uint64_t> seen_;
};

}  // namespace

TTiffRawSigns ReadTiffRawSigns(const codecs::ByteSource& source) {
  TTiffRawSigns signs;
  TiffWalker walker(source);
  std::uint64_t next = 0;
  if (!walker.Header(signs, next)) return signs;
  bool first = true;
  // The loop count bounds the chain in addition to seen_.
  for (int chain = 0; next != 0 && chain < kMaxDirectories && !signs.CameraRaw(); ++chain) {
    // subDirs grows while it is walked: Directory appends nested offsets to the same vector and
    // the index loop below picks them up, up to 32 entries.
    std::vector<std::uint64_t> subDirs;
    // next becomes 0 on a repeated, unreadable or truncated directory, which ends the loop.
    next = walker.Directory(next, first, signs, subDirs);
    first = false;
    // Sub-directories may hold sub-directories of their own (a preview's).
    for (std::size_t i = 0; i < subDirs.size() && i < std::size_t(kMaxDirectories) && !signs.CameraRaw(); ++i)
      walker.Directory(subDirs[i], false, signs, subDirs);
  }
  return signs;
}
