/*
 * Keeps an array of distinct pointers by linear search, growing it through the memory manager.
 */
#include "base/containers/ptr_list.h"

#include "base/memory/memory_manager.h"

int32_t PtrList_AddUnique(PtrList* list, void* pointer) {
    if (list->count >= list->capacity) {
        // Doubling a capacity above INT32_MAX / 2 would overflow int32_t; below that it runs 0, 1,
        // 2, 4, 8.
        if (list->capacity > INT32_MAX / 2) return -1;
        const int32_t capacity = list->capacity > 0 ? list->capacity * 2 : 1;
        auto* items = static_cast<void**>(MemoryManager_Realloc(
            list->items, sizeof(void*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__));
        if (!items) return -1;
        list->items = items;
        list->capacity = capacity;
    }
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == pointer) return i;
    list->items[list->count] = pointer;
    return list->count++;
}

void PtrList_Free(PtrList* list) {
    MemoryManager_Free(list->items);
    *list = PtrList{};
}
