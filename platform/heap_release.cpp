#include "platform/heap_config.h"

#include <malloc.h>

#include <cstddef>
#include <cstdint>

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

namespace {

// The statistics are those of the last "epoch": refreshed first.
void RefreshStatistics() {
  std::uint64_t epoch = 1;
  std::size_t length = sizeof epoch;
  mallctl("epoch", &epoch, &length, &epoch, length);
}

}  // namespace

std::int64_t HeapResident() {
  if (!mallctl) return 0;
  RefreshStatistics();
  std::size_t bytes = 0;
  std::size_t length = sizeof bytes;
  if (mallctl("stats.resident", &bytes, &length, nullptr, 0) != 0) return 0;
  return std::int64_t(bytes);
}

std::int64_t FreedMemoryKept() {
  if (!mallctl) return 0;
  RefreshStatistics();
  // "stats.arenas.<MALLCTL_ARENAS_ALL>.pdirty": freed pages kept, all arenas
  // (freed pages are given back at once or kept dirty: none are muzzy).
  std::size_t pages = 0;
  std::size_t length = sizeof pages;
  if (mallctl("stats.arenas.4096.pdirty", &pages, &length, nullptr, 0) != 0) return 0;
  std::size_t page = 4096;
  length = sizeof page;
  mallctl("arenas.page", &page, &length, nullptr, 0);
  return std::int64_t(pages) * std::int64_t(page);
}

}  // namespace plat
