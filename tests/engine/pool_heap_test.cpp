// The pool with the program's own heap (jemalloc, configured as the program
// configures it): the freed pages the heap keeps are counted, and given back
// where a picture with a decoder step would take the process past the pool's
// memory bound, at the picture's start and at its step's end. Sanitizer
// builds keep their own heap: there nothing is kept or counted, and the
// same calls must still be harmless.
#include "engine/worker/PicturePool.h"

#include "ImageLoader/decoders/DecodeMemory.h"
#include "platform/heap_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;
// Within the heap's arena (blocks up to 32 MB stay there).
constexpr int64_t kBlock = 16 * kMiB;

#ifdef PTV_TEST_PROGRAM_HEAP
constexpr bool kProgramHeap = true;
#else
constexpr bool kProgramHeap = false;
#endif

// A block the heap hands out, touched and freed: its pages stay with the
// heap (the program's keeps them until told).
void FreeABlock(int64_t bytes) {
  void* p = std::malloc(size_t(bytes));
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, size_t(bytes));
  asm volatile("" : : "g"(p) : "memory");
  std::free(p);
}

TEST(ProgramHeap, KeepsFreedPagesUntilToldToGiveThemBack) {
  plat::ReturnFreedMemory();
  FreeABlock(kBlock);
  if (kProgramHeap) EXPECT_GE(plat::FreedMemoryKept(), kBlock);
  else EXPECT_EQ(plat::FreedMemoryKept(), 0);
  plat::ReturnFreedMemory();
  EXPECT_LT(plat::FreedMemoryKept(), kBlock / 4);
}

// One picture with a decoder step; what the heap kept when the picture
// started, and when its step had ended, for a memory bound.
struct Kept {
  int64_t atStart = -1;
  int64_t afterStep = -1;
};

Kept RunOnePicture(int64_t keptBound) {
  plat::ReturnFreedMemory();
  FreeABlock(kBlock);
  Kept kept;
  TPicturePool pool(
      1, 1, TMemoryRules({int64_t{1} << 30, keptBound}),
      [](int, TPreparedPicture& job) -> int64_t {
        job.StepBytes = kMiB;
        return kMiB;
      },
      [&](int, TPreparedPicture& job) {
        kept.atStart = plat::FreedMemoryKept();
        {
          TDecodeMemoryStep step;
          step.Acquire();
          // The step's own large block, freed within it.
          FreeABlock(kBlock);
        }
        kept.afterStep = plat::FreedMemoryKept();
        job.Valid = true;
      });
  std::unique_ptr<TPreparedPicture> job = pool.Take(0);
  EXPECT_TRUE(job && job->Valid);
  pool.Recycle(std::move(job));
  return kept;
}

TEST(ProgramHeap, ThePoolHasKeptPagesGivenBackOnlyWhereTheyWouldPassItsBound) {
  // Room for the kept pages: they stay for the pictures to come.
  const Kept roomy = RunOnePicture(int64_t{1} << 30);
  // No room: the start and the step's end have them given back.
  const Kept tight = RunOnePicture(4 * kMiB);
  if (kProgramHeap) {
    EXPECT_GE(roomy.atStart, kBlock);
    EXPECT_GE(roomy.afterStep, kBlock);
  }
  EXPECT_LT(tight.atStart, kBlock / 4);
  EXPECT_LT(tight.afterStep, kBlock / 4);
  plat::ReturnFreedMemory();
}

}  // namespace
