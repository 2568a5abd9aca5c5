// What every data-structure container shares about the values it holds.
//
// A slot (map key or value, list, stack and queue item, priority value or priority, grid cell) is an
// RValue. Storing a value copies its whole kind word (marks included), its flags and its payload,
// with strings and arrays counted and objects passed through the collector's write barrier against
// the current owner; the container pushes its collector proxy as that owner around stores of
// collectable values (arrays, structs and methods, accessors). Removing a value releases it and
// leaves the slot undefined. Storage that a container grows is zero-filled and reads as the number 0.
//
// Nested-container marks: bit 31 of a stored number's kind word marks it as the id of a ds_map that
// the holder owns, bit 30 as the id of a ds_list. The kind (low 24 bits) stays number, so every reader
// that tests the kind sees an ordinary number.
//
// Every comparison a container makes uses the ds precision as its tolerance.
#pragma once

#include "base/memory/memory_manager.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// The kind numbers of the six containers (ds_exists, the collector proxy).
enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// The tolerance of every value comparison inside data structures; 1e-8 until set.
extern double g_DSPrecision;
// Stores the absolute value as the ds precision and answers it.
double DS_SetPrecision(double precision);

// Arrays, structs and methods, and accessors: the values that need the collector proxy.
inline bool DS_IsCollectable(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    return kind == RVK_ARRAY || kind == RVK_OBJECT || kind == RVK_ACCESSOR;
}

// slot := value, marks included (RValue_Copy keeps the whole kind word).
inline void DS_StoreValue(RValue* slot, const RValue* value) {
    RValue_Copy(slot, value);
}

// Releases the slot's value and leaves it undefined.
inline void DS_RemoveValue(RValue* slot) {
    RValue_FreeAndSetUndefined(slot);
}

// Resizes a slot array to capacity slots, keeping the old ones and zero-filling the new; false, with
// the array unchanged, for a capacity beyond what a 32-bit count can index or when memory runs out.
[[nodiscard]] bool DS_ResizeSlots(RValue** items, int64_t capacity);

// The cell operation of the grid: mode 1 stores a copy of value; 2 adds (two unmarked strings
// concatenate, whole, and a join refused its memory with a null answer leaves the slot as it was;
// two values neither of which is a string or a struct or method give the number a + b; any other
// pair stores a copy of value); 3 multiplies (a string on either side leaves the slot unchanged,
// else the number a * b). Any other mode changes nothing.
void DS_CombineValues(int32_t mode, RValue* slot, const RValue* value);
// A multiply whose sides include a struct or method reads it as a number through its valueOf: script
// code, which may change or destroy the container that holds slot. For such a pair this reads both
// sides (from copies) into *product and answers true; the caller then finds its slot again and stores
// the product with DS_StoreNumber. False, reading nothing, for any other pair (DS_CombineValues runs
// no script code for them).
bool DS_MultiplyByScript(int32_t mode, const RValue* slot, const RValue* value, double* product);
// slot (released first) := the number.
void DS_StoreNumber(RValue* slot, double number);

// RValue_Compare of a and b with the ds precision and no report, times direction (+1 ascending, -1
// descending); 0 when either is missing.
int32_t DS_CompareValues(const RValue* a, const RValue* b, int32_t direction);

// Merges the sorted runs [first, middle) and [middle, last) of items in place by rotations, equal items
// keeping their order; the binary searches keep every index inside the runs whatever less answers.
template <typename T, typename Less>
void DS_MergeInPlace(T* items, int64_t first, int64_t middle, int64_t last, Less& less) {
    while (first < middle && middle < last) {
        if (last - first == 2) {
            if (less(items[middle], items[first])) std::swap(items[first], items[middle]);
            return;
        }
        int64_t cutLeft, cutRight;
        if (middle - first > last - middle) {
            cutLeft = first + (middle - first) / 2;
            cutRight = std::lower_bound(items + middle, items + last, items[cutLeft], less) - items;
        } else {
            cutRight = middle + (last - middle) / 2;
            cutLeft = std::upper_bound(items + first, items + middle, items[cutRight], less) - items;
        }
        std::rotate(items + cutLeft, items + middle, items + cutRight);
        const int64_t joined = cutLeft + (cutRight - middle);
        DS_MergeInPlace(items, first, cutLeft, joined, less);
        first = joined;
        middle = cutRight;
    }
}

// Sorts count items by less, moving them bit for bit: a bottom-up merge sort over a scratch copy, so
// every index stays inside [0, count) even when less is not a consistent order (RValue_Compare of
// undefined against numbers). Equal items keep their order. When memory refuses the scratch copy the
// runs are merged in place instead (slower, the same order).
template <typename T, typename Less> void DS_MergeSort(T* items, int64_t count, Less less) {
    if (count < 2) return;
    auto* scratch = static_cast<T*>(
        MemoryManager_Alloc(sizeof(T) * static_cast<size_t>(count), __FILE__, __LINE__, false));
    if (scratch == nullptr) {
        for (int64_t width = 1; width < count; width *= 2)
            for (int64_t left = 0; left + width < count; left += 2 * width)
                DS_MergeInPlace(items, left, left + width, std::min(left + 2 * width, count), less);
        return;
    }
    T* from = items;
    T* to = scratch;
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t left = 0; left < count; left += 2 * width) {
            const int64_t middle = std::min(left + width, count);
            const int64_t right = std::min(left + 2 * width, count);
            int64_t i = left, j = middle, out = left;
            while (i < middle && j < right)
                to[out++] = less(from[j], from[i]) ? from[j++] : from[i++];
            while (i < middle)
                to[out++] = from[i++];
            while (j < right)
                to[out++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != items) std::memcpy(static_cast<void*>(items), from, sizeof(T) * static_cast<size_t>(count));
    MemoryManager_Free(scratch);
}

// Sorts count values by DS_CompareValues with DS_MergeSort.
void DS_SortValues(RValue* items, int32_t count, int32_t direction);
