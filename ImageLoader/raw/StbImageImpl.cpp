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

bool Info(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  int comp = 0;
  return data && size > 0 && stbi_info_from_memory(data, ToInt(size), &width, &height, &comp) == 1;
}

std::uint8_t* LoadRgba(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  int comp = 0;
  return stbi_load_from_memory(data, ToInt(size), &width, &height, &comp, 4);
}

void Free(std::uint8_t* pixels) { stbi_image_free(pixels); }

const char* Reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown error";
}

}  // namespace pack::stb
