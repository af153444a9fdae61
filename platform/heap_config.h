#pragma once
// The C heap of the program's own executables.
//
// A batch allocates and frees bitmaps and decoder/encoder work memory of tens
// of megabytes for every picture, on several threads at once. glibc's heap
// serves that badly: it maps fresh pages for each large block (every picture
// pays its page faults again, and the threads contend on one memory map), or,
// once its adaptive threshold has risen, keeps holes in a heap per thread, so
// resident memory grows to twice what the pictures hold. The executables are
// therefore linked with jemalloc, configured here:
// - one arena, so that one thread's freed blocks serve the next picture on
//   any thread;
// - blocks of up to 32 MB (a bitmap of 8 megapixels) kept in it, larger
//   ones in an arena of their own (jemalloc's default threshold is 8 MB);
// - freed pages kept while a batch runs (a batch of photos of one size
//   reuses its bitmaps' pages) and given back when it ends
//   (ReturnFreedMemory). Pages kept stay resident: a batch counts them
//   (FreedMemoryKept) where they would not serve the picture to come
//   (camera RAW's blocks are sized by the camera) and has them given back
//   when that picture would otherwise take the process past its budget;
// - pages given back take their address space with them (jemalloc keeps it
//   mapped by default on Linux): under a limit on the address space
//   (ulimit -v), what was given back must be there for the next picture;
// - transparent huge pages, so that memory touched first costs one fault per
//   two megabytes, not per page.
//
// The configuration is jemalloc's own `malloc_conf` symbol, defined in
// heap_config.cpp; that file is compiled into each executable through the
// `ptv_heap` target (never into a shared library: the file-manager extension
// lives in another program's heap). Sanitizer builds keep their own heap and
// link neither.

#include <cstdint>

namespace plat {

// Gives the heap's free pages back to the system: the worker calls it when a
// batch ends, as the heap keeps them while pictures come and go. Works with
// any heap (jemalloc when linked, else glibc's).
void ReturnFreedMemory();

// The bytes of freed pages the heap keeps for reuse (resident, but no
// block's); 0 with glibc's heap, whose kept memory is not told.
std::int64_t FreedMemoryKept();

// The bytes of memory the heap holds resident (blocks in use, freed pages
// kept and its own bookkeeping); 0 with glibc's heap, which does not tell.
std::int64_t HeapResident();

}  // namespace plat
