/*
 * Scopes set a thread-local gate and restore the previous one when they end. A step acquires from
 * the current gate at most once and releases that gate when it is destroyed.
 */
#include "ImageLoader/decoders/DecodeMemory.h"

namespace {

thread_local TDecodeMemory* tGate = nullptr;

}  // namespace

TDecodeMemoryScope::TDecodeMemoryScope(TDecodeMemory* gate) : previous_(tGate) { tGate = gate; }

TDecodeMemoryScope::~TDecodeMemoryScope() { tGate = previous_; }

void TDecodeMemoryStep::Acquire() {
  if (held_ || !tGate) return;
  tGate->Acquire();
  held_ = tGate;
}

TDecodeMemoryStep::~TDecodeMemoryStep() {
  if (held_) held_->Release();
}
