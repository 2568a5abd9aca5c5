#include "instance/instances/pending_lists.h"

#include "base/memory/memory_manager.h"

#include <cstdlib>

InstanceList ActivationChangeList;
InstanceList ChangedInstanceList;
InstanceList DepthChangedList;

void InstanceList::AddOnce(CInstance* instance) {
    if (Contains(instance)) return;
    if (count == capacity) {
        const int32_t grown = capacity > 0 ? capacity * 2 : 32;
        auto* block = static_cast<CInstance**>(MemoryManager_Realloc(
            items, sizeof(CInstance*) * static_cast<size_t>(grown), __FILE__, __LINE__));
        // Losing a pending change would leave an instance in the wrong lists for good.
        if (!block) abort();
        items = block;
        capacity = grown;
    }
    items[count++] = instance;
}

bool InstanceList::Contains(const CInstance* instance) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

void InstanceList::Remove(const CInstance* instance) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != instance) items[kept++] = items[i];
    count = kept;
}

void InstanceList::Free() {
    MemoryManager_Free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

void PendingLists_Forget(const CInstance* instance) {
    ActivationChangeList.Remove(instance);
    ChangedInstanceList.Remove(instance);
    DepthChangedList.Remove(instance);
}
