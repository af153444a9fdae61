// The batch's memory rules against a heap of the test's own: what is
// counted against which share of the budget, when a picture starts or runs
// alone, and when the heap is told to give its kept pages back.
#include "engine/worker/MemoryRules.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// A heap whose resident and kept bytes the test sets; giving back drops the
// kept pages from both.
class FakeHeap final : public TBatchHeap {
 public:
  int64_t resident = 0;
  int64_t kept = 0;
  int givenBack = 0;
  int64_t Resident() const override { return resident; }
  int64_t Kept() const override { return kept; }
  void GiveBack() override {
    ++givenBack;
    resident -= kept;
    kept = 0;
  }
};

TEST(MemoryRules, ABudgetSharesItselfAmongTheRules) {
  FakeHeap heap;
  const TMemoryRules rules = TMemoryRules::ForBudget(512 * kMiB, heap);
  EXPECT_EQ(rules.Budget(), 512 * kMiB);
  // The estimates within three quarters, with the kept pages within seven
  // eighths, the heap's own measure within fifteen sixteenths.
  EXPECT_EQ(rules.Limits().Counted, 384 * kMiB);
  EXPECT_EQ(rules.Limits().CountedAndKept, 448 * kMiB);
  EXPECT_EQ(rules.Limits().ResidentAbove, 480 * kMiB);
}

TEST(MemoryRules, APictureStartsWithinTheCountedShareOrAlone) {
  FakeHeap heap;
  const TMemoryRules rules = TMemoryRules::ForBudget(512 * kMiB, heap);
  struct Case {
    int64_t counted, cost, stepRoom;
    bool idle, starts;
  };
  const Case cases[] = {
      {0, 384 * kMiB, 0, false, true},              // exactly the share
      {100 * kMiB, 284 * kMiB, 1, false, false},    // a byte over it
      {100 * kMiB, 200 * kMiB, 84 * kMiB, false, true},
      {100 * kMiB, 200 * kMiB, 85 * kMiB, false, false},  // no room left for the steps
      {0, 4096 * kMiB, 0, true, true},              // larger than all: alone
      {0, 4096 * kMiB, 0, false, false},            // ... never beside another
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.counted << " + " << c.cost << " + " << c.stepRoom);
    EXPECT_EQ(rules.MayStart(c.counted, c.cost, c.stepRoom, c.idle), c.starts);
  }
  // A step: the first one always, another within the share.
  EXPECT_TRUE(rules.MayTakeStep(380 * kMiB, 100 * kMiB, true));
  EXPECT_FALSE(rules.MayTakeStep(380 * kMiB, 100 * kMiB, false));
  EXPECT_TRUE(rules.MayTakeStep(284 * kMiB, 100 * kMiB, false));
  EXPECT_EQ(heap.givenBack, 0);
}

TEST(MemoryRules, KeptPagesGoBackOnlyWhereTheyWouldPassTheirShare) {
  FakeHeap heap;
  TMemoryRules rules = TMemoryRules::ForBudget(512 * kMiB, heap);
  heap.kept = 48 * kMiB;
  // 400 + 48 = 448: within seven eighths, kept for the next picture.
  EXPECT_FALSE(rules.KeepKeptPagesWithin(400 * kMiB));
  EXPECT_EQ(heap.kept, 48 * kMiB);
  EXPECT_TRUE(rules.KeepKeptPagesWithin(400 * kMiB + 1));
  EXPECT_EQ(heap.kept, 0);
  EXPECT_EQ(heap.givenBack, 1);
}

TEST(MemoryRules, ResidentMemoryIsMeasuredFromTheBatchStart) {
  FakeHeap heap;
  TMemoryRules rules = TMemoryRules::ForBudget(512 * kMiB, heap);
  heap.resident = 300 * kMiB;  // held before the batch: not the batch's
  rules.MarkStart();
  heap.resident += 400 * kMiB;
  heap.kept = 100 * kMiB;
  // 400 + 80 = 480: within fifteen sixteenths.
  EXPECT_FALSE(rules.ResidentWouldPass(80 * kMiB));
  EXPECT_FALSE(rules.KeepResidentWithin(80 * kMiB));
  EXPECT_TRUE(rules.ResidentWouldPass(80 * kMiB + 1));
  EXPECT_TRUE(rules.KeepResidentWithin(80 * kMiB + 1));
  EXPECT_EQ(heap.resident, 600 * kMiB);
  EXPECT_EQ(heap.givenBack, 1);
}

TEST(MemoryRules, AHeapThatTellsNothingAndRulesSwitchedOffGiveNothingBack) {
  FakeHeap silent;  // glibc's heap: resident and kept are not told
  TMemoryRules rules = TMemoryRules::ForBudget(512 * kMiB, silent);
  rules.MarkStart();
  EXPECT_FALSE(rules.KeepResidentWithin(4096 * kMiB));
  EXPECT_FALSE(rules.KeepKeptPagesWithin(0));
  FakeHeap heap;
  heap.resident = 900 * kMiB;
  heap.kept = 800 * kMiB;
  TMemoryRules countingOnly(TMemoryLimits{100 * kMiB}, heap);
  countingOnly.MarkStart();
  heap.resident += 4096 * kMiB;
  EXPECT_FALSE(countingOnly.KeepKeptPagesWithin(4096 * kMiB));
  EXPECT_FALSE(countingOnly.KeepResidentWithin(4096 * kMiB));
  EXPECT_EQ(silent.givenBack + heap.givenBack, 0);
}

// The budget follows what the system lets the process grow by: a quarter of
// the tightest room told, within 512 MiB and 2 GiB; a budget the settings
// give stands as it is.
TEST(MemoryBudget, AQuarterOfTheTightestRoomWithinItsBoundsUnlessSet) {
  constexpr int64_t kGiB = 1024 * kMiB;
  struct Case {
    const char* what;
    plat::MemoryRoom room;
    int settingMiB;
    int64_t bytes;
  };
  const Case cases[] = {
      {"a machine with 23 GB free", {20 * kGiB, -1, -1}, 0, 2 * kGiB},
      {"4 GB free", {4 * kGiB, -1, -1}, 0, kGiB},
      {"1 GB free: never below 512 MiB", {kGiB, -1, -1}, 0, 512 * kMiB},
      {"a control group's 3 GB left on a large machine", {20 * kGiB, 3 * kGiB, -1}, 0, 768 * kMiB},
      {"a control group's 800 MB left: the least still fits", {20 * kGiB, 800 * kMiB, -1}, 0, 512 * kMiB},
      {"a control group leaving 600 MB: three quarters of it", {20 * kGiB, 600 * kMiB, -1}, 0, 450 * kMiB},
      {"a control group leaving 300 MB: below the least", {20 * kGiB, 300 * kMiB, -1}, 0, 225 * kMiB},
      {"a full control group", {20 * kGiB, 0, -1}, 0, 16 * kMiB},
      {"ulimit -v leaving 900 MB", {20 * kGiB, -1, 900 * kMiB}, 0, 512 * kMiB},
      {"ulimit -v leaving 6 GB, 5 GB free", {5 * kGiB, -1, 6 * kGiB}, 0, 1280 * kMiB},
      {"nothing told", {0, -1, -1}, 0, 512 * kMiB},
      {"the setting, below the least", {20 * kGiB, -1, -1}, 256, 256 * kMiB},
      {"the setting, above the most", {kGiB, -1, -1}, 4096, 4 * kGiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TMemoryBudget budget = ChooseMemoryBudget(c.room, c.settingMiB);
    EXPECT_EQ(budget.Bytes, c.bytes);
    EXPECT_EQ(budget.FromSettings, c.settingMiB > 0);
    EXPECT_EQ(budget.GroupBound, c.room.GroupRoom >= 0 && c.room.GroupRoom / 4 * 3 < 512 * kMiB);
  }
}

}  // namespace
