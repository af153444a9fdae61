#include "ImageLoader/decoders/MemoryProbe.h"

#include <cstddef>

#include <sys/mman.h>

namespace pack {

bool MemoryObtainable(std::int64_t bytes) {
  if (bytes <= 0) return true;
  if (std::uint64_t(bytes) > std::uint64_t(SIZE_MAX)) return false;
  // Asked of the kernel, as the heap asks for large blocks: the same
  // limits answer, and no allocator's hooks (a sanitizer's, a fuzzer's
  // malloc limit) take the probe for a fault of its own.
  void* p = ::mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, std::size_t(bytes));
  return true;
}

}  // namespace pack
