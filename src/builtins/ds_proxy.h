// DS_GCProxy: the collector's view of a data-structure container that holds collectable values
// (arrays, structs and methods, accessors), which only the collector keeps alive.
//
// A container makes its proxy when it first stores a collectable value. The proxy sits in the root
// container, so every collection reaches it, and marking it marks every value the container holds.
// Clearing or destroying the container detaches the proxy: its kind becomes -1, it leaves the root
// container and the container forgets it; the collector frees it in its own time (a proxy made while
// the collector was off, which the collector never sees, is deleted at once). Main thread only.
#pragma once

#include "runtime/qx_object.h"

#include <cstdint>

class DS_GCProxy : public QXObjectBase {
  public:
    // A registered proxy (object kind 7) of a container of the given kind (DsKind), in the root container.
    DS_GCProxy(int32_t kind, void* container);

    // Base mark; then every value of the container, the proxy as their holder.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    int32_t proxiedKind; // DsKind, or -1 once detached
    void* container;
};

// The container's proxy, made first when it has none.
DS_GCProxy* DS_EnsureProxy(DS_GCProxy** proxy, int32_t kind, void* container);
// Detaches and forgets the container's proxy, if any.
void DS_DetachProxy(DS_GCProxy** proxy);
