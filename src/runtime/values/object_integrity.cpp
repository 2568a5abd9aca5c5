/*
 * Compares the object system's records with each other and reports each mismatch, repairing
 * nothing. It walks the objects in the slot table first, then the weak targets, the root
 * container's set and the recycle lists, whose members the slot walk does not reach. Links held at
 * both ends, such as a weak reference and its target's list, are tested from both sides. A report
 * that belongs to no slot carries -1.
 */
#include "runtime/values/object_integrity.h"

#include "base/containers/hash.h"
#include "base/integrity/integrity_check.h"
#include "runtime/gc/gc_integrity_view.h"
#include "runtime/gc/gc_state.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/weak_ref.h"


namespace {

bool IsWeakTarget(const void* object) {
    // Only the address is looked up, so this can be asked about a pointer before the object behind
    // it is read.
    return g_GC.weakTargets != nullptr && g_GC.weakTargets->Find(object) != nullptr;
}

void CheckSlotMap(IntegrityReport& report, int32_t slot, ObjectSlotMap& map) {
    int32_t entries = 0;
    bool lost = false;
    bool empty = false;
    // The flags gather what the walk finds, so a damaged map gives at most three reports however
    // many entries are bad.
    map.ForEach([&](ObjectSlotMap::Element& entry) {
        ++entries;
        empty = empty || entry.value == nullptr;
        // Comparing addresses also catches an id entered twice: a lookup returns one of the two
        // entries, and the other counts as lost.
        lost = lost || map.Find(entry.key) != &entry;
    });
    if (entries != map.Count() || map.Count() > map.Capacity())
        report.Broken(slot, "slot map counts %d entries in a block of %d, holds %d", map.Count(), map.Capacity(),
                      entries);
    if (empty) report.Broken(slot, "slot map entry without its value slot");
    if (lost) report.Broken(slot, "slot map entry that a lookup of its id does not find");
}

void CheckWeakRefs(IntegrityReport& report, int32_t slot, const QXObjectBase& object) {
    if (object.weakRefCount == 0) return;
    // Returns here because the loop below would index the missing list.
    if (object.weakRefs == nullptr) {
        report.Broken(slot, "%u weak references without their list", object.weakRefCount);
        return;
    }
    if (!IsWeakTarget(&object))
        report.Broken(slot, "object with %u weak references is not among the collector's weak targets",
                      object.weakRefCount);
    for (uint32_t i = 0; i < object.weakRefCount; ++i) {
        const CWeakRef* weakRef = object.weakRefs[i];
        if (weakRef == nullptr || weakRef->target != &object)
            report.Broken(slot, "weak reference %u of the object is not aimed at it", i);
    }
}

void CheckObject(IntegrityReport& report, int32_t slot, QXObjectBase& object) {
    if (object.objectKind < 0 || object.objectKind >= OBJECT_KIND_COUNT)
        report.Broken(slot, "object of kind %d", object.objectKind);
    // The counts are compared only when there is a block; 5 values in a block of 4 are reported, 4
    // in 4 are not.
    if (object.denseValues != nullptr &&
        (object.denseCount < 0 || object.denseCount > object.denseCapacity))
        report.Broken(slot, "%d dense values in a block of %d", object.denseCount, object.denseCapacity);
    if (object.slotMap != nullptr) CheckSlotMap(report, slot, *object.slotMap);
    CheckWeakRefs(report, slot, object);
    if (object.objectKind == OBJECT_KIND_WEAKREF) {
        const QXObjectBase* target = static_cast<const CWeakRef&>(object).target;
        // The target is read only once it is known to be listed (the collector's family holds the list's
        // members to live objects).
        if (target != nullptr && !IsWeakTarget(target))
            report.Broken(slot, "weak reference aimed at an object that is not among the weak targets");
        else if (target != nullptr) {
            // The other direction of CheckWeakRefs: there each list entry must aim at the object,
            // here the reference must appear in the list of the object it aims at.
            bool listed = false;
            for (uint32_t i = 0; i < target->weakRefCount && !listed; ++i)
                listed = target->weakRefs[i] == &object;
            if (!listed) report.Broken(slot, "weak reference missing from its target's list");
        }
    }
}

void CheckWeakTargets(IntegrityReport& report, const GCIntegrityView& view) {
    if (g_GC.weakTargets == nullptr) return;
    g_GC.weakTargets->ForEach([&](CPtrSet::Element& entry) {
        const int32_t slot = view.SlotOf(entry.value);
        const auto* object = static_cast<const QXObjectBase*>(entry.value);
        // An object without a slot is accepted only if it is flagged untracked and not condemned.
        // Condemned is asked first, so the flags of a condemned object are not read, and the
        // return keeps its weakRefCount from being read as well.
        if (slot < 0 && (view.Condemned(object) || (object->flags & OBJECT_UNTRACKED) == 0)) {
            // A sweep clears the weak references of what it will free as it starts.
            report.Broken(-1, "weak target that the slot table does not hold alive");
            return;
        }
        if (object->weakRefCount == 0) report.Broken(slot, "weak target without weak references");
    });
}

void CheckRootContainer(IntegrityReport& report, const GCIntegrityView& view) {
    const GCObjectContainer* container = g_GC.rootContainer;
    if (container == nullptr) return;
    const int32_t slot = view.SlotOf(container);
    if (container->kept == nullptr) {
        report.Broken(slot, "root container without its set");
        return;
    }
    int32_t members = 0;
    container->kept->ForEach([&](CPtrSet::Element& entry) {
        ++members;
        // The same rule as for weak targets: having no slot is fine for an untracked object that
        // is not condemned.
        if (view.SlotOf(entry.value) < 0 &&
            (view.Condemned(entry.value) || (static_cast<QXObjectBase*>(entry.value)->flags & OBJECT_UNTRACKED) == 0))
            report.Broken(slot, "root container keeps an object the slot table does not hold");
    });
    // Counting the members by walking them shows a stored count that has drifted from the
    // contents.
    if (members != container->kept->Count())
        report.Broken(slot, "root container counts %d kept objects, holds %d", container->kept->Count(), members);
}

// Whether the list from head comes back to an object it holds (two walkers, one twice as fast).
bool RecycleListLoops(const QXObjectBase* head) {
    const QXObjectBase* slow = head;
    const QXObjectBase* fast = head;
    // A list that ends stops the fast walker at null or at its last object. In a loop the two must
    // meet: for A, B, A the first step puts slow on B and fast on A, and the second puts both on
    // A.
    while (fast != nullptr && fast->recycleNext != nullptr) {
        slow = slow->recycleNext;
        fast = fast->recycleNext->recycleNext;
        if (slow == fast) return true;
    }
    return false;
}

void CheckRecycleLists(IntegrityReport& report) {
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        // Tested before the walk below, which ends only at null and would never finish on a
        // looping list.
        if (RecycleListLoops(GC_RecycleListHead(kind))) {
            report.Broken(-1, "recycle list of kind %d comes back to an object it holds", kind);
            continue;
        }
        for (const QXObjectBase* object = GC_RecycleListHead(kind); object != nullptr; object = object->recycleNext) {
            if (object->slotIndex != -1)
                report.Broken(object->slotIndex, "recycled object of kind %d still holds its slot", kind);
            // GC_AllocObject takes the head of the list of the kind asked for without looking at
            // the object's own kind.
            if (object->objectKind != kind)
                report.Broken(-1, "object of kind %d on the recycle list of kind %d", object->objectKind, kind);
            // An empty slot map may stay with the object. Entries or weak references may not,
            // because reuse resets the prototype but leaves those two alone, and they would pass
            // to the next object.
            if ((object->slotMap != nullptr && object->slotMap->Count() != 0) || object->weakRefCount != 0 ||
                object->prototype != nullptr)
                report.Broken(-1, "recycled object of kind %d keeps slots, weak references or a prototype", kind);
        }
    }
}

} // namespace

void QXObject_CheckIntegrity(IntegrityReport& report) {
    // One view serves the slot walk, the weak targets and the root container, so all three are
    // judged by the same picture of the table.
    const GCIntegrityView view;
    for (int32_t slot = 0; slot < view.Capacity(); ++slot)
        if (QXObjectBase* object = view.ObjectAt(slot)) CheckObject(report, slot, *object);
    CheckWeakTargets(report, view);
    CheckRootContainer(report, view);
    CheckRecycleLists(report);
}
