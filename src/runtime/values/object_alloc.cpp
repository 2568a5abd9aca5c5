// Allocation of plain objects with per-kind recycling: kinds 0, 2 and 4 go back to a main list of
// their kind when they end, and the next allocation of that kind takes the head of the list.
#include "base/memory/memory_manager.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

namespace {
QXObjectBase* g_RecycleHeads[OBJECT_KIND_COUNT] = {};

void SetDenseKinds(QXObjectBase* object, uint32_t initialKind) {
    if (initialKind == RVK_UNDEFINED || object->denseValues == nullptr) return;
    for (int32_t i = 0; i < object->denseCount; ++i)
        object->denseValues[i].kind = initialKind;
}

bool ValidKind(int32_t kind) {
    return kind >= 0 && kind < OBJECT_KIND_COUNT;
}

// Readies a recycled object for reuse as a new one of the kind (its dense block grown to count).
void Reuse(QXObjectBase* object, int32_t count, uint32_t initialKind, int32_t objectKind, bool dense) {
    if (object->denseCapacity < count) {
        if (dense && object->denseValues != nullptr) {
            // Into a temporary: when that fails the old block goes and a new one is asked for below.
            void* grown =
                MemoryManager_Realloc(object->denseValues, sizeof(RValue) * count, __FILE__, __LINE__);
            if (grown == nullptr) MemoryManager_Free(object->denseValues);
            object->denseValues = static_cast<RValue*>(grown);
        }
        object->denseCapacity = count;
    }
    object->denseCount = count;
    object->initialKind = initialKind;
    object->objectKind = objectKind;
    object->recycleNext = object->recyclePrevious = nullptr;
    object->prototype = nullptr;
    // A struct freed by a sweep comes back with its last class name; a new object has none.
    object->className = nullptr;
    if (object->denseValues != nullptr) SetDenseKinds(object, initialKind);
}

} // namespace

QXObjectBase* GC_AllocObject(int32_t count, uint32_t initialKind, int32_t objectKind, bool dense) {
    if (count < 0) count = 0;
    QXObjectBase* object = ValidKind(objectKind) ? g_RecycleHeads[objectKind] : nullptr;
    const bool recycled = object != nullptr;
    if (recycled)
        g_RecycleHeads[objectKind] = object->recycleNext;
    else
        object = new QXObjectBase(count, initialKind);
    try {
        if (recycled)
            Reuse(object, count, initialKind, objectKind, dense);
        else
            object->objectKind = objectKind;
        if (dense && object->denseValues == nullptr && count > 0) {
            object->denseValues =
                static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * count, __FILE__, __LINE__, true));
            object->denseCapacity = count;
            SetDenseKinds(object, initialKind);
        }
        // A dense object whose block could not be had holds no dense values: its readers index the
        // block below the count.
        if (dense && object->denseValues == nullptr) object->denseCount = object->denseCapacity = 0;
        object->flags = OBJECT_EXTENSIBLE;
        GC_RegisterObject(object);
    } catch (...) {
        // A refusal raised before the object has its slot (a dense block, the slot table's growth):
        // no one holds it, so a recycled object goes back to its list and a new one is freed.
        if (recycled)
            GC_RecycleObject(object);
        else
            delete object;
        throw;
    }
    return object;
}

void GC_RecycleObject(QXObjectBase* object) {
    object->recycleNext = g_RecycleHeads[object->objectKind];
    object->recyclePrevious = nullptr;
    g_RecycleHeads[object->objectKind] = object;
}

void GC_RecycleList(int32_t objectKind, QXObjectBase* head, QXObjectBase* tail) {
    tail->recycleNext = g_RecycleHeads[objectKind];
    g_RecycleHeads[objectKind] = head;
}

void GC_FreeRecycledObjects() {
    for (QXObjectBase*& head : g_RecycleHeads) {
        while (head != nullptr) {
            QXObjectBase* next = head->recycleNext;
            delete head;
            head = next;
        }
    }
}

const QXObjectBase* GC_RecycleListHead(int32_t objectKind) {
    return ValidKind(objectKind) ? g_RecycleHeads[objectKind] : nullptr;
}

int32_t GC_CountRecycledObjects() {
    int32_t count = 0;
    for (const QXObjectBase* head : g_RecycleHeads)
        for (const QXObjectBase* object = head; object != nullptr; object = object->recycleNext)
            ++count;
    return count;
}
