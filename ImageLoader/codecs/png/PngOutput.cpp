/*
 * Encodes a TBitmap32 into a PNG byte vector through libpng's write API. EncodePng fills a
 * WriteJob, creates the libpng structs with that job as error pointer, and hands it to RunEncode,
 * which makes every libpng call under one setjmp. WriteFn appends output to the caller's vector,
 * and ErrorFn records libpng's message and longjmps back. So any failure shows up as RunEncode
 * returning false, and the job's flag and message then choose the status.
 */
#include "ImageLoader/codecs/png/PngOutput.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/Opacity.h"

namespace codecs {

namespace {

// State shared with the callbacks through libpng's error and I/O pointers; it is zeroed with
// memset, so it must stay a plain aggregate.
struct WriteJob {
  png_structp png;
  png_infop info;
  std::vector<uint8_t>* out;
  const TBitmap32* bitmap;
  bool opaque;
  int level;
  const std::vector<uint8_t>* icc;
  bool outOfMemory;
  // Empty until ErrorFn runs; longer messages are cut to 255 characters.
  char message[256];
};

void ErrorFn(png_structp png, png_const_charp msg) {
  auto* job = static_cast<WriteJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

// Warnings, including the profile objections made benign below, are dropped.
void WarningFn(png_structp, png_const_charp) {}

void WriteFn(png_structp png, png_bytep data, size_t count) {
  auto* job = static_cast<WriteJob*>(png_get_io_ptr(png));
  try {
    job->out->insert(job->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    // The flag makes EncodePng report OutOfMemory rather than WriteError.
    job->outOfMemory = true;
  }
  // Outside the handler: the error longjmps.
  if (job->outOfMemory) png_error(png, "out of memory");
}

void FlushFn(png_structp) {}

// All libpng calls of an encode, under one setjmp; nothing with a destructor
// lives in this frame.
bool RunEncode(WriteJob& job) {
  // ErrorFn's longjmp lands here with a nonzero value; the caller clears the partial output.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  const TBitmap32& bmp = *job.bitmap;
  png_set_write_fn(png, &job, WriteFn, FlushFn);
  png_set_compression_level(png, job.level);
  png_set_IHDR(png, job.info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
               job.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A profile over kMaxIccProfileBytes is not tried at all, and the picture is written without
  // iCCP.
  if (!job.icc->empty() && job.icc->size() <= kMaxIccProfileBytes) {
    // libpng's objections to a profile are then warnings: the profile is
    // left out instead of the picture.
    png_set_benign_errors(png, 1);
    png_set_iCCP(png, job.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, job.icc->data(),
                 png_uint_32(job.icc->size()));
  }
  png_write_info(png, job.info);
  // Bitmap rows hold blue first, so libpng swaps each pixel to RGB order as it writes.
  png_set_bgr(png);
  // The fourth byte of each pixel is dropped for an opaque picture.
  if (job.opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < bmp.Height(); ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(bmp.ScanLine(y)));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

CodecResult EncodePng(const TBitmap32& bitmap, const PngEncodeOptions& options,
                      std::vector<uint8_t>& out) {
  out.clear();
  if (bitmap.Empty())
    return CodecResult::Failure(CodecStatus::InvalidArgument, "no picture to save as PNG");
  WriteJob job;
  std::memset(&job, 0, sizeof job);
  job.out = &out;
  job.bitmap = &bitmap;
  job.opaque = IsOpaque(bitmap);
  // Out-of-range levels are pinned: 12 becomes 9, -1 becomes 0.
  job.level = std::clamp(options.compressionLevel, 0, 9);
  job.icc = &options.iccProfile;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, ErrorFn, WarningFn);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    // Null is passed when the write struct was never created.
    png_destroy_write_struct(job.png ? &job.png : nullptr, nullptr);
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory starting the PNG encoder");
  }
  try {
    // A guess of a quarter of ByteCount plus 1024, e.g. 4,000,000 gives 1,001,024; a failed
    // reserve is ignored because WriteFn still grows the vector.
    out.reserve(bitmap.ByteCount() / 4 + 1024);
  } catch (const std::bad_alloc&) {
  }
  const bool ok = RunEncode(job);
  png_destroy_write_struct(&job.png, &job.info);
  if (!ok) {
    // A failed encode leaves out empty, never a cut-off stream.
    out.clear();
    return CodecResult::Failure(job.outOfMemory ? CodecStatus::OutOfMemory : CodecStatus::WriteError,
                                std::string("PNG: ") + job.message);
  }
  return {};
}

}  // namespace codecs
