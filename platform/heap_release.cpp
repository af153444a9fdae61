#include "platform/heap_config.h"

#include <malloc.h>

#include <cstddef>

// jemalloc's control call, present only when the executable links jemalloc
// (sanitizer builds and the tests keep glibc's heap).
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
    __attribute__((weak));

namespace plat {

void ReturnFreedMemory() {
  if (mallctl) {
    // "arena.<MALLCTL_ARENAS_ALL>.purge": every arena at once.
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  malloc_trim(0);
}

}  // namespace plat
