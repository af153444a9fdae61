#pragma once
// Whether a decode that failed could have had the memory it needed.
//
// A library that cannot allocate often says only that it failed, or says
// it in words that also fit a damaged file. Asked after the decode's own
// memory is given back, this tells the two apart: memory that cannot be
// had now (the address-space limit, or more than the system will commit)
// was the cause, and the picture is reported as out of memory, not as
// damaged. The memory is reserved and given back at once, never touched.
#include <cstdint>

namespace pack {

bool MemoryObtainable(std::int64_t bytes);

}  // namespace pack
