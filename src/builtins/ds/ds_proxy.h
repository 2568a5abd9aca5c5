// DS_GCProxy: the collector's view of a data-structure container that holds collectable values
// (arrays, structs and methods, accessors), which only the collector keeps alive.
//
// A container makes its proxy when it first stores a collectable value. The proxy sits in the root
// container, so every collection reaches it, and marking it marks every value the container holds.
// Clearing or destroying the container detaches the proxy: its kind becomes -1, it leaves the root
// container and the container forgets it; the collector frees it in its own time (a proxy made while
// the collector was off, which the collector never sees, is deleted at once). Main thread only.
#pragma once

#include "runtime/values/qx_object.h"

#include <cstdint>

struct RValue;

class DS_GCProxy : public QXObjectBase {
  public:
    // A registered proxy (object kind 7) of a container of the given kind (DsKind), in the root container.
    DS_GCProxy(int32_t kind, void* container);

    // Base mark; then every value of the container, the proxy as their holder.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    int32_t proxiedKind; // DsKind, or -1 once detached
    void* container;
};

// A container as its stores see it: its proxy field, its kind (DsKind) and itself.
struct DsHolder {
    DS_GCProxy** proxy;
    int32_t kind;
    void* container;
};

// The container's proxy, made first when it has none; std::bad_alloc, none made, when the root set has
// no room for it.
DS_GCProxy* DS_EnsureProxy(DS_GCProxy** proxy, int32_t kind, void* container);
// Detaches and forgets the container's proxy, if any.
void DS_DetachProxy(DS_GCProxy** proxy);

// slot := value; a collectable value is stored with the holder's proxy (made when missing) as the
// collector's current owner.
void DS_StoreHeld(RValue* slot, const RValue* value, const DsHolder& holder);

// New storage holding counted copies of count source slots (marks included), which takes the place of
// a container's storage only once it is whole: a copy that memory refuses leaves the container as it
// was. The holder gets its proxy first when withProxy is set, and the slots are copied with that proxy
// as the current owner.
class DsSlotCopy {
  public:
    DsSlotCopy(const RValue* source, int32_t count, bool withProxy, const DsHolder& holder);
    // Releases and frees a copy that was not installed.
    ~DsSlotCopy();
    DsSlotCopy(const DsSlotCopy&) = delete;
    DsSlotCopy& operator=(const DsSlotCopy&) = delete;

    // False when memory refused the storage.
    [[nodiscard]] bool Made() const { return m_made; }
    // Releases the *capacity slots of *items, frees that storage and puts the copy in its place (made
    // copies only).
    void Install(RValue** items, int32_t* capacity);

  private:
    // Releases the copied slots and frees the storage.
    void Release();

    RValue* m_items = nullptr;
    int32_t m_count = 0;
    bool m_made = false;
};

// Makes the slot array *items of *capacity slots a copy of the source's, stale slots included, with
// the storage sized to the source's capacity and a proxy for the holder when the source has one.
// False, changing nothing, when memory refuses the new storage.
[[nodiscard]] bool DS_CopySlots(RValue** items, int32_t* capacity, const RValue* source, int32_t sourceCapacity,
                  const DS_GCProxy* sourceProxy, const DsHolder& holder);
