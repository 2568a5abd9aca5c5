/*
 * Hands out slot indices from an array of object pointers, with a generation byte for each entry
 * and a stack of candidate indices beside it. Alloc sets the table up on first use, grows it when
 * the collected range could leave no room, then tries the stack and falls back on scanning the
 * pointers. A null pointer is what makes an entry empty; the stack and lowestFree are hints
 * checked against it, and Free feeds both.
 */
#include "runtime/gc/gc_slot_table.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"

#include <cstring>

namespace {
constexpr int32_t kInitialCapacity = 128;

bool InRange(int32_t index, int32_t lo, int32_t hi) {
    return index >= lo && index < hi;
}
} // namespace

void GCSlotTable::Init() {
    Release();
    // The three lists are had before the table takes any: a refusal, raised or not, leaves it empty.
    MemoryManagerPtr<QXObjectBase*> madeObjects(static_cast<QXObjectBase**>(
        MemoryManager_Alloc(sizeof(QXObjectBase*) * kInitialCapacity, __FILE__, __LINE__, true)));
    MemoryManagerPtr<int32_t> madeStack(
        static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * kInitialCapacity, __FILE__, __LINE__, true)));
    MemoryManagerPtr<uint8_t> madeGenerations(
        static_cast<uint8_t*>(MemoryManager_Alloc(PaddedSize(kInitialCapacity), __FILE__, __LINE__, false)));
    if (madeObjects == nullptr || madeStack == nullptr || madeGenerations == nullptr) return;
    capacity = kInitialCapacity;
    objects = madeObjects.release();
    freeStack = madeStack.release();
    generations = madeGenerations.release();
    std::memset(generations, kEmptySlotGeneration, PaddedSize(capacity));
    for (int32_t i = 0; i < capacity; ++i)
        freeStack[i] = capacity - 1 - i;
    freeCount = capacity;
    liveCount = 0;
    lowestFree = 0;
}

void GCSlotTable::Release() {
    MemoryManager_Free(objects);
    MemoryManager_Free(freeStack);
    MemoryManager_Free(generations);
    objects = nullptr;
    freeStack = nullptr;
    generations = nullptr;
    capacity = liveCount = lowestFree = freeCount = 0;
}

bool GCSlotTable::Grow(int32_t rangeSize) {
    const int32_t oldCapacity = capacity;
    // The range counts as unusable space: 128 entries with a range of 100 grow to (128 + 100) * 3
    // / 2 = 342.
    const int32_t newCapacity = (oldCapacity + rangeSize) * 3 / 2;
    auto* grownObjects = static_cast<QXObjectBase**>(
        MemoryManager_Realloc(objects, sizeof(QXObjectBase*) * newCapacity, __FILE__, __LINE__));
    if (grownObjects == nullptr) return false;
    // Each grown block is stored at once, because the old pointer may be dead even if a later list
    // fails; capacity changes only after all three succeed.
    objects = grownObjects;
    auto* grownStack =
        static_cast<int32_t*>(MemoryManager_Realloc(freeStack, sizeof(int32_t) * newCapacity, __FILE__, __LINE__));
    if (grownStack == nullptr) return false;
    freeStack = grownStack;
    auto* grownGenerations =
        static_cast<uint8_t*>(MemoryManager_Realloc(generations, PaddedSize(newCapacity), __FILE__, __LINE__));
    if (grownGenerations == nullptr) return false;
    generations = grownGenerations;
    std::memset(generations + oldCapacity, kEmptySlotGeneration, PaddedSize(newCapacity) - oldCapacity);
    for (int32_t i = oldCapacity; i < newCapacity; ++i)
        objects[i] = nullptr;
    // Pushed from the top down, so the lowest new index pops first.
    for (int32_t i = newCapacity - 1; i >= oldCapacity; --i)
        freeStack[freeCount++] = i;
    capacity = newCapacity;
    return true;
}

int32_t GCSlotTable::Alloc(QXObjectBase* object, int32_t rangeLo, int32_t rangeHi, int generation) {
    if (objects == nullptr) Init();
    if (objects == nullptr) return -1;
    const int32_t rangeSize = rangeHi > rangeLo ? rangeHi - rangeLo : 0;
    if (rangeSize == 0) rangeLo = rangeHi = 0;
    // Fewer live objects than entries outside the range guarantees an empty one there. With 128
    // entries and a range of 100, growth is tried from 28 live objects on; if it fails, the search
    // still runs unless the table is full.
    if (liveCount >= capacity - rangeSize && !Grow(rangeSize) && liveCount >= capacity) return -1;

    int32_t chosen = -1;
    while (freeCount > 0) {
        const int32_t index = freeStack[--freeCount];
        // An index popped inside the range is dropped from the stack; the scans below can find it
        // again later.
        if (objects[index] == nullptr && !InRange(index, rangeLo, rangeHi)) {
            chosen = index;
            break;
        }
    }
    for (int32_t i = lowestFree; chosen < 0 && i < capacity; ++i) {
        // The jump may land on capacity, hence the bounds check that follows.
        if (InRange(i, rangeLo, rangeHi)) i = rangeHi;
        if (i < capacity && objects[i] == nullptr) chosen = i;
    }
    // lowestFree is the last index chosen or a lower one freed since, so empty entries may also
    // lie below it.
    for (int32_t i = 0; chosen < 0 && i < lowestFree; ++i) {
        if (!InRange(i, rangeLo, rangeHi) && objects[i] == nullptr) chosen = i;
    }
    if (chosen < 0) return -1;
    objects[chosen] = object;
    generations[chosen] = static_cast<uint8_t>(generation);
    ++liveCount;
    lowestFree = chosen;
    return chosen;
}

void GCSlotTable::Free(int32_t index) {
    // Freeing an empty entry again changes nothing, which keeps liveCount right and the index from
    // being pushed twice.
    if (index < 0 || index >= capacity || objects[index] == nullptr) return;
    objects[index] = nullptr;
    generations[index] = kEmptySlotGeneration;
    freeStack[freeCount++] = index;
    if (index < lowestFree) lowestFree = index;
    --liveCount;
}
