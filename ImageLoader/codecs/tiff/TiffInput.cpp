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
  int spp;        // samples per pixel
  bool grey;      // 1 colour sample (else 3)
  bool invert;    // min-is-white
  int alpha;      // sample index of alpha, or -1
  bool premultiplied;
};

bool DirectLayout(TIFF* tif, Layout& l) {
  uint16_t bps = 0, spp = 0, photometric = 0, planar = 0, format = SAMPLEFORMAT_UINT, compression = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if (bps != 8 || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT || spp < 1 || spp > 8) return false;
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
  return true;
}

inline uint8_t Unpremultiply(unsigned c, unsigned a) {
  return a == 0 ? 0 : uint8_t(std::min(255u, (c * 255 + a / 2) / a));
}

void ConvertRun(const uint8_t* s, TColor32* out, int count, const Layout& l) {
  for (int x = 0; x < count; ++x, s += l.spp) {
    unsigned r, g, b;
    if (l.grey) {
      r = g = b = l.invert ? 255u - s[0] : s[0];
    } else {
      r = s[0];
      g = s[1];
      b = s[2];
    }
    unsigned a = 255;
    if (l.alpha >= 0) {
      a = s[l.alpha];
      if (l.premultiplied) {
        r = Unpremultiply(r, a);
        g = Unpremultiply(g, a);
        b = Unpremultiply(b, a);
      }
    }
    out[x] = Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
  }
}

// The direct path. Answers the number of rows or tiles that failed, or -1
// when nothing could be read.
int64_t ReadDirect(TIFF* tif, const Layout& l, TBitmap32& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  int64_t failed = 0, read = 0;
  if (!TIFFIsTiled(tif)) {
    std::vector<uint8_t> row(size_t(TIFFScanlineSize64(tif)));
    if (row.size() < size_t(w) * size_t(l.spp)) return -1;
    for (int y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, row.data(), uint32_t(y), 0) < 0) {
        std::memset(bmp.ScanLine(y), 0, size_t(w) * 4);
        ++failed;
        continue;
      }
      ConvertRun(row.data(), bmp.ScanLine(y), w, l);
      ++read;
    }
    return read ? failed : -1;
  }
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif));
  const uint64_t tileRow = uint64_t(TIFFTileRowSize64(tif));
  if (tw == 0 || th == 0 || tileBytes == 0 || tileBytes > (uint64_t(256) << 20) ||
      tileRow < uint64_t(tw) * uint64_t(l.spp) || tileBytes < tileRow * th)
    return -1;
  std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
  for (uint64_t ty = 0; ty < uint64_t(h); ty += th)
    for (uint64_t tx = 0; tx < uint64_t(w); tx += tw) {
      const int cols = int(std::min<uint64_t>(tw, uint64_t(w) - tx));
      const int rows = int(std::min<uint64_t>(th, uint64_t(h) - ty));
      if (TIFFReadTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) < 0) {
        for (int r = 0; r < rows; ++r) std::memset(bmp.ScanLine(int(ty) + r) + tx, 0, size_t(cols) * 4);
        ++failed;
        continue;
      }
      for (int r = 0; r < rows; ++r)
        ConvertRun(tile.data() + size_t(r) * tileRow, bmp.ScanLine(int(ty) + r) + tx, cols, l);
      ++read;
    }
  return read ? failed : -1;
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
  // libtiff's own buffers never need more than the file holds, bar a margin.
  TiffPtr tif(OpenTiffReader(stream, std::max<uint64_t>(uint64_t(size) * 2, uint64_t(256) << 20)));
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
      failed = ReadDirect(tif.get(), layout, bitmap);
    } catch (const std::bad_alloc&) {
      return Failure(CodecStatus::OutOfMemory, "out of memory decoding a TIFF picture", bitmap, int(w), int(h));
    }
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
