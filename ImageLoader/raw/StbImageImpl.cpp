// stb_image's implementation, with the Targa and Photoshop readers only and
// every function private to this file (the system's stb library, if linked
// by someone else, cannot clash with it).
#include "ImageLoader/raw/StbImage.h"

#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_ONLY_PSD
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

// The Targa reader is called directly: stb's own format choice would hand
// data that starts like a Photoshop file to the Photoshop reader.
bool TargaInfo(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (!data || size == 0) return false;
  stbi__context s;
  stbi__start_mem(&s, data, ToInt(size));
  int comp = 0;
  return stbi__tga_info(&s, &width, &height, &comp) == 1;
}

std::uint8_t* LoadTargaRgba(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (!data || size == 0) return stbi__errpuc("empty", "Empty file");
  stbi__context s;
  stbi__start_mem(&s, data, ToInt(size));
  if (!stbi__tga_test(&s)) return stbi__errpuc("not TGA", "Not a Targa picture");
  stbi__rewind(&s);
  stbi__result_info ri{};
  int comp = 0;
  return static_cast<std::uint8_t*>(stbi__tga_load(&s, &width, &height, &comp, 4, &ri));
}

std::uint8_t* LoadPhotoshopRgba(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  // stb's own Photoshop reader, without its removal of the white matte
  // (whose float conversion goes out of range on pixels no matte explains).
  stbi__context s;
  stbi__start_mem(&s, data, ToInt(size));
  if (stbi__get32be(&s) != 0x38425053u) return stbi__errpuc("not PSD", "Corrupt PSD image");
  if (stbi__get16be(&s) != 1) return stbi__errpuc("wrong version", "Unsupported version of PSD image");
  stbi__skip(&s, 6);
  const int channels = stbi__get16be(&s);
  if (channels < 1 || channels > 16) return stbi__errpuc("wrong channel count", "Unsupported number of channels");
  const stbi__uint32 h = stbi__get32be(&s), w = stbi__get32be(&s);
  if (h == 0 || w == 0 || h > stbi__uint32(kMaxSide) || w > stbi__uint32(kMaxSide))
    return stbi__errpuc("too large", "Very large image (corrupt?)");
  const int depth = stbi__get16be(&s);
  if (depth != 8 && depth != 16) return stbi__errpuc("unsupported bit depth", "PSD bit depth is not 8 or 16 bit");
  if (stbi__get16be(&s) != 3) return stbi__errpuc("wrong color format", "PSD is not in RGB color format");
  for (int section = 0; section < 3; ++section) {
    const stbi__uint32 length = stbi__get32be(&s);
    stbi__skip(&s, length > 0x7FFFFFFFu ? -1 : int(length));
  }
  const int compression = stbi__get16be(&s);
  if (compression > 1 || (compression == 1 && depth != 8))
    return stbi__errpuc("bad compression", "PSD has an unsupported compression format");
  if (!stbi__mad3sizes_valid(4, int(w), int(h), 0)) return stbi__errpuc("too large", "Corrupt PSD");
  const int pixels = int(w) * int(h);
  auto* out = static_cast<stbi_uc*>(stbi__malloc(std::size_t(pixels) * 4));
  if (!out) return stbi__errpuc("outofmem", "Out of memory");
  if (compression) stbi__skip(&s, int(h) * channels * 2);  // the rows' byte counts
  for (int channel = 0; channel < 4; ++channel) {
    stbi_uc* p = out + channel;
    if (channel >= channels) {
      for (int i = 0; i < pixels; ++i, p += 4) *p = channel == 3 ? 255 : 0;
    } else if (compression) {
      if (!stbi__psd_decode_rle(&s, p, pixels)) {
        STBI_FREE(out);
        return stbi__errpuc("corrupt", "bad RLE data");
      }
    } else {
      for (int i = 0; i < pixels; ++i, p += 4) *p = depth == 16 ? stbi_uc(stbi__get16be(&s) >> 8) : stbi__get8(&s);
    }
  }
  width = int(w);
  height = int(h);
  return out;
}

void Free(std::uint8_t* pixels) { stbi_image_free(pixels); }

const char* Reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown error";
}

}  // namespace pack::stb
