// The tables of script-owned assets of the sequence family (sequences, sequence instances, curves):
// an array of entries with a live count and a capacity. An insertion takes the first free slot (the
// object's index), doubling the capacity (from 1) when the table is full; the table never shrinks.
// Entries are kept alive through the collector's root container until they leave; when that container
// is replaced, the table forgets its entries (they are no longer kept).
#pragma once

#include "base/memory/memory_manager.h"
#include "runtime/values/object_container.h"

#include <cstdint>

template <typename T> struct SequenceTable {
    int32_t count = 0;
    int32_t capacity = 0;
    T** entries = nullptr;

    T* Get(int32_t index) const { return index >= 0 && index < capacity ? entries[index] : nullptr; }

    bool Contains(const T* object) const {
        for (int32_t i = 0; object != nullptr && i < capacity; ++i)
            if (entries[i] == object) return true;
        return false;
    }

    // Stores the object in the first free slot, kept by the root set, and answers the slot; -1, nothing
    // stored, when the table cannot grow or the root set cannot take the object.
    [[nodiscard]] int32_t Insert(T* object) {
        if (count == capacity) {
            const int32_t grown = capacity == 0 ? 1 : capacity * 2;
            void* block =
                MemoryManager_Realloc(entries, sizeof(T*) * static_cast<size_t>(grown), __FILE__, __LINE__);
            if (block == nullptr) return -1;
            entries = static_cast<T**>(block);
            for (int32_t i = capacity; i < grown; ++i)
                entries[i] = nullptr;
            capacity = grown;
        }
        for (int32_t i = 0; i < capacity; ++i)
            if (entries[i] == nullptr) {
                if (!GC_AddToRootContainer(object)) return -1;
                entries[i] = object;
                ++count;
                return i;
            }
        return -1;
    }

    // Takes an entry out; false when the object is not one.
    bool Remove(const T* object) {
        for (int32_t i = 0; object != nullptr && i < capacity; ++i)
            if (entries[i] == object) {
                entries[i] = nullptr;
                --count;
                GC_RemoveFromRootContainer(const_cast<T*>(object));
                return true;
            }
        return false;
    }

    // Lets every entry go and frees the array.
    void FreeAll() {
        for (int32_t i = 0; i < capacity; ++i)
            if (entries[i] != nullptr) GC_RemoveFromRootContainer(entries[i]);
        Forget();
    }

    // Drops the array without touching the entries (their keeper is gone).
    void Forget() {
        MemoryManager_Free(entries);
        entries = nullptr;
        count = capacity = 0;
    }
};
