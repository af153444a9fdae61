#include "ImageLoader/codecs/tiff/TiffInput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/tiff/TiffClient.h"
#include "ImageLoader/codecs/tiff/TiffFax.h"
#include "ImageLoader/codecs/tiff/TiffSamples.h"
#include "ImageLoader/codecs/tiff/TiffYCbCrPlanes.h"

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

// Ours, with libtiff's first error behind it for the detailed log.
std::string Reason(const TiffStream& s, const char* ours) {
  return WithLibraryText(std::string("TIFF: ") + ours, s.messages.firstError);
}

bool IsFax(TIFF* tif) {
  uint16_t compression = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
         compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Whether libjpeg turned the strips away as lossless JPEG (its process
// SOF3, 7, 11 or 15), a kind of JPEG it does not decode: no damage.
bool HoldsLosslessJpeg(const TiffMessages& m) {
  static const char kProcess[] = "Unsupported JPEG process: SOF type 0x";
  const size_t at = m.firstError.find(kProcess);
  if (at == std::string::npos) return false;
  const std::string type = m.firstError.substr(at + sizeof kProcess - 1, 2);
  return type == "c3" || type == "c7" || type == "cb" || type == "cf";
}

// Answers of the direct path besides a count of failed parts.
constexpr int64_t kNothingRead = kTiffNothingRead;
constexpr int64_t kBlockTooLarge = kTiffBlockTooLarge;

// The direct path over strips. Answers the number of rows (interleaved
// samples) or strips (planes) that failed. `maxBlockBytes` bounds the
// buffers of one strip of every plane together, as libtiff's own buffers are
// bounded.
int64_t ReadStrips(TIFF* tif, const TiffLayout& l, TiffRowConverter& convert, TBitmap32& bmp,
                   uint64_t maxBlockBytes) {
  const int w = bmp.Width(), h = bmp.Height();
  int64_t failed = 0, read = 0;
  const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(tif));
  if (rowBytes * 8 < uint64_t(w) * l.PixelBits()) return kNothingRead;
  if (!l.separate) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // The fax decoders fill a row they cannot finish (white from where the
    // data broke off) before they give up on it, as libtiff's own reader
    // shows it: that row is kept, the rows after it are not.
    const bool keepsBrokenRow = IsFax(tif);
    bool previousRead = false;
    for (int y = 0; y < h; ++y) {
      // A row that cannot be read is left out and the reading goes on (as
      // libtiff's tools do with stop-on-error off): a fax whose last line
      // is cut short keeps every other line.
      const bool ok = TIFFReadScanline(tif, row.data(), uint32_t(y), 0) >= 0;
      if (!ok && !(keepsBrokenRow && previousRead)) {
        std::memset(bmp.ScanLine(y), 0, size_t(w) * 4);
        ++failed;
        previousRead = false;
        continue;
      }
      // A broken row kept is told by libtiff's complaint, not counted.
      convert.Interleaved(row.data(), bmp.ScanLine(y), w);
      ++read;
      previousRead = ok;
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
  std::vector<const uint8_t*> rows(static_cast<size_t>(l.used));
  for (uint32_t y0 = 0; y0 < uint32_t(h); y0 += rowsPerStrip) {
    const uint32_t n = std::min<uint32_t>(rowsPerStrip, uint32_t(h) - y0);
    bool ok = true;
    for (int s = 0; s < l.used && ok; ++s) {
      const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, uint16_t(s)), planes[size_t(s)].data(),
                                                tmsize_t(stripBytes));
      ok = got >= 0 && uint64_t(got) >= rowBytes * n;
    }
    for (uint32_t r = 0; r < n; ++r) {
      TColor32* out = bmp.ScanLine(int(y0 + r));
      if (!ok) {
        std::memset(out, 0, size_t(w) * 4);
        continue;
      }
      for (int s = 0; s < l.used; ++s) rows[size_t(s)] = planes[size_t(s)].data() + size_t(r * rowBytes);
      convert.Planes(rows, out, w);
    }
    ok ? ++read : ++failed;
  }
  return read ? failed : kNothingRead;
}

// The direct path over tiles. Answers the number of tiles that failed.
int64_t ReadTiles(TIFF* tif, const TiffLayout& l, TiffRowConverter& convert, TBitmap32& bmp, uint64_t maxBlockBytes) {
  const int w = bmp.Width(), h = bmp.Height();
  int64_t failed = 0, read = 0;
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif));
  const uint64_t tileRow = uint64_t(TIFFTileRowSize64(tif));
  const int planeCount = l.separate ? l.used : 1;
  if (tw == 0 || th == 0 || tileBytes == 0 || tileRow * 8 < uint64_t(tw) * l.PixelBits() || tileBytes < tileRow * th)
    return kNothingRead;
  if (tileBytes * uint64_t(planeCount) > maxBlockBytes) return kBlockTooLarge;
  std::vector<std::vector<uint8_t>> planes(size_t(planeCount), std::vector<uint8_t>(static_cast<size_t>(tileBytes)));
  std::vector<const uint8_t*> rows(static_cast<size_t>(planeCount));
  for (uint64_t ty = 0; ty < uint64_t(h); ty += th)
    for (uint64_t tx = 0; tx < uint64_t(w); tx += tw) {
      const int cols = int(std::min<uint64_t>(tw, uint64_t(w) - tx));
      const int n = int(std::min<uint64_t>(th, uint64_t(h) - ty));
      bool ok = true;
      for (int s = 0; s < planeCount && ok; ++s)
        ok = TIFFReadTile(tif, planes[size_t(s)].data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(s)) >= 0;
      if (!ok) {
        for (int r = 0; r < n; ++r) std::memset(bmp.ScanLine(int(ty) + r) + tx, 0, size_t(cols) * 4);
        ++failed;
        continue;
      }
      for (int r = 0; r < n; ++r) {
        TColor32* out = bmp.ScanLine(int(ty) + r) + tx;
        for (int s = 0; s < planeCount; ++s) rows[size_t(s)] = planes[size_t(s)].data() + size_t(r) * tileRow;
        if (l.separate)
          convert.Planes(rows, out, cols);
        else
          convert.Interleaved(rows[0], out, cols);
      }
      ++read;
    }
  return read ? failed : kNothingRead;
}

int64_t ReadDirect(TIFF* tif, const TiffLayout& l, TBitmap32& bmp, uint64_t maxBlockBytes) {
  TiffRowConverter convert(tif, l);
  const auto pass = [&] {
    return TIFFIsTiled(tif) ? ReadTiles(tif, l, convert, bmp, maxBlockBytes)
                            : ReadStrips(tif, l, convert, bmp, maxBlockBytes);
  };
  if (convert.NeedsRange()) {
    convert.StartMeasuring();
    const int64_t measured = pass();
    convert.EndMeasuring();
    if (measured < 0) return measured;
  }
  return pass();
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

// What libtiff's RGBA reader made of a picture, read a strip (or a row of
// tiles) at a time.
struct RgbaRead {
  bool started = false;
  int64_t blocks = 0;
  int64_t damaged = 0;  // blocks during which libtiff reported an error
};

// libtiff's RGBA reader: every variant it knows, rows as stored. It runs
// with stop-on-error off, as libtiff's own tools do: a strip it cannot
// decode whole keeps what it decoded (a fax line cut short, a damaged
// old-style JPEG strip), and the errors are counted against the blocks.
RgbaRead ReadRgba(TIFF* tif, TBitmap32& bmp, const TiffMessages& messages, std::string& why) {
  RgbaRead result;
  char emsg[1024] = "";
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
    why = emsg;
    return result;
  }
  result.started = true;
  img.req_orientation = ORIENTATION_TOPLEFT;
  img.orientation = ORIENTATION_TOPLEFT;  // no flips: the caller applies orientation
  const uint32_t w = uint32_t(bmp.Width()), h = uint32_t(bmp.Height());
  uint32_t block = 0;
  if (TIFFIsTiled(tif))
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &block);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &block);
  block = std::clamp<uint32_t>(block, 1, h);
  for (uint32_t y0 = 0; y0 < h; y0 += block) {
    const uint32_t n = std::min(block, h - y0);
    const int errors = messages.errors;
    img.row_offset = int(y0);
    img.col_offset = 0;
    const bool ok = TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(bmp.ScanLine(int(y0))), w, n) != 0;
    ++result.blocks;
    if (!ok || messages.errors != errors) ++result.damaged;
  }
  const bool alpha = img.alpha != 0;
  TIFFRGBAImageEnd(&img);
  // libtiff packs R in the low byte and always premultiplies alpha.
  TColor32* p = bmp.Bits();
  for (size_t i = 0, count = bmp.PixelCount(); i < count; ++i) {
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
  return result;
}

// The directory's ICC profile for the decoded pixels (ColorProfile.h). CMYK
// and L*a*b* pictures have been brought to sRGB by now: their profile is
// used up.
void TakeProfile(TIFF* tif, TBitmap32& bitmap, DecodeResult& result) {
  uint16_t photometric = 0;
  uint32_t size = 0;
  void* profile = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
      (photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_CIELAB))
    return;
  if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) || !profile || size == 0 ||
      size > kMaxIccProfileBytes)
    return;
  try {
    result.iccProfile.assign(static_cast<const uint8_t*>(profile), static_cast<const uint8_t*>(profile) + size);
  } catch (const std::bad_alloc&) {
    result.iccProfile.clear();  // the picture matters more
    return;
  }
  SettleDecodedProfile(bitmap, result.iccProfile);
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
  ReadGroup3WithoutEndOfLine(tif.get(), stream.messages);
  TiffLayout layout;
  const bool ycbcrPlanes = IsSubsampledYCbCrInPlanes(tif.get());
  if (ycbcrPlanes || ReadTiffLayout(tif.get(), layout)) {
    // Every row (or tile) is either decoded or cleared.
    if (CodecResult r = AllocateBitmap(bitmap, int(w), int(h), false); !r)
      return Failure(r.status, r.reason, bitmap, int(w), int(h));
    int64_t failed;
    // A warning while our path decodes tells of damaged data that libtiff
    // read past (the fax decoder fills a line cut short and goes on).
    stream.messages.keepWarning = true;
    const int errorsBefore = stream.messages.errors;
    try {
      failed = ycbcrPlanes ? ReadSubsampledYCbCrPlanes(tif.get(), bitmap, maxBlockBytes)
                           : ReadDirect(tif.get(), layout, bitmap, maxBlockBytes);
    } catch (const std::bad_alloc&) {
      return Failure(CodecStatus::OutOfMemory, "out of memory decoding a TIFF picture", bitmap, int(w), int(h));
    }
    if (failed == kBlockTooLarge)
      return Failure(CodecStatus::TooLarge, "TIFF: a strip or tile is too large to decode", bitmap, int(w), int(h));
    if (failed < 0 && HoldsLosslessJpeg(stream.messages))
      return Failure(CodecStatus::UnsupportedFormat, Reason(stream, "lossless JPEG data is not supported"), bitmap,
                     int(w), int(h));
    if (failed < 0) return Failure(CodecStatus::Corrupt, Reason(stream, "no readable picture data"), bitmap, int(w), int(h));
    if (failed > 0) {
      result.status = CodecStatus::Partial;
      result.reason = Reason(stream, "damaged picture data (unreadable parts are transparent)");
    } else if (stream.messages.errors > errorsBefore) {
      result.status = CodecStatus::Partial;
      result.reason = Reason(stream, "damaged picture data (read on past the damage)");
    } else if (!stream.messages.keptWarning.empty()) {
      result.status = CodecStatus::Partial;
      result.reason = "TIFF: " + stream.messages.keptWarning + " (read on past the damage)";
    }
    TakeProfile(tif.get(), bitmap, result);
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
  if (CodecResult r = AllocateBitmap(bitmap, int(w), int(h), true); !r)
    return Failure(r.status, r.reason, bitmap, int(w), int(h));
  std::string why;
  const RgbaRead read = ReadRgba(tif.get(), bitmap, stream.messages, why);
  // Nothing at all came when every block of several failed.
  if (!read.started || (read.damaged == read.blocks && read.blocks > 1))
    return Failure(CodecStatus::Corrupt, why.empty() ? Reason(stream, "damaged picture data") : "TIFF: " + why, bitmap,
                   int(w), int(h));
  if (read.damaged > 0) {
    result.status = CodecStatus::Partial;
    result.reason = Reason(stream, "damaged picture data (read on past the damage)");
  }
  TakeProfile(tif.get(), bitmap, result);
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
