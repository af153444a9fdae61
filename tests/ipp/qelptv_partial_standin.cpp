// A library named like the resampling library that has only its first
// export, to check that the binding refuses it.
#include "qelptv/qelptv.h"

extern "C" __attribute__((visibility("default"))) int32_t ResizeBitmap32(const void*, int32_t, int32_t, int32_t,
                                                                         int32_t, int32_t, int32_t, void*, int32_t,
                                                                         int32_t, const QelRect*, int32_t) {
  return 1;
}
