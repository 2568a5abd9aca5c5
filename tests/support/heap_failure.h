// Makes every system-heap request of the calling thread fail for a scope, as an exhausted heap would
// (the out-of-memory report included); requests served by the pools are not affected.
#pragma once

#include "base/memory/memory_manager_control.h"

struct ScopedHeapFailure {
    ScopedHeapFailure() { MemoryManager_SetThreadHeapFailure(true); }
    ~ScopedHeapFailure() { MemoryManager_SetThreadHeapFailure(false); }
    ScopedHeapFailure(const ScopedHeapFailure&) = delete;
    ScopedHeapFailure& operator=(const ScopedHeapFailure&) = delete;
};
