// Two plain tables of memory-manager blocks: cArrayMemory, a table of texts it owns, and cArrayStruct,
// one block of records. Both are records that their owners empty explicitly.
#pragma once

#include "base/memory/memory_manager.h"

#include <cstdint>

struct cArrayMemory {
    int32_t count = 0;
    char** items = nullptr;
};

// Sets the number of entries; new entries are null. Texts beyond the new count that are memory-manager
// blocks are freed (texts elsewhere, such as names inside the loaded game data, are left alone); a
// count of 0 also frees the pointer block. False, with the table unchanged, for a negative count or
// when the pointer block cannot grow.
[[nodiscard]] bool cArrayMemory_SetLength(cArrayMemory* array, int32_t count);

template <typename T> struct cArrayStruct {
    int32_t count = 0;
    T* elements = nullptr;
};

// Frees the element block; count 0.
template <typename T> void cArrayStruct_Free(cArrayStruct<T>* array) {
    MemoryManager_Free(array->elements);
    array->elements = nullptr;
    array->count = 0;
}
