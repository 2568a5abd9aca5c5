/*
 * Connects containers to the collector and copies slot arrays on their behalf. A store of a
 * collectable value goes through DS_StoreHeld, which makes the proxy if needed and names it as
 * owner during the store; from then on Mark reads the container's live fields at each collection.
 * Whole-array copies go through DsSlotCopy, which builds new storage under the same ownership and
 * then swaps it in. A container must detach its proxy before it goes, since the proxy holds a
 * plain pointer to it.
 */
#include "builtins/ds/ds_proxy.h"

#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_value.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

#include <new>

DS_GCProxy::DS_GCProxy(int32_t kind, void* target)
    : QXObjectBase(0, RVK_UNSET), proxiedKind(kind), container(target) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // Its maker reserved the room: the add cannot be refused.
    static_cast<void>(GC_AddToRootContainer(this));
}

namespace {

void MarkValues(const RValue* values, int32_t count, QXObjectBase* holder) {
    for (int32_t i = 0; i < count; ++i)
        GC_MarkValue(&values[i], holder);
}

} // namespace

bool DS_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount) {
    // When the base mark answers false, the container's values are not walked.
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    // Each case casts the untyped pointer by kind, so kind and container must agree. A detached
    // proxy has kind -1 and reaches the default, which never touches its null container.
    switch (proxiedKind) {
    case DS_KIND_MAP: {
        // The content a refill keeps aside too: the map holds both until the refill ends.
        const auto* map = static_cast<const CDS_Map*>(container);
        const CDS_Map::Table* contents[] = {map->table, map->setAside};
        for (const CDS_Map::Table* content : contents) {
            // setAside is null except during a refill.
            if (content == nullptr) continue;
            for (const CDS_Map::Table::Node* node = content->First(); node != nullptr;
                 node = content->Next(node)) {
                GC_MarkValue(&node->data.key, this);
                GC_MarkValue(&node->data.value, this);
            }
        }
        break;
    }
    case DS_KIND_LIST: {
        const auto* list = static_cast<const CDS_List*>(container);
        MarkValues(list->items, list->count, this);
        break;
    }
    case DS_KIND_STACK: {
        const auto* stack = static_cast<const CDS_Stack*>(container);
        MarkValues(stack->items, stack->count, this);
        break;
    }
    case DS_KIND_QUEUE: {
        const auto* queue = static_cast<const CDS_Queue*>(container);
        // Only the live range is marked: with head 3 and end 10, seven values starting at slot 3.
        MarkValues(queue->items + queue->head, queue->end - queue->head, this);
        break;
    }
    case DS_KIND_GRID: {
        const auto* grid = static_cast<const CDS_Grid*>(container);
        // The cell count is 64-bit, so the grid has its own loop instead of MarkValues, which
        // takes a 32-bit count.
        for (int64_t i = 0; i < grid->CellCount(); ++i)
            GC_MarkValue(&grid->cells[i], this);
        break;
    }
    case DS_KIND_PRIORITY: {
        const auto* priority = static_cast<const CDS_Priority*>(container);
        MarkValues(priority->values, priority->count, this);
        MarkValues(priority->priorities, priority->count, this);
        break;
    }
    default:
        break;
    }
    return true;
}

DS_GCProxy* DS_EnsureProxy(DS_GCProxy** proxy, int32_t kind, void* container) {
    if (*proxy != nullptr) return *proxy;
    // The proxy keeps itself as it is made: without room for it, it would not be kept.
    if (!GC_ReserveRootContainer(1)) throw std::bad_alloc();
    *proxy = new DS_GCProxy(kind, container);
    return *proxy;
}

// The kind and pointer are cleared first because the proxy may outlive its container, and a later
// Mark must not follow the pointer.
void DS_DetachProxy(DS_GCProxy** proxy) {
    if (*proxy == nullptr) return;
    (*proxy)->proxiedKind = -1;
    (*proxy)->container = nullptr;
    GC_RemoveFromRootContainer(*proxy);
    // A proxy made while the collector was off has no slot: the collector will never free it.
    if ((*proxy)->slotIndex < 0) delete *proxy;
    *proxy = nullptr;
}

// Values that are not collectable skip the proxy, so a container that holds only such values never
// gets one here.
void DS_StoreHeld(RValue* slot, const RValue* value, const DsHolder& holder) {
    if (!DS_IsCollectable(value)) {
        DS_StoreValue(slot, value);
        return;
    }
    // The scope lasts until the function returns, so the store below runs with the proxy as owner.
    GCOwnerScope owner(DS_EnsureProxy(holder.proxy, holder.kind, holder.container));
    DS_StoreValue(slot, value);
}

DsSlotCopy::DsSlotCopy(const RValue* source, int32_t count, bool withProxy, const DsHolder& holder) {
    if (withProxy) DS_EnsureProxy(holder.proxy, holder.kind, holder.container);
    if (count > 0 && !DS_ResizeSlots(&m_items, count)) return;
    // Set before the copying starts, so that Release covers the whole array if a store raises
    // halfway. A count of 0 allocates nothing and still counts as made, with null storage.
    m_count = count;
    m_made = true;
    // A refusal that raises while the slots are copied leaves no destructor to run: the copy is
    // released here.
    try {
        // One scope serves the whole loop, which is why the slots use DS_StoreValue and not
        // DS_StoreHeld. The proxy is null here when neither the source nor the holder has one.
        GCOwnerScope owner(*holder.proxy);
        for (int32_t i = 0; i < count; ++i)
            DS_StoreValue(&m_items[i], &source[i]);
    } catch (...) {
        Release();
        throw;
    }
}

DsSlotCopy::~DsSlotCopy() {
    Release();
}

void DsSlotCopy::Release() {
    for (int32_t i = 0; i < m_count; ++i)
        DS_RemoveValue(&m_items[i]);
    MemoryManager_Free(m_items);
    m_items = nullptr;
    m_count = 0;
}

void DsSlotCopy::Install(RValue** items, int32_t* capacity) {
    // Every slot up to the old capacity is released, since slots outside the live range may hold
    // content too.
    for (int32_t i = 0; i < *capacity; ++i)
        DS_RemoveValue(&(*items)[i]);
    MemoryManager_Free(*items);
    *items = m_items;
    *capacity = m_count;
    // Ownership has passed to the container; without this the destructor would release the slots
    // it now uses.
    m_items = nullptr;
    m_count = 0;
}

// Serves containers with a single array. The caller sets its own count or positions after true.
// CDS_Priority uses DsSlotCopy directly, because both its arrays must be made before either is
// installed.
bool DS_CopySlots(RValue** items, int32_t* capacity, const RValue* source, int32_t sourceCapacity,
                  const DS_GCProxy* sourceProxy, const DsHolder& holder) {
    DsSlotCopy copy(source, sourceCapacity, sourceProxy != nullptr, holder);
    if (!copy.Made()) return false;
    copy.Install(items, capacity);
    return true;
}
