#include "ImageLoader/codecs/tiff/TiffInput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ImageLoader/codecs/tiff/TiffClient.h"

namespace codecs {

namespace {

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

DecodeResult Failure(CodecStatus status, std::string reason, TBitmap32& bitmap, int w = 0, int h = 0) {
  bitmap.Delete();
  DecodeResult r = CodecResult::Failure(status, std::move(reason));
  r.info = {ImageFormat::Tiff, w, h};
  return r;
}

std::string Reason(const TiffStream& s, const char* fallback) {
  return "TIFF: " + (s.messages.firstError.empty() ? std::string(fallback) : s.messages.firstError);
}

// How the samples of one pixel are laid out, for the direct path.
struct Layout {
  int spp;        // samples per pixel in the file
  int bytes;      // bytes per sample: 1 or 2
  bool separate;  // one plane per sample
  int used;       // samples the picture needs: colour, then alpha
  bool grey;      // 1 colour sample (else 3)
  bool invert;    // min-is-white
  int alpha;      // sample index of alpha, or -1
  bool premultiplied;
};

// 8- and 16-bit grey and RGB, interleaved or in planes, are read here rather
// than by libtiff's RGBA reader: that one premultiplies every alpha, drops
// the alpha of 16-bit grey and misplaces the pixels of partial 16-bit grey
// tiles.
bool DirectLayout(TIFF* tif, Layout& l) {
  uint16_t bps = 0, spp = 0, photometric = 0, planar = 0, format = SAMPLEFORMAT_UINT, compression = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if ((bps != 8 && bps != 16) || format != SAMPLEFORMAT_UINT || spp < 1 || spp > 8) return false;
  if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
  if (compression == COMPRESSION_OJPEG) return false;
  if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
    l.grey = true;
    l.invert = photometric == PHOTOMETRIC_MINISWHITE;
  } else if (photometric == PHOTOMETRIC_RGB && spp >= 3) {
    l.grey = false;
    l.invert = false;
  } else {
    return false;
  }
  l.spp = spp;
  l.bytes = bps / 8;
  l.separate = planar == PLANARCONFIG_SEPARATE;
  l.alpha = -1;
  l.premultiplied = false;
  const int colour = l.grey ? 1 : 3;
  uint16_t extras = 0;
  uint16_t* info = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &info) && extras > 0 && info && spp > colour) {
    if (info[0] == EXTRASAMPLE_ASSOCALPHA || info[0] == EXTRASAMPLE_UNASSALPHA) {
      l.alpha = colour;
      l.premultiplied = info[0] == EXTRASAMPLE_ASSOCALPHA;
    } else if (info[0] == EXTRASAMPLE_UNSPECIFIED && !l.grey && spp > 3) {
      l.alpha = colour;  // as libtiff reads such files: premultiplied
      l.premultiplied = true;
    }
  } else if (!l.grey && spp == 4) {
    l.alpha = 3;  // RGB plus one undeclared sample: libtiff's reading is premultiplied alpha
    l.premultiplied = true;
  }
  l.used = l.alpha >= 0 ? l.alpha + 1 : colour;
  return true;
}

// One row of `count` pixels whose samples lie `stride` samples apart, of
// type T (uint8_t or uint16_t, host order as libtiff hands them out).
template <typename T>
void ConvertRunOf(const uint8_t* src, int stride, TColor32* out, int count, const Layout& l) {
  static constexpr uint64_t kMax = sizeof(T) == 1 ? 255 : 65535;
  const auto sample = [](const uint8_t* p, int i) {
    T v;
    std::memcpy(&v, p + size_t(i) * sizeof(T), sizeof(T));
    return uint64_t(v);
  };
  const auto unpremultiply = [](uint64_t c, uint64_t a) { return a == 0 ? 0 : std::min(kMax, (c * kMax + a / 2) / a); };
  const auto to8 = [](uint64_t v) { return uint8_t(kMax == 255 ? v : (v * 255 + kMax / 2) / kMax); };
  const size_t step = size_t(stride) * sizeof(T);
  for (int x = 0; x < count; ++x, src += step) {
    uint64_t r, g, b;
    if (l.grey) {
      r = g = b = l.invert ? kMax - sample(src, 0) : sample(src, 0);
    } else {
      r = sample(src, 0);
      g = sample(src, 1);
      b = sample(src, 2);
    }
    uint64_t a = kMax;
    if (l.alpha >= 0) {
      a = sample(src, l.alpha);
      if (l.premultiplied) {
        r = unpremultiply(r, a);
        g = unpremultiply(g, a);
        b = unpremultiply(b, a);
      }
    }
    out[x] = Color32(to8(r), to8(g), to8(b), to8(a));
  }
}

void ConvertRun(const uint8_t* src, int stride, TColor32* out, int count, const Layout& l) {
  if (l.bytes == 2)
    ConvertRunOf<uint16_t>(src, stride, out, count, l);
  else
    ConvertRunOf<uint8_t>(src, stride, out, count, l);
}

// Interleaves `count` pixels of the used planes into `row`.
void Interleave(const std::vector<std::vector<uint8_t>>& planes, size_t offset, int count, const Layout& l,
                std::vector<uint8_t>& row) {
  const size_t b = size_t(l.bytes);
  for (int s = 0; s < l.used; ++s) {
    const uint8_t* src = planes[size_t(s)].data() + offset;
    uint8_t* dst = row.data() + size_t(s) * b;
    for (int x = 0; x < count; ++x, src += b, dst += size_t(l.used) * b) std::memcpy(dst, src, b);
  }
}

// Answers of the direct path besides a count of failed parts.
constexpr int64_t kNothingRead = -1;
constexpr int64_t kBlockTooLarge = -2;

// The direct path over strips. Answers the number of rows (interleaved
// samples) or strips (planes) that failed. `maxBlockBytes` bounds the
// buffers of one strip of every plane together, as libtiff's own buffers are
// bounded.
int64_t ReadStrips(TIFF* tif, const Layout& l, TBitmap32& bmp, uint64_t maxBlockBytes) {
  const int w = bmp.Width(), h = bmp.Height();
  int64_t failed = 0, read = 0;
  const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(tif));
  const uint64_t pixelBytes = uint64_t(l.separate ? 1 : l.spp) * uint64_t(l.bytes);
  if (rowBytes < uint64_t(w) * pixelBytes) return kNothingRead;
  if (!l.separate) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, row.data(), uint32_t(y), 0) < 0) {
        std::memset(bmp.ScanLine(y), 0, size_t(w) * 4);
        ++failed;
        continue;
      }
      ConvertRun(row.data(), l.spp, bmp.ScanLine(y), w, l);
      ++read;
    }
    return read ? failed : kNothingRead;
  }
  // Planes: a strip of each used sample at a time, so that every strip is
  // decoded once.
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(h));
  const uint64_t stripBytes = rowBytes * rowsPerStrip;
  if (stripBytes * uint64_t(l.used) > maxBlockBytes) return kBlockTooLarge;
  std::vector<std::vector<uint8_t>> planes(size_t(l.used), std::vector<uint8_t>(static_cast<size_t>(stripBytes)));
  std::vector<uint8_t> row(size_t(w) * size_t(l.used) * size_t(l.bytes));
  for (uint32_t y0 = 0; y0 < uint32_t(h); y0 += rowsPerStrip) {
    const uint32_t rows = std::min<uint32_t>(rowsPerStrip, uint32_t(h) - y0);
    bool ok = true;
    for (int s = 0; s < l.used && ok; ++s) {
      const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, uint16_t(s)), planes[size_t(s)].data(),
                                                tmsize_t(stripBytes));
      ok = got >= 0 && uint64_t(got) >= rowBytes * rows;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      TColor32* out = bmp.ScanLine(int(y0 + r));
      if (!ok) {
        std::memset(out, 0, size_t(w) * 4);
        continue;
      }
      Interleave(planes, size_t(r * rowBytes), w, l, row);
      ConvertRun(row.data(), l.used, out, w, l);
    }
    ok ? ++read : ++failed;
  }
  return read ? failed : kNothingRead;
}

// The direct path over tiles. Answers the number of tiles that failed.
int64_t ReadTiles(TIFF* tif, const Layout& l, TBitmap32& bmp, uint64_t maxBlockBytes) {
  const int w = bmp.Width(), h = bmp.Height();
  int64_t failed = 0, read = 0;
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif));
  const uint64_t tileRow = uint64_t(TIFFTileRowSize64(tif));
  const uint64_t pixelBytes = uint64_t(l.separate ? 1 : l.spp) * uint64_t(l.bytes);
  const int planeCount = l.separate ? l.used : 1;
  if (tw == 0 || th == 0 || tileBytes == 0 || tileRow < uint64_t(tw) * pixelBytes || tileBytes < tileRow * th)
    return kNothingRead;
  if (tileBytes * uint64_t(planeCount) > maxBlockBytes) return kBlockTooLarge;
  std::vector<std::vector<uint8_t>> planes(size_t(planeCount), std::vector<uint8_t>(static_cast<size_t>(tileBytes)));
  std::vector<uint8_t> row(l.separate ? size_t(tw) * size_t(l.used) * size_t(l.bytes) : 0);
  for (uint64_t ty = 0; ty < uint64_t(h); ty += th)
    for (uint64_t tx = 0; tx < uint64_t(w); tx += tw) {
      const int cols = int(std::min<uint64_t>(tw, uint64_t(w) - tx));
      const int rows = int(std::min<uint64_t>(th, uint64_t(h) - ty));
      bool ok = true;
      for (int s = 0; s < planeCount && ok; ++s)
        ok = TIFFReadTile(tif, planes[size_t(s)].data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(s)) >= 0;
      if (!ok) {
        for (int r = 0; r < rows; ++r) std::memset(bmp.ScanLine(int(ty) + r) + tx, 0, size_t(cols) * 4);
        ++failed;
        continue;
      }
      for (int r = 0; r < rows; ++r) {
        TColor32* out = bmp.ScanLine(int(ty) + r) + tx;
        if (l.separate) {
          Interleave(planes, size_t(r) * tileRow, cols, l, row);
          ConvertRun(row.data(), l.used, out, cols, l);
        } else {
          ConvertRun(planes[0].data() + size_t(r) * tileRow, l.spp, out, cols, l);
        }
      }
      ++read;
    }
  return read ? failed : kNothingRead;
}

int64_t ReadDirect(TIFF* tif, const Layout& l, TBitmap32& bmp, uint64_t maxBlockBytes) {
  return TIFFIsTiled(tif) ? ReadTiles(tif, l, bmp, maxBlockBytes) : ReadStrips(tif, l, bmp, maxBlockBytes);
}

inline uint8_t Unpremultiply(unsigned c, unsigned a) {
  return a == 0 ? 0 : uint8_t(std::min(255u, (c * 255 + a / 2) / a));
}

// The colour model of a directory, as the log names it.
const char* ColourName(uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: return "grey (min-is-white)";
    case PHOTOMETRIC_MINISBLACK: return "grey";
    case PHOTOMETRIC_RGB: return "RGB";
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_MASK: return "mask";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
    case PHOTOMETRIC_LOGL: return "LogL";
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    default: return nullptr;
  }
}

// The kind of picture a directory holds ("16-bit CMYK").
std::string Kind(TIFF* tif) {
  uint16_t bps = 0, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  std::string colour = "unknown colour";
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    const char* name = ColourName(photometric);
    colour = name ? name : "photometric " + std::to_string(photometric);
  }
  return std::to_string(bps) + "-bit " + colour;
}

// Whether libtiff's RGBA reader takes this kind of picture. Some kinds pass
// TIFFRGBAImageOK and are turned away only when the reader starts (16-bit
// CMYK); starting reads tags, never pixels, so it is asked before the
// picture's memory is taken.
bool RgbaReaderTakes(TIFF* tif, char (&emsg)[1024]) {
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 1, emsg)) return false;
  TIFFRGBAImageEnd(&img);
  return true;
}

// libtiff's RGBA reader: every variant it knows, rows as stored.
bool ReadRgba(TIFF* tif, TBitmap32& bmp, std::string& why) {
  char emsg[1024] = "";
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 1, emsg)) {
    why = emsg;
    return false;
  }
  img.req_orientation = ORIENTATION_TOPLEFT;
  img.orientation = ORIENTATION_TOPLEFT;  // no flips: the caller applies orientation
  const bool ok = TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(bmp.Bits()), uint32_t(bmp.Width()),
                                   uint32_t(bmp.Height())) != 0;
  const bool alpha = img.alpha != 0;
  TIFFRGBAImageEnd(&img);
  if (!ok) return false;
  // libtiff packs R in the low byte and always premultiplies alpha.
  TColor32* p = bmp.Bits();
  for (size_t i = 0, n = bmp.PixelCount(); i < n; ++i) {
    const uint32_t v = p[i];
    unsigned r = v & 255, g = (v >> 8) & 255, b = (v >> 16) & 255;
    const unsigned a = v >> 24;
    if (alpha && a != 255) {
      r = Unpremultiply(r, a);
      g = Unpremultiply(g, a);
      b = Unpremultiply(b, a);
    }
    p[i] = Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
  }
  return true;
}

}  // namespace

DecodeResult DecodeTiff(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  TiffStream stream;
  stream.data = data;
  stream.size = data ? size : 0;
  // Neither libtiff's buffers nor ours ever need more than the file holds, bar a margin.
  const uint64_t maxBlockBytes = std::max<uint64_t>(uint64_t(size) * 2, uint64_t(256) << 20);
  TiffPtr tif(OpenTiffReader(stream, maxBlockBytes));
  if (!tif) return Failure(CodecStatus::Corrupt, Reason(stream, "not a readable TIFF file"), bitmap);
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (CodecResult r = CheckDecodeSize(w, h, options, ImageFormat::Tiff); !r)
    return Failure(r.status, r.reason, bitmap, int(std::min<uint32_t>(w, INT32_MAX)), int(std::min<uint32_t>(h, INT32_MAX)));

  DecodeResult result;
  result.info = {ImageFormat::Tiff, int(w), int(h)};
  Layout layout;
  if (DirectLayout(tif.get(), layout)) {
    // Every row (or tile) is either decoded or cleared.
    if (CodecResult r = AllocateBitmap(bitmap, int(w), int(h), false); !r)
      return Failure(r.status, r.reason, bitmap, int(w), int(h));
    int64_t failed;
    try {
      failed = ReadDirect(tif.get(), layout, bitmap, maxBlockBytes);
    } catch (const std::bad_alloc&) {
      return Failure(CodecStatus::OutOfMemory, "out of memory decoding a TIFF picture", bitmap, int(w), int(h));
    }
    if (failed == kBlockTooLarge)
      return Failure(CodecStatus::TooLarge, "TIFF: a strip or tile is too large to decode", bitmap, int(w), int(h));
    if (failed < 0) return Failure(CodecStatus::Corrupt, Reason(stream, "no readable picture data"), bitmap, int(w), int(h));
    if (failed > 0) {
      result.status = CodecStatus::Partial;
      result.reason = Reason(stream, "damaged picture data") + " (unreadable parts are transparent)";
    }
    return result;
  }
  char emsg[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), emsg))
    return Failure(CodecStatus::UnsupportedFormat, std::string("TIFF: ") + emsg, bitmap, int(w), int(h));
  // A sound file of a kind not decoded here: named, so that it does not read
  // like damage.
  if (!RgbaReaderTakes(tif.get(), emsg))
    return Failure(CodecStatus::UnsupportedFormat,
                   "TIFF: " + Kind(tif.get()) + " pictures are not supported (" + emsg + ")", bitmap, int(w), int(h));
  if (CodecResult r = AllocateBitmap(bitmap, int(w), int(h), false); !r)
    return Failure(r.status, r.reason, bitmap, int(w), int(h));
  std::string why;
  if (!ReadRgba(tif.get(), bitmap, why))
    return Failure(CodecStatus::Corrupt, why.empty() ? Reason(stream, "damaged picture data") : "TIFF: " + why, bitmap,
                   int(w), int(h));
  return result;
}

CodecResult ReadTiffInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Tiff, 0, 0};
  TiffStream stream;
  stream.source = &source;
  TiffPtr tif(OpenTiffReader(stream, uint64_t(256) << 20));
  if (!tif) return CodecResult::Failure(CodecStatus::Corrupt, Reason(stream, "not a readable TIFF file"));
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
    return CodecResult::Failure(CodecStatus::Corrupt, "TIFF: picture of invalid size");
  info.width = int(w);
  info.height = int(h);
  return {};
}

}  // namespace codecs
