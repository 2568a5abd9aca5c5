// The collector's own arrays grow here: to at least the capacity needed, doubling, in memory-manager
// blocks whose contents move with them.
#pragma once

#include "base/memory/memory_manager.h"

#include <cstdint>

template <typename T> void GC_GrowArray(T*& items, int32_t& capacity, int32_t needed) {
    if (needed <= capacity) return;
    int32_t grown = capacity == 0 ? 1 : capacity;
    while (grown < needed)
        grown *= 2;
    items = static_cast<T*>(MemoryManager_Realloc(items, sizeof(T) * grown, __FILE__, __LINE__));
    capacity = grown;
}
