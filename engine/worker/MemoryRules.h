#pragma once
// The rules a batch keeps its memory by, in one place.
//
// From one budget (what the batch's pictures may make the process hold at
// once, decoders included):
// - Counted: the estimates of the pictures running (PictureCost.h), what
//   the finished ones hold until the worker takes them, the worker's current
//   picture, and the decoder steps held (DecodeMemory.h). They stay within
//   three quarters of the budget; the rest is for what no estimate sees (the
//   worker's file buffers, the decoders' small allocations).
// - A picture starts when the counted bytes, its estimate and room for the
//   steps stay within that share. One that never fits runs alone: once
//   nothing else is counted or running.
// - The heap's kept pages (freed, still resident, kept for the next
//   picture) are given back when, with the counted bytes, they would pass
//   seven eighths of the budget: at the start of a picture whose decoder
//   has a step (its blocks are sized by its file, and kept pages would not
//   serve it), at its step and at its step's end. Before any other
//   picture, and before the worker decodes one itself, they are given back
//   when the heap's resident memory above the batch's start would pass
//   fifteen sixteenths of the budget with the picture's estimate.
//
// The budget follows the machine: a quarter of the memory the system lets
// the process grow by when the batch starts (the tightest of the memory
// available, a control group's limit and an address-space limit), never
// below 512 MiB and never above 2 GiB, nor above three quarters of what a
// control group leaves (its kernel ends a process that passes the limit),
// unless the settings give one.
//
// The rules read and steer a heap: the program's (platform/heap_config.h),
// or a test's. They keep no count of their own: the pool counts under its
// lock and asks.
#include "platform/heap_room.h"

#include <cstdint>

// The budget a batch takes, and what it was taken from.
struct TMemoryBudget {
  int64_t Bytes = 0;
  int64_t RoomBytes = 0;     // the system's room it is a share of (0: not told)
  bool FromSettings = false;  // the settings gave it
  bool GroupBound = false;    // a control group's room bounds it (RoomBytes)
};
inline constexpr int64_t kLeastMemoryBudget = int64_t{512} << 20;
inline constexpr int64_t kLeastGroupBudget = int64_t{16} << 20;
inline constexpr int64_t kMostMemoryBudget = int64_t{2048} << 20;
// settingMiB above 0 stands as given; otherwise the share of `room`.
TMemoryBudget ChooseMemoryBudget(const plat::MemoryRoom& room, int settingMiB);

// What the rules read of the heap and tell it.
class TBatchHeap {
 public:
  virtual ~TBatchHeap() = default;
  // The bytes the heap holds resident (0: not told).
  virtual int64_t Resident() const = 0;
  // The bytes of freed pages it keeps for reuse (0: not told).
  virtual int64_t Kept() const = 0;
  // Gives its kept pages back to the system.
  virtual void GiveBack() = 0;
};

// The program's heap.
TBatchHeap& ProgramHeap();

// The figures the rules hold to; 0 switches a rule off.
struct TMemoryLimits {
  int64_t Counted = 0;          // the counted bytes
  int64_t CountedAndKept = 0;   // the counted bytes with the kept pages
  int64_t ResidentAbove = 0;    // the heap's resident memory above the start
};

class TMemoryRules {
 public:
  // All rules, from one budget.
  static TMemoryRules ForBudget(int64_t budgetBytes, TBatchHeap& heap = ProgramHeap());
  explicit TMemoryRules(const TMemoryLimits& limits, TBatchHeap& heap = ProgramHeap());

  int64_t Budget() const { return budget_; }
  const TMemoryLimits& Limits() const { return limits_; }

  // The batch starts: the heap's resident memory is measured from here.
  void MarkStart();

  // Whether a picture estimated at `cost` may start beside `counted` bytes,
  // keeping `stepRoom` for decoder steps; `idle`: nothing else is counted
  // or running (then it starts whatever its size).
  bool MayStart(int64_t counted, int64_t cost, int64_t stepRoom, bool idle) const;
  // Whether a decoder step of `bytes` may be held beside `counted` bytes;
  // `firstStep`: no other step is held (then it may always).
  bool MayTakeStep(int64_t counted, int64_t bytes, bool firstStep) const;

  // The kept pages go back when, with `counted` bytes, they would pass
  // their limit. True when they were given back.
  bool KeepKeptPagesWithin(int64_t counted);
  // Whether the heap's resident memory above the start, with `more` bytes
  // to come, would pass its limit (false when the heap does not tell).
  bool ResidentWouldPass(int64_t more) const;
  // The kept pages go back when ResidentWouldPass. True when given back.
  bool KeepResidentWithin(int64_t more);
  // Gives the kept pages back now (the caller let its own buffers go).
  void GiveBack();

 private:
  TMemoryLimits limits_;
  int64_t budget_ = 0;
  TBatchHeap* heap_;
  int64_t residentAtStart_ = 0;
};
