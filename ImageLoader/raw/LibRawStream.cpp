#include "ImageLoader/raw/LibRawStream.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include <locale.h>

// jpeglib.h needs stdio's declarations first.
#include <jerror.h>
#include <jpeglib.h>

namespace pack {

namespace {

constexpr std::size_t kWindowBytes = 64 * 1024;
constexpr std::size_t kJpegChunkBytes = 64 * 1024;

// libjpeg's source over the stream. LibRaw sets the source once a tile on
// the same decompressor: the manager is made the first time, in libjpeg's
// permanent pool (freed with the decompressor), and reused; its buffer is
// the stream's.
struct TJpegInput {
  jpeg_source_mgr pub;
  TByteSourceStream* stream;
  JOCTET* buffer;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}
void Silent(j_common_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* in = reinterpret_cast<TJpegInput*>(cinfo->src);
  int got = in->stream->read(in->buffer, 1, kJpegChunkBytes);
  if (got <= 0) {
    // What libjpeg's own sources do: warn, and end the picture.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    in->buffer[0] = JOCTET(0xFF);
    in->buffer[1] = JOCTET(JPEG_EOI);
    got = 2;
  }
  in->pub.next_input_byte = in->buffer;
  in->pub.bytes_in_buffer = std::size_t(got);
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillInput(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= std::size_t(count);
}

}  // namespace

// LibRaw jumps out of its reader when libjpeg fails and leaves the
// decompressor behind; its memory is freed here, before the jump (LibRaw
// may still destroy it: destroying twice does nothing).
void TByteSourceStream::JpegErrorExit(j_common_ptr common) {
  // The source manager goes with the decompressor: the stream is read first.
  const auto* in = reinterpret_cast<TJpegInput*>(reinterpret_cast<j_decompress_ptr>(common)->src);
  const TByteSourceStream* stream = in->stream;
  jpeg_destroy(common);
  stream->jpegLeave_(common);
}

int TByteSourceStream::jpeg_src(void* jpegdata) {
  auto* cinfo = static_cast<j_decompress_ptr>(jpegdata);
  if (!cinfo) return -1;
  auto* in = reinterpret_cast<TJpegInput*>(cinfo->src);
  if (!in || in->pub.init_source != InitSource) {
    const auto pool = [cinfo](std::size_t bytes) {
      return (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, bytes);
    };
    in = static_cast<TJpegInput*>(pool(sizeof(TJpegInput)));
    in->pub.init_source = InitSource;
    in->pub.fill_input_buffer = FillInput;
    in->pub.skip_input_data = SkipInput;
    in->pub.resync_to_restart = jpeg_resync_to_restart;
    in->pub.term_source = TermSource;
    cinfo->src = &in->pub;
  }
  if (cinfo->err) {
    // libjpeg prints its first warning (data ending early, say) to stderr;
    // LibRaw's decode never prints here.
    cinfo->err->output_message = Silent;
    if (cinfo->err->error_exit != JpegErrorExit) {
      jpegLeave_ = cinfo->err->error_exit;
      cinfo->err->error_exit = JpegErrorExit;
    }
  }
  if (jpegBuffer_.empty()) jpegBuffer_.resize(kJpegChunkBytes);
  in->stream = this;
  in->buffer = jpegBuffer_.data();
  // Read on from where the stream stands.
  in->pub.next_input_byte = nullptr;
  in->pub.bytes_in_buffer = 0;
  return 0;
}

TByteSourceStream::TByteSourceStream(const codecs::ByteSource& source)
    : source_(source), size_(source.Size()), window_(kWindowBytes) {}

bool TByteSourceStream::Fill() {
  if (pos_ >= size_) return false;
  if (pos_ >= windowStart_ && pos_ < windowStart_ + windowBytes_) return true;
  windowStart_ = pos_;
  windowBytes_ = source_.ReadAt(pos_, window_.data(), std::size_t(std::min<std::uint64_t>(window_.size(), size_ - pos_)));
  if (windowBytes_ == 0) {
    // Unreadable from here on: the data ends.
    size_ = pos_;
    return false;
  }
  return true;
}

int TByteSourceStream::read(void* into, size_t size, size_t count) {
  if (size == 0 || count == 0 || pos_ >= size_) return 0;
  std::uint64_t wanted = std::uint64_t(size) * count;
  if (count != 0 && wanted / count != size) return 0;
  wanted = std::min(wanted, size_ - pos_);
  auto* out = static_cast<std::uint8_t*>(into);
  std::uint64_t done = 0;
  while (done < wanted) {
    if (!Fill()) break;
    const std::uint64_t at = pos_ - windowStart_;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(windowBytes_ - at, wanted - done));
    std::memcpy(out + done, window_.data() + at, n);
    done += n;
    pos_ += n;
  }
  // As LibRaw's memory input: the items begun count.
  return int((done + size - 1) / size);
}

int TByteSourceStream::seek(INT64 offset, int whence) {
  INT64 base = 0;
  if (whence == SEEK_CUR) base = INT64(pos_);
  else if (whence == SEEK_END) base = INT64(size_);
  else if (whence != SEEK_SET) return -1;
  // Clamped to the data, as LibRaw's memory input does.
  const INT64 end = INT64(size_);
  base = std::min(base, end);
  INT64 to;
  if (offset >= 0) to = offset > end - base ? end : base + offset;
  else to = offset < -base ? 0 : base + offset;
  pos_ = std::uint64_t(to);
  return 0;
}

int TByteSourceStream::NextChar() {
  if (!Fill()) return -1;
  return window_[std::size_t(pos_++ - windowStart_)];
}

char* TByteSourceStream::gets(char* into, int room) {
  if (room <= 0 || pos_ >= size_) return nullptr;
  int n = 0;
  while (n < room - 1) {
    const int c = get_char();
    if (c < 0) break;
    into[n++] = char(c);
    if (c == '\n') break;
  }
  into[n] = 0;
  return into;
}

int TByteSourceStream::scanf_one(const char* format, void* value) {
  // Nothing left: what sscanf answers for an empty text.
  if (pos_ >= size_) return EOF;
  // A number or word, as LibRaw reads them: at most a few dozen bytes.
  char text[64];
  const std::uint64_t start = pos_;
  const std::size_t got = source_.ReadAt(start, text, std::size_t(std::min<std::uint64_t>(sizeof text - 1, size_ - start)));
  text[got] = 0;
  // Numbers in camera files are written with a '.', whatever the decimal
  // point of the C locale (Qt sets it from the system's: a comma in
  // German); this thread reads them in the "C" locale.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
  const int result = std::sscanf(text, format, value);
  if (previous) uselocale(previous);
  if (result > 0) {
    // Past the item, as LibRaw's memory input moves: to the next blank or
    // NUL, 24 bytes at most.
    std::size_t skipped = 0;
    while (pos_ < size_) {
      ++pos_;
      ++skipped;
      const std::size_t at = std::size_t(pos_ - start);
      const char c = at < got ? text[at] : 0;
      if (c == 0 || c == ' ' || c == '\t' || c == '\n' || skipped > 24) break;
    }
  }
  return result;
}

}  // namespace pack
