// stb_image's implementation, with the Targa reader only and
// every function private to this file (the system's stb library, if linked
// by someone else, cannot clash with it).
#include "ImageLoader/decoders/StbImage.h"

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

void Free(std::uint8_t* pixels) { stbi_image_free(pixels); }

const char* Reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown error";
}

}  // namespace pack::stb
