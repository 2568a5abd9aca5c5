// What the integrity checkers of the runtime's object families read of the collector, changing nothing:
// the objects its slot table holds that are still alive, found by address without reading the object,
// and a walk over the objects reachable from its roots.
//
// An object that a sweep in progress has found unreachable is not alive here (GC_GetSlotObject hides it
// too): it may hold references to objects already freed, so nothing of it is read. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QXObjectBase;

// What a walk of the reachable objects reports.
class GCReachableVisitor {
  public:
    virtual ~GCReachableVisitor() = default;
    // Each reachable object once: slot is its slot-table index, or -1 for one the table does not hold.
    virtual void Reached(QXObjectBase* object, int32_t slot) = 0;
    // Each reference that the marking reads from a reachable object (target slot -1 as above).
    virtual void Reference(QXObjectBase* holder, int32_t holderSlot, QXObjectBase* target, int32_t targetSlot) = 0;
    // A reachable object the table does not hold that was not made untracked: it was ended (or freed)
    // while something still references it. Nothing of it is read but its flags.
    virtual void Lost(QXObjectBase* holder, int32_t holderSlot, QXObjectBase* object) = 0;
};

class GCIntegrityView {
  public:
    // Indexes the live objects of the slot table by address.
    GCIntegrityView();
    // Keeps its index's storage for the next view: a check at every frame's end asks no memory then.
    ~GCIntegrityView();
    GCIntegrityView(const GCIntegrityView&) = delete;
    GCIntegrityView& operator=(const GCIntegrityView&) = delete;

    // The slot of the live object at the address, or -1.
    int32_t SlotOf(const void* address) const;
    // Whether the table holds the address in a slot that a sweep in progress will free.
    bool Condemned(const void* address) const;
    // The live object of a slot, or null.
    QXObjectBase* ObjectAt(int32_t slot) const;
    int32_t Capacity() const { return m_capacity; }
    // The generation the slot's object has once a promotion walk in progress has passed it (the
    // barrier's view of it), from the slot table alone.
    int SettledGeneration(int32_t slot) const;

    // Walks every object reachable from the collector's roots: the global object, the root container,
    // the engine roots and the members of the remembered and kept sets. The references of an object the
    // table does not hold are followed only when it was made untracked.
    void WalkReachable(GCReachableVisitor& visitor) const;

  private:
    // The slot noted for the address: -1 for none, -2 for a condemned one.
    int32_t Find(const void* address) const;

    struct Entry {
        const void* address;
        int32_t slot;
    };
    std::vector<Entry> m_entries; // open addressing by address, a power of two long
    size_t m_mask = 0;
    int32_t m_capacity = 0;
};
