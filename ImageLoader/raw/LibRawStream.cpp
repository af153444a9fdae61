#include "ImageLoader/raw/LibRawStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pack {

namespace {

constexpr std::size_t kWindowBytes = 64 * 1024;

}  // namespace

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

int TByteSourceStream::get_char() {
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
  const int result = std::sscanf(text, format, value);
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
