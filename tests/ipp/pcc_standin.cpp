// A stand-in for the image-correction library with the same entry points,
// recording what it receives. Built twice: complete, and without the
// correction entry (PCC_STANDIN_WITHOUT_CORRECTION).
#include <cstring>

#include "ipp/resize/perfectly_clear.h"
#include "tests/ipp/pcc_standin.h"

namespace {
StandinCall g_last;
int32_t g_releases = 0;
}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT const StandinCall* StandinLastCall() { return &g_last; }
STANDIN_EXPORT int32_t StandinReleaseCount() { return g_releases; }
STANDIN_EXPORT void ReleasePCLibComprehensive() { ++g_releases; }

#ifndef PCC_STANDIN_WITHOUT_CORRECTION
STANDIN_EXPORT int32_t _PerfectlyClearComprehensive(ipp::PCImageDescriptor* d, int32_t v1, int32_t v2, int32_t v3,
                                                    int32_t v4, int32_t v5, int32_t* v6, int32_t v7, int32_t v8,
                                                    int32_t v9, float v10, int32_t v11, int32_t v12, int32_t v13,
                                                    int32_t v14, float v15, int32_t v16, int32_t v17,
                                                    int32_t v18) {
  g_last.width = d->width;
  g_last.height = d->height;
  g_last.rowBytes = d->rowBytes;
  g_last.bytesPerPixel = d->bytesPerPixel;
  g_last.redOffset = int32_t(d->red - d->blue);
  g_last.greenOffset = int32_t(d->green - d->blue);
  int32_t f10, f15;
  std::memcpy(&f10, &v10, 4);
  std::memcpy(&f15, &v15, 4);
  const int32_t all[18] = {v1, v2, v3, v4, v5, 0, v7, v8, v9, f10, v11, v12, v13, v14, f15, v16, v17, v18};
  std::memcpy(g_last.ints, all, sizeof all);
  g_last.pointedValue = *v6;
  g_last.floats[0] = v10;
  g_last.floats[1] = v15;
  ++g_last.calls;
  // Changes the picture in place: the first pixel's colours and the last
  // pixel's blue byte.
  *d->red = 0xAB;
  *d->green = 0xCD;
  *d->blue = 0xEF;
  d->blue[size_t(d->height - 1) * size_t(d->rowBytes) + size_t(d->width - 1) * 4] = 0x42;
  return 77;
}
#endif
