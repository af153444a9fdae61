#include "engine/worker/MemoryRules.h"

#include "platform/heap_config.h"

#include <algorithm>

namespace {

class TProgramHeap final : public TBatchHeap {
 public:
  int64_t Resident() const override { return plat::HeapResident(); }
  int64_t Kept() const override { return plat::FreedMemoryKept(); }
  void GiveBack() override { plat::ReturnFreedMemory(); }
};

}  // namespace

TMemoryBudget ChooseMemoryBudget(const plat::MemoryRoom& room, int settingMiB) {
  TMemoryBudget budget;
  if (settingMiB > 0) {
    budget.Bytes = int64_t(settingMiB) << 20;
    budget.FromSettings = true;
    return budget;
  }
  // The tightest room told; none told leaves the least budget.
  int64_t tightest = room.Available > 0 ? room.Available : -1;
  for (const int64_t limit : {room.GroupRoom, room.AddressRoom})
    if (limit >= 0) tightest = tightest < 0 ? limit : std::min(tightest, limit);
  budget.RoomBytes = std::max<int64_t>(tightest, 0);
  // A quarter leaves the machine responsive (the page cache, the other
  // programs); the least is what the largest photos need to run side by
  // side at all, and above the most the cores, not the memory, bound how
  // many pictures are in flight.
  budget.Bytes = std::clamp(budget.RoomBytes / 4, kLeastMemoryBudget, kMostMemoryBudget);
  // A control group's limit is no refusal but the end of the process: the
  // least gives way to it, with room for what no estimate sees.
  if (room.GroupRoom >= 0 && room.GroupRoom / 4 * 3 < budget.Bytes) {
    // Some budget all the same, so that the heap's rules hold (a full group
    // leaves every picture to run alone).
    budget.Bytes = std::max(room.GroupRoom / 4 * 3, kLeastGroupBudget);
    budget.RoomBytes = room.GroupRoom;
    budget.GroupBound = true;
  }
  return budget;
}

TBatchHeap& ProgramHeap() {
  static TProgramHeap heap;
  return heap;
}

TMemoryRules TMemoryRules::ForBudget(int64_t budgetBytes, TBatchHeap& heap) {
  TMemoryRules rules({budgetBytes / 4 * 3, budgetBytes / 8 * 7, budgetBytes / 16 * 15}, heap);
  rules.budget_ = budgetBytes;
  return rules;
}

TMemoryRules::TMemoryRules(const TMemoryLimits& limits, TBatchHeap& heap)
    : limits_(limits), budget_(limits.Counted), heap_(&heap) {}

void TMemoryRules::MarkStart() { residentAtStart_ = heap_->Resident(); }

bool TMemoryRules::MayStart(int64_t counted, int64_t cost, int64_t stepRoom, bool idle) const {
  return counted + cost + stepRoom <= limits_.Counted || idle;
}

bool TMemoryRules::MayTakeStep(int64_t counted, int64_t bytes, bool firstStep) const {
  return firstStep || counted + bytes <= limits_.Counted;
}

bool TMemoryRules::KeepKeptPagesWithin(int64_t counted) {
  if (limits_.CountedAndKept <= 0) return false;
  if (counted + heap_->Kept() <= limits_.CountedAndKept) return false;
  heap_->GiveBack();
  return true;
}

bool TMemoryRules::ResidentWouldPass(int64_t more) const {
  if (limits_.ResidentAbove <= 0 || residentAtStart_ <= 0) return false;
  const int64_t resident = heap_->Resident();
  return resident > 0 && resident - residentAtStart_ + more > limits_.ResidentAbove;
}

bool TMemoryRules::KeepResidentWithin(int64_t more) {
  if (!ResidentWouldPass(more)) return false;
  heap_->GiveBack();
  return true;
}

void TMemoryRules::GiveBack() { heap_->GiveBack(); }
