/*
 * Encodes a TBitmap32 as a JPEG into the caller's vector through libjpeg, with the vector itself
 * as the output buffer. EncodeJpeg checks the size and the marker segments, settles quality and
 * subsampling into an EncodeJob, and RunEncode then makes every libjpeg call under one setjmp. On
 * any error EncodeJpeg destroys the compressor, empties the output and picks the status from the
 * message.
 */
#include "ImageLoader/codecs/jpeg/JpegOutput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/jpeg/JpegErrors.h"
#include "core/settings/QualityRange.h"

namespace codecs {

namespace {

// A destination that grows a std::vector, so the encoded file needs no copy.
struct VectorDestination {
  // pub must stay the first member: the callbacks receive cinfo->dest, a pointer to it, and cast
  // it back to the whole VectorDestination.
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
};

// The buffer starts at 64 KiB and doubles each time libjpeg fills it: 64, 128, 256 KiB and so on.
constexpr size_t kFirstChunk = 1 << 16;

bool Grow(VectorDestination& dest, size_t newSize) {
  try {
    dest.out->resize(newSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void InitDestination(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<VectorDestination*>(cinfo->dest);
  if (!Grow(dest, kFirstChunk)) JpegFail(j_common_ptr(cinfo), "out of memory encoding a JPEG picture");
  dest.pub.next_output_byte = dest.out->data();
  dest.pub.free_in_buffer = dest.out->size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // libjpeg calls this only with the whole buffer full.
  auto& dest = *reinterpret_cast<VectorDestination*>(cinfo->dest);
  // Since the buffer is full, its size is the count written so far: with 65536 written it grows to
  // 131072, leaving 65536 bytes free.
  const size_t used = dest.out->size();
  if (!Grow(dest, used * 2)) JpegFail(j_common_ptr(cinfo), "out of memory encoding a JPEG picture");
  dest.pub.next_output_byte = dest.out->data() + used;
  dest.pub.free_in_buffer = dest.out->size() - used;
  return TRUE;
}

// Trims the vector to the bytes actually written, dropping the unused tail of the last growth.
void TermDestination(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest.out->resize(dest.out->size() - dest.pub.free_in_buffer);
}

// Everything RunEncode needs, zeroed by EncodeJpeg before it is filled in. quality is already
// clamped, and subsampling is never Auto here.
struct EncodeJob {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  VectorDestination dest;
  const TBitmap32* bitmap;
  const JpegEncodeOptions* options;
  int quality;
  ChromaSubsampling subsampling;
};

// All libjpeg calls of an encode, under one setjmp; no object with a
// destructor lives in this frame.
bool RunEncode(EncodeJob& job) {
  jpeg_compress_struct& cinfo = job.cinfo;
  // A jump to job.err.jump lands here with a nonzero value and reports failure; the caller
  // destroys the compressor.
  if (setjmp(job.err.jump)) return false;
  jpeg_create_compress(&cinfo);
  job.dest.pub.init_destination = InitDestination;
  job.dest.pub.empty_output_buffer = EmptyOutputBuffer;
  job.dest.pub.term_destination = TermDestination;
  cinfo.dest = &job.dest.pub;

  const TBitmap32& bmp = *job.bitmap;
  cinfo.image_width = JDIMENSION(bmp.Width());
  cinfo.image_height = JDIMENSION(bmp.Height());
  // Four bytes a pixel in B,G,R,A order, as the bitmap rows hold them; the fourth byte is not
  // encoded.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  // The defaults depend on in_color_space, so they must come after it and before the quality and
  // sampling overrides.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, job.quality, TRUE);
  // Only the luma factors change and chroma keeps 1x1, so 2x2 gives 4:2:0, 2x1 gives 4:2:2 and 1x1
  // gives 4:4:4.
  int h = 2, v = 2;
  if (job.subsampling == ChromaSubsampling::S444) h = v = 1;
  if (job.subsampling == ChromaSubsampling::S422) v = 1;
  cinfo.comp_info[0].h_samp_factor = h;
  cinfo.comp_info[0].v_samp_factor = v;
  cinfo.optimize_coding = job.options->optimizeCoding ? TRUE : FALSE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.write_JFIF_header = job.options->writeJfif ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg takes marker segments only after jpeg_start_compress and before the first scanline.
  for (const JpegMarker& m : job.options->markers)
    jpeg_write_marker(&cinfo, m.marker, m.data.data(), unsigned(m.data.size()));
  const std::vector<uint8_t>& icc = job.options->iccProfile;
  if (!icc.empty() && icc.size() <= kMaxIccProfileBytes)
    jpeg_write_icc_profile(&cinfo, icc.data(), unsigned(icc.size()));

  // Rows are passed in batches of 16 pointers into the bitmap; a height of 40 goes in as 16, 16
  // and 8.
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (cinfo.next_scanline < cinfo.image_height) {
    const int first = int(cinfo.next_scanline);
    const int count = std::min(kBatch, bmp.Height() - first);
    // libjpeg does not write through these pointers; its API is not const.
    for (int i = 0; i < count; ++i)
      rows[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(bmp.ScanLine(first + i)));
    // EmptyOutputBuffer always returns TRUE, so a zero count is treated as a failure rather than
    // looped on.
    if (jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count)) == 0)
      JpegFail(j_common_ptr(&cinfo), "JPEG encoder stalled");
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

CodecResult EncodeJpeg(const TBitmap32& bitmap, const JpegEncodeOptions& options,
                       std::vector<uint8_t>& out) {
  out.clear();
  if (bitmap.Empty())
    return CodecResult::Failure(CodecStatus::InvalidArgument, "no picture to save as JPEG");
  if (bitmap.Width() > kMaxJpegSide || bitmap.Height() > kMaxJpegSide)
    return CodecResult::Failure(CodecStatus::TooLarge, "picture too large for JPEG (at most 65500 pixels a side)");
  for (const JpegMarker& m : options.markers) {
    const bool app = m.marker >= 0xE0 && m.marker <= 0xEF;
    // 65533 bytes is the most a segment's 16-bit length field allows, because the field counts its
    // own two bytes.
    if ((!app && m.marker != 0xFE) || m.data.size() > 65533)
      return CodecResult::Failure(CodecStatus::InvalidArgument, "invalid JPEG marker segment");
  }
  EncodeJob job;
  std::memset(&job, 0, sizeof job);
  job.cinfo.err = InitJpegErrorManager(job.err);
  job.dest.out = &out;
  job.bitmap = &bitmap;
  job.options = &options;
  job.quality = std::clamp(options.quality, kQualityMin, kQualityMax);
  job.subsampling = options.subsampling;
  // With Auto, the default quality of 92 keeps chroma whole at 4:4:4, while 85 subsamples it
  // 4:2:0.
  if (job.subsampling == ChromaSubsampling::Auto)
    job.subsampling = job.quality >= 90 ? ChromaSubsampling::S444 : ChromaSubsampling::S420;
  const bool ok = RunEncode(job);
  jpeg_destroy_compress(&job.cinfo);
  if (!ok) {
    out.clear();
    // Only our own messages that mention memory, such as the destination's, map to OutOfMemory.
    // Our messages are shown as they are, and libjpeg's are wrapped by WithLibraryText.
    return CodecResult::Failure(job.err.customError && std::strstr(job.err.customError, "memory")
                                    ? CodecStatus::OutOfMemory
                                    : CodecStatus::WriteError,
                                job.err.customError ? std::string("JPEG: ") + job.err.message
                                                    : WithLibraryText("JPEG: the picture could not be encoded",
                                                                      job.err.message));
  }
  return {};
}

}  // namespace codecs
