#include "ImageLoader/codecs/png/PngInput.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/png/PngProfile.h"

namespace codecs {

namespace {

// libpng reads the image data this many bytes at a time: a picture cut
// short loses at most this much of it (its default is 8 KiB).
constexpr size_t kImageDataReadBytes = 512;
// Ancillary chunks the decoder never looks at: libpng skips them in small
// reads instead of allocating what their length claims.
constexpr png_byte kIgnoredChunks[] = "bKGD\0eXIf\0hIST\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sTER\0tEXt\0tIME\0zTXt";
// Each name takes five bytes with its terminating zero.
constexpr int kIgnoredChunkCount = int(sizeof kIgnoredChunks / 5);
static_assert(sizeof kIgnoredChunks % 5 == 0);
// Decompressed chunk data (the profile) and ancillary chunks libpng keeps.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(kMaxIccProfileBytes) + 4096;
constexpr png_uint_32 kMaxKeptChunks = 64;

struct ReadJob {
  png_structp png;
  png_infop info;
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool ignoreChecksum;  // the image data's Adler-32 is not checked
  int pass;             // interlace pass being read
  int passes;
  const DecodeOptions* options;
  TBitmap32* bitmap;
  png_uint_32 width;
  png_uint_32 height;
  bool interlaced;
  int rowsDone;  // complete rows in the bitmap (non-interlaced pictures)
  bool colour;   // colour type 2, 3 or 6
  bool tooLarge;
  bool outOfMemory;
  bool noDecoder;  // libpng's structures could not be made
  bool ownMessage;  // message is ours, not libpng's
  // The iCCP chunk's profile, inflated; owned by libpng's info structure.
  png_bytep icc;
  png_uint_32 iccSize;
  char message[256];
  char damage[256];  // the first damage libpng read past (a chunk's CRC)
};

void ErrorFn(png_structp png, png_const_charp msg) {
  auto* job = static_cast<ReadJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

// Warnings tell of odd but harmless chunks, except a chunk whose CRC does
// not match ("<chunk>: CRC error"): the image data's is used and an
// ancillary chunk (its name's first letter in lower case) left out; a
// header or palette that may be wrong ends the decode as before.
void WarningFn(png_structp png, png_const_charp msg) {
  auto* job = static_cast<ReadJob*>(png_get_error_ptr(png));
  if (!msg || !std::strstr(msg, "CRC error")) return;
  const bool ancillary = msg[0] >= 'a' && msg[0] <= 'z';
  if (!ancillary && std::strncmp(msg, "IDAT", 4) != 0) png_error(png, msg);
  if (!job->damage[0]) std::snprintf(job->damage, sizeof job->damage, "%s", msg);
}

// Ends the decode with a reason of ours.
[[noreturn]] void OwnError(ReadJob& job, png_structp png, const char* reason) {
  job.ownMessage = true;
  png_error(png, reason);
}

void ReadFn(png_structp png, png_bytep out, size_t count) {
  auto* job = static_cast<ReadJob*>(png_get_io_ptr(png));
  if (count > job->size - job->pos) OwnError(*job, png, "PNG data ends early");
  std::memcpy(out, job->data + job->pos, count);
  job->pos += count;
}

// All libpng calls of a decode, under one setjmp; nothing with a destructor
// lives in this frame.
bool RunDecode(ReadJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  png_infop info = job.info;
  png_set_read_fn(png, &job, ReadFn);
  // Pictures are refused by our own cap below, not by libpng's defaults.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxKeptChunks);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  // Damaged chunks are read as JPEG's damaged data is: as far as it goes,
  // with a warning.
  png_set_crc_action(png, PNG_CRC_WARN_USE, PNG_CRC_WARN_DISCARD);
  if (job.ignoreChecksum) png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_set_compression_buffer_size(png, kImageDataReadBytes);
  png_read_info(png, info);
  {
    png_charp name = nullptr;
    int compression = 0;
    if (!png_get_iCCP(png, info, &name, &compression, &job.icc, &job.iccSize)) job.iccSize = 0;
  }
  job.width = png_get_image_width(png, info);
  job.height = png_get_image_height(png, info);
  if (!CheckDecodeSize(job.width, job.height, *job.options, ImageFormat::Png).Succeeded()) {
    job.tooLarge = true;
    return false;
  }
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  job.colour = (colorType & PNG_COLOR_MASK_COLOR) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  job.interlaced = passes > 1;
  job.passes = passes;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(job.width) * 4) OwnError(job, png, "unexpected PNG row layout");

  if (!job.bitmap->SetSizeUninitialized(int(job.width), int(job.height))) {
    job.outOfMemory = true;
    return false;
  }
  // Interlaced rows are written as libpng displays them while they come
  // (every pass fills the whole picture, coarsely at first): a picture
  // broken off after its first pass is all there, only less sharp.
  for (int pass = 0; pass < passes; ++pass) {
    job.pass = pass;
    for (png_uint_32 y = 0; y < job.height; ++y) {
      const auto row = reinterpret_cast<png_bytep>(job.bitmap->ScanLine(int(y)));
      if (job.interlaced)
        png_read_row(png, nullptr, row);
      else
        png_read_row(png, row, nullptr);
      if (pass == 0) job.rowsDone = int(y) + 1;
    }
  }
  // The chunks after the image data (text, time) are not needed.
  return true;
}

// The bytes up to the first chunk other than the image data whose length
// runs past the end of the file: no chunk may claim more than the file
// holds, and libpng then stops where the chunk starts.
size_t CreditedSize(const uint8_t* data, size_t size) {
  size_t at = 8;
  while (at + 12 <= size) {
    const uint64_t length = GetBE32(data + at);
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
    if (length + 12 > size - at) return std::memcmp(data + at + 4, "IDAT", 4) == 0 ? size : at;
    at += size_t(length) + 12;
  }
  return size;
}

// One decode; the structures libpng made are gone when it returns.
bool Attempt(ReadJob& job, DecodeResult& result) {
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, ErrorFn, WarningFn);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    png_destroy_read_struct(job.png ? &job.png : nullptr, nullptr, nullptr);
    job.noDecoder = true;
    return false;
  }
  const bool decoded = RunDecode(job);
  if (job.icc && job.iccSize > 0 && job.iccSize <= kMaxIccProfileBytes && !job.bitmap->Empty()) {
    try {
      result.iccProfile.assign(job.icc, job.icc + job.iccSize);
    } catch (const std::bad_alloc&) {
      result.iccProfile.clear();  // the picture matters more
    }
  }
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  return decoded;
}

}  // namespace

DecodeResult DecodePng(const uint8_t* data, size_t size, TBitmap32& bitmap,
                       const DecodeOptions& options) {
  DecodeResult result;
  result.info.format = ImageFormat::Png;
  ReadJob job;
  const auto start = [&](bool ignoreChecksum) {
    std::memset(&job, 0, sizeof job);
    job.data = data;
    job.size = data ? CreditedSize(data, size) : 0;
    job.options = &options;
    job.bitmap = &bitmap;
    job.ignoreChecksum = ignoreChecksum;
    result.iccProfile.clear();
  };
  start(false);
  bool decoded = Attempt(job, result);
  // Image data whose checksum alone is wrong (the end of its stream) is
  // read again without the check, to keep its last rows.
  if (!decoded && !job.ownMessage && std::strstr(job.message, "incorrect data check")) {
    const std::string damage = job.message;
    start(true);
    decoded = Attempt(job, result);
    if (decoded && !job.damage[0]) std::snprintf(job.damage, sizeof job.damage, "%s", damage.c_str());
  }
  if (job.noDecoder) {
    bitmap.Delete();
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory starting the PNG decoder");
  }
  if (result.iccProfile.empty() && !bitmap.Empty()) {
    // libpng drops a valid profile when the file's other colour chunks
    // disagree with it (PngProfile.h); the pixels are still in its space.
    try {
      result.iccProfile = FindPngProfile(data, job.size, job.colour);
    } catch (const std::bad_alloc&) {
      result.iccProfile.clear();
    }
  }
  result.info.width = int(job.width);
  result.info.height = int(job.height);
  if (decoded) {
    if (job.damage[0]) {
      result.status = CodecStatus::Partial;
      result.reason = std::string("PNG: ") + job.damage + " (read on past the damage)";
    }
    SettleDecodedProfile(bitmap, result.iccProfile);
    return result;
  }

  if (job.tooLarge) {
    bitmap.Delete();
    result = CheckDecodeSize(job.width, job.height, options, ImageFormat::Png);
    result.info = {ImageFormat::Png, int(job.width), int(job.height)};
    return result;
  }
  if (job.outOfMemory) {
    bitmap.Delete();
    result.status = CodecStatus::OutOfMemory;
    result.reason = "out of memory decoding a PNG picture";
    return result;
  }
  if (job.rowsDone > 0 && !bitmap.Empty()) {
    // Rows after the last complete one (including a half-written one) are
    // not picture data.
    for (int y = job.rowsDone; y < bitmap.Height(); ++y)
      std::memset(bitmap.ScanLine(y), 0, size_t(bitmap.Width()) * 4);
    result.status = CodecStatus::Partial;
    const std::string what = job.pass > 0 ? "PNG data damaged in interlace pass " + std::to_string(job.pass + 1) +
                                                " of " + std::to_string(job.passes)
                                          : "PNG data damaged after row " + std::to_string(job.rowsDone);
    const std::string ours = what + (job.ownMessage ? std::string(" (") + job.message + ")" : std::string()) +
                             (job.pass > 0 ? "; the finer passes are missing" : "; the rest is transparent");
    result.reason = job.ownMessage ? ours : WithLibraryText(ours, job.message);
    SettleDecodedProfile(bitmap, result.iccProfile);
    return result;
  }
  bitmap.Delete();
  result.status = CodecStatus::Corrupt;
  result.reason = job.ownMessage ? std::string("PNG: ") + job.message
                                 : WithLibraryText("PNG: damaged picture data", job.message);
  return result;
}

CodecResult ReadPngInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Png, 0, 0};
  uint8_t head[24];
  if (!source.ReadExact(0, head, sizeof head) || std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) != 0)
    return CodecResult::Failure(CodecStatus::Corrupt, "PNG file without a header");
  if (std::memcmp(head + 12, "IHDR", 4) != 0)
    return CodecResult::Failure(CodecStatus::Corrupt, "PNG file does not start with IHDR");
  const uint32_t w = GetBE32(head + 16), h = GetBE32(head + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
    return CodecResult::Failure(CodecStatus::Corrupt, "PNG header of invalid size");
  info.width = int(w);
  info.height = int(h);
  return {};
}

}  // namespace codecs
