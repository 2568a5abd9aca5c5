// The collector's own arrays grow here: to at least the capacity needed, doubling from a first
// capacity, in memory-manager blocks whose contents move with them.
#pragma once

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <cstddef>
#include <cstdint>

// The block and the capacity change together, and only when the heap gives the new block. A refusal
// leaves the array as it was, block, capacity and contents: false is answered, and the caller must not
// append. It is never raised: the collector answers its own refusals (its callers flag them), where a
// raise would leave the write barrier or the step that asked half done.
template <typename T, typename Count>
[[nodiscard]] bool GC_GrowArray(T*& items, Count& capacity, int64_t needed, int64_t first = 1) {
    if (needed <= static_cast<int64_t>(capacity)) return true;
    int64_t grown = capacity == 0 ? first : static_cast<int64_t>(capacity);
    if (grown < 1) grown = 1;
    while (grown < needed)
        grown *= 2;
    if (grown > INT32_MAX) grown = needed;
    const MemoryManagerUnraisedScope unraised;
    auto* block = static_cast<T*>(
        MemoryManager_Realloc(items, sizeof(T) * static_cast<size_t>(grown), __FILE__, __LINE__));
    if (block == nullptr) return false;
    items = block;
    capacity = static_cast<Count>(grown);
    return true;
}
