/*
 * Keeps objects alive by holding them in a pointer set that is queued for marking whenever the
 * container itself is marked. One container is the root, and the add, reserve and remove functions
 * work on its set, doing nothing while there is none. Replacing the root first tells the caches
 * that relied on it to forget their objects.
 */
#include "runtime/values/object_container.h"

#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_state.h"
#include "runtime/values/property_accessor.h"

#include <algorithm>

namespace {
constexpr int32_t kInitialCapacity = 8;
constexpr int32_t kMaxListeners = 16;
RootContainerListener s_listeners[kMaxListeners];
int32_t s_listenerCount = 0;
} // namespace

GCObjectContainer::GCObjectContainer() {
    objectKind = OBJECT_KIND_CONTAINER;
    kept = new CPtrSet();
    // A set without its block refuses every object added, which GC_AddToRootContainer answers.
    (void)kept->Init(kInitialCapacity);
    // The set must exist by now, since Mark reads it without a null test.
    GC_RegisterObject(this);
}

GCObjectContainer::~GCObjectContainer() {
    delete kept;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    kept->ForEach(
        [](CPtrSet::Element& entry) { GC_QueueForMark(static_cast<QXObjectBase*>(entry.value), false); });
    return true;
}

void GC_AddRootContainerListener(RootContainerListener forget) {
    for (int32_t i = 0; i < s_listenerCount; ++i)
        if (s_listeners[i] == forget) return;
    if (s_listenerCount < kMaxListeners) s_listeners[s_listenerCount++] = forget;
}

void GC_SetRootContainer(GCObjectContainer* container) {
    if (container != g_GC.rootContainer) {
        PrototypeAccessors_ForgetCaches();
        // The listeners run before the switch, so GC_GetRootContainer still gives them the old
        // container.
        for (int32_t i = 0; i < s_listenerCount; ++i)
            s_listeners[i]();
    }
    g_GC.rootContainer = container;
}

GCObjectContainer* GC_GetRootContainer() {
    return g_GC.rootContainer;
}

bool GC_AddToRootContainer(QXObjectBase* object) {
    GCObjectContainer* container = g_GC.rootContainer;
    if (container == nullptr || object == nullptr) return true;
    if (!PtrSet_Add(container->kept, object)) return false;
    GC_WriteBarrier(container, object);
    return true;
}

bool GC_ReserveRootContainer(int32_t count) {
    GCObjectContainer* container = g_GC.rootContainer;
    if (container == nullptr || count <= 0) return true;
    const int64_t held = container->kept->Count();
    // The set grows on an insert made while its count passes 0.6 of its capacity.
    const auto hasRoom = [&](int32_t capacity) {
        // The last of the inserts finds held + count - 1 objects. With 3 held and 3 to come that
        // is 5: capacity 8 allows 4, so the set goes to 16, which allows 9.
        return held + count - 1 <= static_cast<int64_t>(static_cast<float>(capacity) * 0.6f);
    };
    // Capacity 0 needs its own test: for one object in an empty set hasRoom would compare 0 with 0
    // and agree.
    if (container->kept->Capacity() > 0 && hasRoom(container->kept->Capacity())) return true;
    int32_t capacity = std::max(kInitialCapacity, container->kept->Capacity());
    while (!hasRoom(capacity) && capacity < (1 << 30))
        capacity *= 2;
    GC_RehashSet(container->kept, capacity);
    if (container->kept->Capacity() >= capacity && hasRoom(capacity)) return true;
    MemoryManager_ReportOutOfMemory(sizeof(CPtrSet::Element) * static_cast<size_t>(capacity));
    return false;
}

void GC_RemoveFromRootContainer(QXObjectBase* object) {
    GCObjectContainer* container = g_GC.rootContainer;
    if (container == nullptr || object == nullptr) return;
    CPtrSet* set = container->kept;
    PtrSet_Remove(set, object);
    if (set->Count() * 4 >= set->Capacity()) return;
    // With 15 left of 64, 15 * 5 / 3 is 25, which gives 32 and leaves the set below the 0.6 at
    // which it grows.
    GC_RehashSet(container->kept, std::max(kInitialCapacity, GC_NextPowerOfTwo(set->Count() * 5 / 3)));
}
