// A library named like the resampling library with only the two resize
// exports of its first versions: the binding must load it and make the
// program's call through ResizeBitmap32. Its resize paints the output
// rectangle one colour, so that a test can see which export ran.
#include <cstring>

#include "qelptv/qelptv.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT int32_t ResizeBitmap32(const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      void* dst, int32_t dstWidth, int32_t, const QelRect* r, int32_t) {
  const uint32_t mark = 0x11223344u;
  for (int32_t y = r->y; y < r->y + r->height; ++y)
    for (int32_t x = r->x; x < r->x + r->width; ++x)
      std::memcpy(static_cast<uint8_t*>(dst) + (size_t(y) * size_t(dstWidth) + size_t(x)) * 4, &mark, 4);
  return 1;
}

STANDIN_EXPORT int32_t ResizeBitmap32WithMasterAlpha(const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                     int32_t, int32_t, void*, int32_t, int32_t, const QelRect*,
                                                     int32_t, int32_t, int32_t) {
  return 0;
}
