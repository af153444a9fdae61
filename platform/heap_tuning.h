#pragma once
// How the C heap of this process treats large blocks.
//
// A batch allocates and frees bitmaps and decoder buffers of tens of
// megabytes for every picture. By default glibc hands each such block back
// to the system when it is freed and maps fresh pages for the next one, so
// every picture pays its page faults again, and the threads of a pool
// contend on the one process's memory map. Keeping freed memory in the heap
// (larger blocks than the default go through it, and the top of the heap is
// trimmed only past a high mark) lets the next picture reuse the pages.
// Peak memory stays what the batch needed at its peak.
namespace plat {

// Call once at start, before any thread is started.
void KeepFreedMemory();

}  // namespace plat
