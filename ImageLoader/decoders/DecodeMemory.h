#pragma once
// Memory a decode needs for one step only.
//
// A decoder that holds much more for one step than for the rest of its work
// (camera RAW: the developed picture beside the sensor data) asks for that
// step's memory just before it and gives it back once the step's buffers
// are freed. A batch's threads count the step apart from the rest of the
// picture, so that more pictures are read at once than could all develop
// at once: the thread's gate answers by waiting until its budget has room.
// Without a gate (anywhere but a batch's threads) nothing waits.
//
// The gate is per thread; how much a step takes is the gate's to know (it
// told it from the picture's header before the picture started).

class TDecodeMemory {
 public:
  virtual ~TDecodeMemory() = default;
  // Waits until the step's memory may be held.
  virtual void Acquire() = 0;
  virtual void Release() = 0;
};

// Sets the calling thread's gate for a scope (the previous one after).
class TDecodeMemoryScope {
 public:
  explicit TDecodeMemoryScope(TDecodeMemory* gate);
  ~TDecodeMemoryScope();
  TDecodeMemoryScope(const TDecodeMemoryScope&) = delete;
  TDecodeMemoryScope& operator=(const TDecodeMemoryScope&) = delete;

 private:
  TDecodeMemory* previous_;
};

// A decoder's step: Acquire asks the calling thread's gate, once; the step
// is given back when this is destroyed.
class TDecodeMemoryStep {
 public:
  TDecodeMemoryStep() = default;
  ~TDecodeMemoryStep();
  TDecodeMemoryStep(const TDecodeMemoryStep&) = delete;
  TDecodeMemoryStep& operator=(const TDecodeMemoryStep&) = delete;

  void Acquire();

 private:
  TDecodeMemory* held_ = nullptr;
};
