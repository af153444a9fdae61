#include "platform/heap_config.h"

// Read by jemalloc before its first allocation; MALLOC_CONF in the
// environment still overrides single options.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf =
    "narenas:1,oversize_threshold:33554432,dirty_decay_ms:-1,muzzy_decay_ms:0,retain:false,thp:always,"
    "metadata_thp:auto";
}
