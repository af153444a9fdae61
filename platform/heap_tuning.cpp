#include "platform/heap_tuning.h"

#include <malloc.h>

namespace plat {

void KeepFreedMemory() {
  // glibc's largest mmap threshold (its default maximum on 64-bit
  // systems); larger blocks are mapped and unmapped as before.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace plat
