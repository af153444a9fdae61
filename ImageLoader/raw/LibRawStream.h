#pragma once
// LibRaw's input over a codecs::ByteSource: the file's bytes read where they
// lie, a window at a time, so that LibRaw can read a file's headers without
// the whole file in memory. Reads, seeks and numbers behave as LibRaw's own
// memory input's (reads and seeks stop at the end; a failed read ends the
// data), lines as its file input's (fgets).
#include "ImageLoader/codecs/ByteSource.h"

#include <libraw/libraw_datastream.h>

#include <cstdint>
#include <vector>

namespace pack {

class TByteSourceStream final : public LibRaw_abstract_datastream {
 public:
  // source must outlive the stream.
  explicit TByteSourceStream(const codecs::ByteSource& source);

  int valid() override { return 1; }
  int read(void* into, size_t size, size_t count) override;
  int seek(INT64 offset, int whence) override;
  INT64 tell() override { return INT64(pos_); }
  INT64 size() override { return INT64(size_); }
  int get_char() override;
  char* gets(char* into, int room) override;
  int scanf_one(const char* format, void* value) override;
  int eof() override { return pos_ >= size_ ? 1 : 0; }
  void* make_jas_stream() override { return nullptr; }

 private:
  // Brings the window to pos_; false at the end of the data.
  bool Fill();

  const codecs::ByteSource& source_;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowBytes_ = 0;
};

}  // namespace pack
