// stb_image's implementation, with the Targa reader only and
// every function private to this file (the system's stb library, if linked
// by someone else, cannot clash with it).
#include "ImageLoader/decoders/StbImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (pack::stb::kMaxSide)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace pack::stb {

namespace {
int ToInt(std::size_t size) {
  return size > std::size_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(size);
}
}  // namespace

// The Targa reader is called directly, with no format choice of stb's.
bool TargaInfo(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (!data || size == 0) return false;
  stbi__context s;
  stbi__start_mem(&s, data, ToInt(size));
  int comp = 0;
  return stbi__tga_info(&s, &width, &height, &comp) == 1;
}

namespace {

// The segments as one stream, for stb's reading callbacks.
class SegmentStream {
 public:
  explicit SegmentStream(std::span<const TByteSegment> segments) : segments_(segments) {}

  static int Read(void* user, char* out, int size) { return static_cast<SegmentStream*>(user)->Take(out, size); }
  static void Skip(void* user, int n) {
    if (n > 0) static_cast<SegmentStream*>(user)->Take(nullptr, n);
  }
  static int Eof(void* user) { return static_cast<SegmentStream*>(user)->AtEnd(); }

 private:
  // Copies (or, without out, passes over) up to size bytes.
  int Take(char* out, int size) {
    int done = 0;
    while (done < size && segment_ < segments_.size()) {
      const TByteSegment& p = segments_[segment_];
      const std::size_t n = std::min<std::size_t>(std::size_t(size - done), p.Size - offset_);
      if (out) {
        if (p.Data)
          std::memcpy(out + done, p.Data + offset_, n);
        else
          std::memset(out + done, 0, n);
      }
      done += int(n);
      offset_ += n;
      if (offset_ == p.Size) ++segment_, offset_ = 0;
    }
    return done;
  }
  int AtEnd() {
    while (segment_ < segments_.size() && offset_ == segments_[segment_].Size) ++segment_, offset_ = 0;
    return segment_ >= segments_.size();
  }

  std::span<const TByteSegment> segments_;
  std::size_t segment_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace

// Reading through callbacks, stb keeps the first 128 bytes in a buffer of
// its own: the header test rewinds within them.
std::uint8_t* LoadTargaRgba(std::span<const TByteSegment> file, int& width, int& height) {
  SegmentStream stream(file);
  stbi_io_callbacks io{&SegmentStream::Read, &SegmentStream::Skip, &SegmentStream::Eof};
  stbi__context s;
  stbi__start_callbacks(&s, &io, &stream);
  if (!stbi__tga_test(&s)) return stbi__errpuc("not TGA", "Not a Targa picture");
  stbi__rewind(&s);
  stbi__result_info ri{};
  int comp = 0;
  return static_cast<std::uint8_t*>(stbi__tga_load(&s, &width, &height, &comp, 4, &ri));
}

void Free(std::uint8_t* pixels) { stbi_image_free(pixels); }

const char* Reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown error";
}

}  // namespace pack::stb
