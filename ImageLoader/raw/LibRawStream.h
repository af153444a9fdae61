#pragma once
// LibRaw's input over a codecs::ByteSource: the file's bytes read where they
// lie, a window at a time, so that LibRaw can read a file's headers without
// the whole file in memory, and decode its picture from the file where it
// lies. Reads, seeks and numbers behave as LibRaw's own memory input's
// (reads and seeks stop at the end; a failed read ends the data), lines as
// its file input's (fgets). The JPEG source that LibRaw's lossy DNG and
// Kodak decoders ask for reads on from the current position, as its memory
// input's does; at the end of the data it gives an end marker, with
// libjpeg's warning, as libjpeg's own sources do.
#include "ImageLoader/codecs/ByteSource.h"

#include <libraw/libraw_datastream.h>

#include <cstdint>
#include <vector>

struct jpeg_common_struct;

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
  // LibRaw's Huffman decoders read a byte at a time: within the window
  // without a call.
  int get_char() override {
    const std::uint64_t at = pos_ - windowStart_;  // wraps when before the window
    if (at < windowBytes_) {
      ++pos_;
      return window_[std::size_t(at)];
    }
    return NextChar();
  }
  char* gets(char* into, int room) override;
  int scanf_one(const char* format, void* value) override;
  int eof() override { return pos_ >= size_ ? 1 : 0; }
  void* make_jas_stream() override { return nullptr; }
  int jpeg_src(void* jpegdata) override;

 private:
  // Brings the window to pos_; false at the end of the data.
  bool Fill();
  int NextChar();
  // libjpeg's error exit while LibRaw reads through the JPEG source.
  static void JpegErrorExit(jpeg_common_struct* cinfo);

  const codecs::ByteSource& source_;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowBytes_ = 0;
  std::vector<std::uint8_t> jpegBuffer_;  // the JPEG source's
  void (*jpegLeave_)(jpeg_common_struct*) = nullptr;  // LibRaw's error exit
};

}  // namespace pack
