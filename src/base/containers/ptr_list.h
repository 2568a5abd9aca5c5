// PtrList: a growable list of distinct pointers {items, capacity, count}, in insertion order.
#pragma once

#include <cstdint>

struct PtrList {
    void** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

// The index of pointer in the list, appending it when absent. A full list doubles its capacity (at
// least 1) first. -1 when the list cannot grow.
[[nodiscard]] int32_t PtrList_AddUnique(PtrList* list, void* pointer);

// Frees the items; the list is empty.
void PtrList_Free(PtrList* list);
