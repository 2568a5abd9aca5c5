/*
 * Slot storage, collector marking and teardown for script objects. Named values sit in records
 * from the value pool that the slot map points at, while dense values share one block owned by the
 * object. Marking stamps an object with the current collector frame before queueing its
 * references, so cycles end at the stamp. Teardown cuts the weak references first, then releases
 * values, then either recycles or deletes the object; the steps null what they free, so the
 * destructor can follow them.
 */
#include "runtime/values/qx_object.h"

#include "base/memory/memory_manager.h"
#include "base/memory/scratch.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/gc/gc_young.h"
#include "runtime/values/own_slot.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/value_pool.h"
#include "runtime/values/weak_ref.h"

#include <new>

namespace {
// Also the largest entry count with which FreeContents keeps a map for reuse.
constexpr int32_t kSlotMapCapacity = 8;

void ReleaseToUndefined(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    value->v64 = 0;
    value->flags = 0;
    value->kind = RVK_UNDEFINED;
}

// Arrays are objects too, so obj serves for all three kinds.
bool HoldsReference(const RValue* value) {
    const uint32_t kind = value->kind & RVK_MASK;
    return (kind == RVK_ARRAY || kind == RVK_OBJECT || kind == RVK_ACCESSOR) && value->obj != nullptr;
}
} // namespace

// The count is set while denseValues is still null, so code walking the dense values must test the
// pointer as well as the count.
QXObjectBase::QXObjectBase(int32_t count, uint32_t initialSlotKind)
    : denseCount(count), denseCapacity(count), creationFrame(g_GC.collectorFrame),
      initialKind(initialSlotKind) {}

QXObjectBase::~QXObjectBase() {
    if (slotMap != nullptr) {
        slotMap->ForEach([](ObjectSlotMap::Element& entry) {
            ReleaseToUndefined(entry.value);
            ValuePool_Return(entry.value);
        });
        delete slotMap;
        slotMap = nullptr;
    }
    if (denseValues != nullptr) {
        for (int32_t i = 0; i < denseCount; ++i)
            ReleaseToUndefined(&denseValues[i]);
        MemoryManager_Free(denseValues);
        denseValues = nullptr;
    }
    ClearWeakRefs();
    denseCount = 0;
    prototype = nullptr;
    GC_UnregisterObject(this);
}

// Looks in the slot map alone; dense values and the prototype chain are not consulted.
RValue* QXObjectBase::FindSlot(int32_t id) {
    return Object_FindMapSlot(this, id);
}

// Covers two cases: no map yet, and a map whose block could not be had when FreeContents emptied
// it. With a usable map it does nothing.
void QXObjectBase::CreateSlotMap() {
    if (slotMap == nullptr) slotMap = new ObjectSlotMap();
    // A map without its block would drop every slot given to it: it is refused as its record would be.
    if (slotMap->Capacity() == 0 && !slotMap->Init(kSlotMapCapacity)) throw std::bad_alloc();
}

RValue* QXObjectBase::GetOrCreateSlot(int32_t id) {
    if (slotMap == nullptr || slotMap->Capacity() == 0) CreateSlotMap();
    // An existing id keeps its record, so addresses handed out earlier stay the slot's address.
    if (RValue* slot = FindSlot(id)) return slot;
    RValue* slot = ValuePool_Alloc();
    slot->kind = initialKind;
    // A slot the map has no room for is no slot of the object: refused, rather than handed out alone.
    if (!slotMap->Insert(id, slot)) {
        ValuePool_Return(slot);
        throw std::bad_alloc();
    }
    return slot;
}

RValue* QXObjectBase::GetOrCreateSlotById(int32_t id) {
    // With a dense count of 4, id 2 is a dense value, while ids 4 and -1 fall through to the slot
    // map.
    if (denseValues != nullptr && id >= 0 && id < denseCount) return &denseValues[id];
    return GetOrCreateSlot(id);
}

// A hit on the prototype chain returns the prototype's own slot, so writing through the pointer
// changes it for all objects sharing that prototype. A miss creates the slot on this object, not
// on a prototype.
RValue* QXObjectBase::GetSlot(int32_t id) {
    RValue* slot = nullptr;
    for (QXObjectBase* object = this; object != nullptr && slot == nullptr; object = object->prototype)
        slot = object->FindSlot(id);
    if (slot == nullptr) return GetOrCreateSlot(id);
    QXObjectBase* accessor = PropertyAccessor_Of(slot);
    if (accessor == nullptr) return slot;
    // The getter's answer lives in the scratch area until the end of the frame; with no memory left
    // for it (the out-of-memory report has returned), the answer is an undefined value nothing keeps.
    static RValue s_noRoom;
    auto* result = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
    if (result == nullptr) {
        s_noRoom = RValue{};
        s_noRoom.kind = RVK_UNDEFINED;
        return &s_noRoom;
    }
    // Set before the call because PropertyAccessor_Get can return without writing a result.
    result->v64 = 0;
    result->flags = 0;
    result->kind = RVK_UNDEFINED;
    // The object being read is passed as self, even when the accessor was found on a prototype, so
    // an unbound getter works on the right object.
    PropertyAccessor_Get(accessor, this, result, 0, nullptr);
    return result;
}

bool QXObjectBase::MarkBegin(uint32_t* bitmap, uint32_t bitCount) {
    if (g_GC.referenceVisitor != nullptr) return true; // references are visited, nothing is marked
    // The forced request is taken and cleared before the tests below, so it covers this object
    // alone and does not leak to the next one marked.
    const bool forced = g_GC.forcedMark;
    g_GC.forcedMark = false;
    if (g_GC.youngMarking) return GC_YoungVisit(this, forced);
    // With highestToMark 1, an object of generation 2 is passed over unless forced.
    if (!forced && generation > g_GC.highestToMark) return false;
    // Already reached in this pass; answering false stops its references from being queued again.
    if (markFrame == g_GC.collectorFrame) return false;
    markFrame = g_GC.collectorFrame;
    ++g_GC.touched;
    // An object reached again after its dispose method ran lives on, so the mark that it was
    // disposed is dropped.
    flags &= ~OBJECT_DISPOSED;
    GC_SetMarkBit(bitmap, bitCount, slotIndex);
    return true;
}

void QXObjectBase::QueueReferences() {
    if (prototype != nullptr) GC_QueueForMark(prototype, false);
    if (slotMap != nullptr) {
        slotMap->ForEach([this](ObjectSlotMap::Element& entry) { GC_MarkValue(entry.value, this); });
    }
    for (int32_t i = 0; denseValues != nullptr && i < denseCount; ++i)
        GC_MarkValue(&denseValues[i], this);
    // The weak reference objects are queued too: ClearWeakRefs writes through these pointers, so
    // they must live as long as their target.
    for (uint32_t i = 0; i < weakRefCount; ++i)
        GC_QueueForMark(weakRefs[i], false);
}

bool QXObjectBase::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!MarkBegin(bitmap, bitCount)) return false;
    QueueReferences();
    return true;
}

void QXObjectBase::MarkSelf(uint32_t* bitmap, uint32_t bitCount) {
    markFrame = g_GC.collectorFrame;
    GC_SetMarkBit(bitmap, bitCount, slotIndex);
}

// Goes one level deep, since MarkSelf does not descend, and applies no generation or stamp test.
void QXObjectBase::MarkChildren() {
    const auto markHeld = [](const RValue* value) {
        if (HoldsReference(value)) value->obj->MarkSelf(g_GC.markBits, g_GC.markBitCount);
    };
    if (prototype != nullptr) prototype->MarkSelf(g_GC.markBits, g_GC.markBitCount);
    if (slotMap != nullptr) slotMap->ForEach([&](ObjectSlotMap::Element& entry) { markHeld(entry.value); });
    for (int32_t i = 0; denseValues != nullptr && i < denseCount; ++i)
        markHeld(&denseValues[i]);
}

void QXObjectBase::Destroy(bool keepSlotMap) {
    PreFree();
    FreeContents(keepSlotMap, nullptr);
}

// Unlike Destroy, this leaves the weak references alone; PreFree is a separate step for the
// caller.
void QXObjectBase::Free(bool keepSlotMap, GCReleaseChain* chain) {
    FreeContents(keepSlotMap, chain);
}

void QXObjectBase::PreFree() {
    ClearWeakRefs();
}

void QXObjectBase::ClearWeakRefs() {
    if (weakRefCount > 0) GC_ForgetWeakTarget(this);
    for (uint32_t i = 0; i < weakRefCount; ++i)
        weakRefs[i]->target = nullptr;
    // Outside the count test because a list emptied by RemoveWeakRef, or grown before a refused
    // note, still has its block.
    MemoryManager_Free(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

void QXObjectBase::FreeContents(bool keepSlotMap, GCReleaseChain* chain) {
    if (denseValues != nullptr) {
        for (int32_t i = 0; i < denseCount; ++i) {
            if (chain != nullptr)
                chain->HandOver(&denseValues[i], false);
            else
                ReleaseToUndefined(&denseValues[i]);
        }
        MemoryManager_Free(denseValues);
        denseValues = nullptr;
    }
    denseCapacity = 0;
    denseCount = 0;
    if (slotMap != nullptr) {
        slotMap->ForEach([chain](ObjectSlotMap::Element& entry) {
            if (chain != nullptr) {
                chain->HandOver(entry.value, true);
            } else {
                ReleaseToUndefined(entry.value);
                ValuePool_Return(entry.value);
            }
        });
        // A map of 8 entries is kept and one of 9 is deleted. Until then its entries still point
        // at records already given away, so no lookup may come in between.
        if (keepSlotMap && slotMap->Count() <= kSlotMapCapacity) {
            // Emptied either way: a map left without its block is given one at its next insert.
            (void)slotMap->Init(kSlotMapCapacity);
        } else {
            delete slotMap;
            slotMap = nullptr;
        }
    }
    prototype = nullptr;
}

bool QXObjectBase::AddWeakRef(CWeakRef* weakRef) {
    void* grown = MemoryManager_Realloc(weakRefs, sizeof(CWeakRef*) * (weakRefCount + 1), __FILE__, __LINE__);
    // A failed reallocation leaves the old block valid, so the list is unchanged.
    if (grown == nullptr) return false;
    weakRefs = static_cast<CWeakRef**>(grown);
    // The grown list keeps its room; without the note the reference is not listed.
    if (weakRefCount == 0 && !GC_NoteWeakTarget(this)) return false;
    weakRefs[weakRefCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
    return true;
}

void QXObjectBase::RemoveWeakRef(CWeakRef* weakRef) {
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i] == weakRef) {
            // Order is not kept: removing A from A, B, C leaves C, B. The weak reference's own
            // target is left as it is.
            weakRefs[i] = weakRefs[--weakRefCount];
            if (weakRefCount == 0) GC_ForgetWeakTarget(this);
            return;
        }
    }
}

void QXObjectBase::Dispose(bool keepSlotMap, bool callDisposeMethod) {
    if (objectKind == OBJECT_KIND_METHOD) {
        GC_UnregisterObject(this);
        // Called here because a virtual override would no longer be reached from the base
        // destructor, which releases the values.
        PreFree();
        delete this;
        return;
    }
    GC_UnregisterObject(this);
    // Runs after the dispose method, which may still need the prototype and the values. The kind
    // is left untouched since it chooses between recycling and deletion, and nothing may use the
    // object once this returns.
    const auto end = [this, keepSlotMap] {
        className = nullptr;
        prototype = nullptr;
        flags = OBJECT_EXTENSIBLE;
        Destroy(keepSlotMap);
        if (ObjectKind_IsRecycled(objectKind))
            GC_RecycleObject(this);
        else
            delete this;
    };
    if (callDisposeMethod && objectKind == OBJECT_KIND_STRUCT && denseValues == nullptr &&
        g_GC.disposalEnabled) {
        // A dispose method that raises an error still leaves the object ended.
        try {
            GC_CallDisposeProperty(this);
        } catch (...) {
            end();
            throw;
        }
    }
    end();
}
