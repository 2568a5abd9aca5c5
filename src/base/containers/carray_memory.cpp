#include "base/containers/carray_memory.h"

#include "base/memory/memory_manager_control.h"

bool cArrayMemory_SetLength(cArrayMemory* array, int32_t count) {
    if (count < 0) return false;
    if (count > array->count) {
        auto* items = static_cast<char**>(MemoryManager_Realloc(
            array->items, sizeof(char*) * static_cast<uint64_t>(count), __FILE__, __LINE__));
        if (!items) return false;
        for (int32_t i = array->count; i < count; ++i)
            items[i] = nullptr;
        array->items = items;
        array->count = count;
        return true;
    }
    for (int32_t i = count; i < array->count; ++i) {
        if (MemoryManager_IsAllocated(array->items[i])) MemoryManager_Free(array->items[i]);
        array->items[i] = nullptr;
    }
    if (count == 0) {
        MemoryManager_Free(array->items);
        array->items = nullptr;
    } else if (count < array->count) {
        // A failed shrink keeps the larger block, whose surplus entries are null now: no failure, and
        // not raised, since the entries are gone already.
        const MemoryManagerUnraisedScope unraised;
        if (auto* items = static_cast<char**>(
                MemoryManager_Realloc(array->items, sizeof(char*) * count, __FILE__, __LINE__)))
            array->items = items;
    }
    array->count = count;
    return true;
}
