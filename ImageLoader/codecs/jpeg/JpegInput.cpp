#include "ImageLoader/codecs/jpeg/JpegInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <jerror.h>

#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/jpeg/JpegErrors.h"
#include "ImageLoader/codecs/jpeg/JpegScale.h"

namespace codecs {

namespace {

// A normal progressive JPEG has about ten scans; thousands only serve to
// make a tiny file take minutes to decode.
constexpr int kMaxScans = 1000;

// A progressive JPEG keeps every coefficient of the picture until its last
// scan: 128 bytes a block, whatever scale it is decoded at. Each block costs
// at least one bit of the first DC scan, so a complete file of N bytes never
// needs more than 1024 * N bytes of coefficients. A file that declares far
// more than its data can fill is cut off or made to exhaust memory; past this
// floor it is refused before anything is allocated, while an ordinary photo
// that merely ends early still decodes with its missing part grey.
constexpr int64_t kCoefficientFloor = int64_t{256} << 20;
constexpr int64_t kCoefficientBytesPerFileByte = 1024;

// The coefficient memory a buffered (progressive) decode of this header
// allocates.
int64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  int64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    // Rounded up to whole MCU rows and columns, as libjpeg allocates them.
    const int64_t w = (int64_t(comp.width_in_blocks) + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor;
    const int64_t h = (int64_t(comp.height_in_blocks) + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor;
    blocks += w * h;
  }
  return blocks * int64_t(sizeof(JBLOCK));
}

enum class JobOutcome { Decoded, LibraryError, TooLarge, OutOfMemory };

// Everything the libjpeg calls touch lives here, outside the setjmp frame.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  jpeg_progress_mgr progress;
  const uint8_t* data;
  size_t size;
  const DecodeOptions* options;
  TBitmap32* bitmap;
  int fullWidth;
  int fullHeight;
  int scale;
  JobOutcome outcome;
  // The APP2 profile as libjpeg assembled it (malloc'ed; freed by the caller).
  JOCTET* icc;
  unsigned iccSize;
  bool cmyk;
  bool inverted;    // CMYK stored as the ink's absence (Adobe marker)
  bool rawCmyk;     // CMYK left in the bitmap for the profile's transform
};

void ProgressMonitor(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    JpegFail(cinfo, "JPEG file has too many scans");
}

bool SizeAllowed(int64_t w, int64_t h, int64_t maxPixels) {
  const int64_t cap = std::clamp<int64_t>(maxPixels, 1, kMaxBitmapPixels);
  return BitmapSizeAllowed(w, h) && w * h <= cap;
}

// CMYK as libjpeg hands it out, four bytes a pixel, into B,G,R,A in place.
void CmykToBgra(uint8_t* p, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Inverted values are the ink's absence: red = (1 - C)(1 - K).
    p[2] = uint8_t((c * k + 127) / 255);
    p[1] = uint8_t((m * k + 127) / 255);
    p[0] = uint8_t((y * k + 127) / 255);
    p[3] = 255;
  }
}

// All libjpeg calls of a decode, under one setjmp. This frame holds no object
// with a destructor, so the longjmp of an error lands safely.
bool RunDecode(DecodeJob& job) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  if (setjmp(job.err.jump)) {
    job.outcome = JobOutcome::LibraryError;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  job.progress.progress_monitor = ProgressMonitor;
  cinfo.progress = &job.progress;
  // Whole-picture buffers (progressive files) are the only large allocations
  // libjpeg makes; a picture within the pixel cap needs at most 6 bytes a
  // pixel for them, and beyond that libjpeg fails instead of allocating.
  const int64_t cap = std::clamp<int64_t>(job.options->maxPixels, 1, kMaxBitmapPixels);
  cinfo.mem->max_memory_to_use = long(cap * 6 + (int64_t{64} << 20));
  jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
  // Only the APP2 segments are kept, and a picture without them costs
  // nothing for it.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  {
    // A damaged profile is the profile's loss, not damage to the picture:
    // libjpeg's warning about it is not counted.
    const int warnings = job.err.warnings;
    if (!jpeg_read_icc_profile(&cinfo, &job.icc, &job.iccSize)) job.iccSize = 0;
    if (job.err.warnings != warnings && warnings == 0) {
      job.err.firstWarning[0] = '\0';
      job.err.firstWarningCode = 0;
    }
    job.err.warnings = warnings;
  }

  job.fullWidth = int(cinfo.image_width);
  job.fullHeight = int(cinfo.image_height);
  if (jpeg_has_multiple_scans(&cinfo) &&
      CoefficientBytes(cinfo) > std::max<int64_t>(kCoefficientFloor, int64_t(job.size) * kCoefficientBytesPerFileByte))
    JpegFail(j_common_ptr(&cinfo),
             "progressive picture holds far too little data for the size it declares; not decoded");
  int k = job.options->scaleDenominator;
  if (k != 1 && k != 2 && k != 4 && k != 8)
    k = JpegReducedScale(job.fullWidth, job.fullHeight, job.options->targetWidth,
                         job.options->targetHeight);
  while (k > 1 && (job.fullWidth / k < 1 || job.fullHeight / k < 1)) k /= 2;
  job.scale = k;
  const JpegScaledSize out = JpegScaledDimensions(job.fullWidth, job.fullHeight, k);
  if (!SizeAllowed(out.width, out.height, job.options->maxPixels)) {
    job.outcome = JobOutcome::TooLarge;
    return false;
  }

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  job.cmyk = cmyk;
  job.rawCmyk = cmyk && ProfileColourSpace(job.icc, job.iccSize) == IccColourSpace::Cmyk;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(k);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4) JpegFail(j_common_ptr(&cinfo), "unexpected JPEG output layout");

  if (!job.bitmap->SetSizeUninitialized(out.width, out.height)) {
    job.outcome = JobOutcome::OutOfMemory;
    return false;
  }
  // libjpeg's scaled size rounds up; the bitmap keeps whole source blocks
  // only, so the rightmost partial column is cut off in the decoder.
  if (cinfo.output_width > JDIMENSION(out.width)) {
    JDIMENSION xoffset = 0, width = JDIMENSION(out.width);
    jpeg_crop_scanline(&cinfo, &xoffset, &width);
  }
  JSAMPARRAY scratch = nullptr;  // only when cropping did not give the exact width
  if (cinfo.output_width != JDIMENSION(out.width)) {
    if (cinfo.output_width < JDIMENSION(out.width))
      JpegFail(j_common_ptr(&cinfo), "unexpected JPEG output width");
    scratch = (*cinfo.mem->alloc_sarray)(j_common_ptr(&cinfo), JPOOL_IMAGE,
                                         cinfo.output_width * 4, 1);
  }

  const bool inverted = cinfo.saw_Adobe_marker;
  job.inverted = inverted;
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (cinfo.output_scanline < JDIMENSION(out.height)) {
    const int first = int(cinfo.output_scanline);
    JDIMENSION got;
    if (scratch) {
      got = jpeg_read_scanlines(&cinfo, scratch, 1);
      if (got == 1) std::memcpy(job.bitmap->ScanLine(first), scratch[0], size_t(out.width) * 4);
    } else {
      const int count = std::min(kBatch, out.height - first);
      for (int i = 0; i < count; ++i)
        rows[i] = reinterpret_cast<JSAMPROW>(job.bitmap->ScanLine(first + i));
      got = jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
    }
    if (got == 0) JpegFail(j_common_ptr(&cinfo), "JPEG decoder stalled");
    if (cmyk && !job.rawCmyk)
      CmykToBgra(reinterpret_cast<uint8_t*>(job.bitmap->ScanLine(first)), size_t(out.width) * got,
                 inverted);
  }
  // The rest of the file (rows cut off, trailing markers) is not needed;
  // destroying the decompressor ends it.
  job.outcome = JobOutcome::Decoded;
  return true;
}

bool IsUnsupportedVariant(int code) {
  return code == JERR_BAD_PRECISION || code == JERR_CONVERSION_NOTIMPL || code == JERR_NOT_COMPILED ||
         code == JERR_BAD_J_COLORSPACE || code == JERR_NOTIMPL || code == JERR_SOF_UNSUPPORTED ||
         code == JERR_ARITH_NOTIMPL;
}

// The kind of JPEG file libjpeg turned away, named where the error tells it.
std::string UnsupportedKind(const JpegErrorManager& err) {
  if (err.errorCode == JERR_BAD_PRECISION) return std::to_string(err.errorNumber) + "-bit JPEG files are";
  if (err.errorCode == JERR_SOF_UNSUPPORTED) {
    switch (err.errorNumber) {
      case 0xC3: case 0xC7: case 0xCB: case 0xCF: return "lossless JPEG files are";
      case 0xC5: case 0xC6: case 0xCD: case 0xCE: return "hierarchical JPEG files are";
      default: break;
    }
  }
  return "a kind of JPEG file that is";
}

}  // namespace

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, TBitmap32& bitmap,
                        const DecodeOptions& options) {
  DecodeResult result;
  result.info.format = ImageFormat::Jpeg;
  if (!data || size == 0) {
    bitmap.Delete();
    return CodecResult::Failure(CodecStatus::Corrupt, "empty JPEG data");
  }
  DecodeJob job;
  std::memset(&job, 0, sizeof job);
  job.cinfo.err = InitJpegErrorManager(job.err);
  job.data = data;
  job.size = size;
  job.options = &options;
  job.bitmap = &bitmap;
  const bool decoded = RunDecode(job);
  jpeg_destroy_decompress(&job.cinfo);
  const std::unique_ptr<JOCTET, decltype(&std::free)> icc(job.icc, &std::free);

  result.info.width = job.fullWidth;
  result.info.height = job.fullHeight;
  result.scaleDenominator = job.scale > 0 ? job.scale : 1;
  if (decoded) {
    uint8_t* const pixels = reinterpret_cast<uint8_t*>(bitmap.Bits());
    if (job.rawCmyk && !ConvertCmykToSrgb(pixels, bitmap.PixelCount(), job.inverted, icc.get(), job.iccSize))
      CmykToBgra(pixels, bitmap.PixelCount(), job.inverted);
    // CMYK pixels are sRGB from here on, and no longer what the profile describes.
    if (icc && job.iccSize > 0 && job.iccSize <= kMaxIccProfileBytes && !job.cmyk) {
      result.iccProfile.assign(icc.get(), icc.get() + job.iccSize);
      SettleDecodedProfile(bitmap, result.iccProfile);
    }
    if (job.err.warnings > 0) {
      result.status = CodecStatus::Partial;
      result.reason = job.err.dataEndedEarly
                          ? std::string("JPEG data ends early; the missing part is grey")
                          : WithLibraryText("damaged JPEG data", job.err.firstWarning);
    }
    return result;
  }
  bitmap.Delete();
  switch (job.outcome) {
    case JobOutcome::TooLarge: {
      const JpegScaledSize out = JpegScaledDimensions(job.fullWidth, job.fullHeight, job.scale);
      CodecResult r = CheckDecodeSize(out.width, out.height, options, ImageFormat::Jpeg);
      result.status = r.status == CodecStatus::Ok ? CodecStatus::TooLarge : r.status;
      result.reason = r.reason;
      break;
    }
    case JobOutcome::OutOfMemory:
      result.status = CodecStatus::OutOfMemory;
      result.reason = "out of memory decoding a JPEG picture";
      break;
    default:
      result.status = IsUnsupportedVariant(job.err.errorCode) ? CodecStatus::UnsupportedFormat
                                                              : CodecStatus::Corrupt;
      // Our own refusals are ours already; libjpeg's words go behind ours.
      if (job.err.errorCode == -1)
        result.reason = std::string("JPEG: ") + job.err.message;
      else
        result.reason = WithLibraryText(result.status == CodecStatus::UnsupportedFormat
                                            ? "JPEG: " + UnsupportedKind(job.err) + " not supported"
                                            : std::string("JPEG: damaged picture data"),
                                        job.err.message);
      break;
  }
  return result;
}

namespace {

// Reads forward through a source in blocks, so walking markers costs a few
// reads however much sits between them.
class ForwardReader {
 public:
  explicit ForwardReader(const ByteSource& source) : source_(source) {}
  bool Byte(uint64_t pos, uint8_t& out) {
    if (pos < start_ || pos >= start_ + length_) {
      start_ = pos;
      length_ = source_.ReadAt(pos, buffer_, sizeof buffer_);
      if (length_ == 0) return false;
    }
    out = buffer_[pos - start_];
    return true;
  }

 private:
  const ByteSource& source_;
  uint8_t buffer_[4096];
  uint64_t start_ = 0;
  size_t length_ = 0;
};

bool IsFrameMarker(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

CodecResult ReadJpegInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Jpeg, 0, 0};
  ForwardReader in(source);
  uint8_t b0 = 0, b1 = 0;
  if (!in.Byte(0, b0) || !in.Byte(1, b1) || b0 != 0xFF || b1 != 0xD8)
    return CodecResult::Failure(CodecStatus::UnknownFormat, "not a JPEG file");
  uint64_t pos = 2;
  for (;;) {
    // Skip anything up to a marker, then its fill bytes.
    uint8_t b = 0;
    do {
      if (!in.Byte(pos++, b)) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG file has no frame header");
    } while (b != 0xFF);
    do {
      if (!in.Byte(pos++, b)) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG file has no frame header");
    } while (b == 0xFF);
    const uint8_t marker = b;
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
      continue;  // no length field
    if (marker == 0xD9 || marker == 0xDA)
      return CodecResult::Failure(CodecStatus::Corrupt, "JPEG file has no frame header");
    uint8_t h[8];
    for (int i = 0; i < 2; ++i)
      if (!in.Byte(pos + i, h[i])) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG file ends in a header");
    const unsigned length = (unsigned(h[0]) << 8) | h[1];
    if (length < 2) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG marker of invalid length");
    if (IsFrameMarker(marker)) {
      for (int i = 2; i < 8; ++i)
        if (!in.Byte(pos + i, h[i])) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG file ends in a header");
      info.height = (h[3] << 8) | h[4];
      info.width = (h[5] << 8) | h[6];
      if (info.width == 0 || info.height == 0)
        return CodecResult::Failure(CodecStatus::Corrupt, "JPEG frame header of invalid size");
      return {};
    }
    pos += length;
  }
}

}  // namespace codecs
