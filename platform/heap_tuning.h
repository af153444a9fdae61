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
// The price: the heap's holes count as resident memory, so a batch on many
// threads holds well past the pool's budget; the program leaves it off, and
// the batch bench measures it (--keep-freed-memory).
namespace plat {

// Call once at start, before any thread is started.
void KeepFreedMemory();

}  // namespace plat
