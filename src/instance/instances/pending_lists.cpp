/*
 * Keeps the three pending lists as growable arrays of borrowed pointers: adding goes through
 * Reserve, removal compacts in place, and only Free gives a block back.
 */
#include "instance/instances/pending_lists.h"

#include "base/memory/memory_manager.h"

#include <cstdint>

InstanceList ActivationChangeList;
InstanceList ChangedInstanceList;
InstanceList DepthChangedList;

bool InstanceList::Reserve(int32_t more) {
    if (more <= capacity - count) return true;
    // 64-bit, so doubling cannot overflow: with capacity and count 32 and more 40, 64 leaves room
    // for 32, so it grows to 128.
    int64_t grown = capacity > 0 ? capacity : 32;
    while (grown - count < more)
        grown *= 2;
    if (grown > INT32_MAX / static_cast<int64_t>(sizeof(CInstance*))) return false;
    auto* block = static_cast<CInstance**>(
        MemoryManager_Realloc(items, sizeof(CInstance*) * static_cast<size_t>(grown), __FILE__, __LINE__));
    // Neither items nor capacity has been assigned yet, so a refusal leaves both as they were.
    if (!block) return false;
    items = block;
    capacity = static_cast<int32_t>(grown);
    return true;
}

bool InstanceList::AddOnce(CInstance* instance) {
    if (Contains(instance)) return true;
    if (!Reserve(1)) return false;
    items[count++] = instance;
    return true;
}

bool InstanceList::Contains(const CInstance* instance) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

void InstanceList::Remove(const CInstance* instance) {
    int32_t kept = 0;
    // kept never passes i, so no unread entry is overwritten.
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != instance) items[kept++] = items[i];
    count = kept;
}

void InstanceList::Free() {
    MemoryManager_Free(items);
    // Zeroed with the capacity, so a later Reserve starts again from 32.
    items = nullptr;
    capacity = 0;
    count = 0;
}

void PendingLists_Forget(const CInstance* instance) {
    ActivationChangeList.Remove(instance);
    ChangedInstanceList.Remove(instance);
    DepthChangedList.Remove(instance);
}
