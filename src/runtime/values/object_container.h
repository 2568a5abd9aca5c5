// GCObjectContainer: an object (kind 7) that keeps a set of objects alive: whatever reaches the
// container reaches them. The root container ("ObjectContainer", held by the global object) is the
// engine's way to keep objects alive that no script value references.
#pragma once

#include "runtime/values/qx_object.h"

class GCObjectContainer : public QXObjectBase {
  public:
    // A registered container with an empty set of capacity 8.
    GCObjectContainer();
    ~GCObjectContainer() override;

    // Base mark, then every kept object is queued.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CPtrSet* kept = nullptr;
};

// Makes the root container, or forgets it (null). The loader stores it in the global object. A new
// container makes the proxies' cached prototypes, which the old one kept, be built afresh.
void GC_SetRootContainer(GCObjectContainer* container);
GCObjectContainer* GC_GetRootContainer();
// Called when the root container changes: objects it kept for a cache are no longer kept, so the
// cache must forget them. Registering the same function twice keeps one entry; at most 16 entries.
using RootContainerListener = void (*)();
void GC_AddRootContainerListener(RootContainerListener forget);
// Keeps the object alive through the root container (with the write barrier). False, with the object
// not kept, when the set cannot grow to take it (the out-of-memory report having returned); true without
// a container.
[[nodiscard]] bool GC_AddToRootContainer(QXObjectBase* object);
// Gives the set room for count more objects, so that the next count adds need no memory while nothing
// is removed in between: for an object that adds itself as it is made, reserved before it is made.
// False when the room is refused (after the out-of-memory report, which raises where errors do).
[[nodiscard]] bool GC_ReserveRootContainer(int32_t count);
// Lets the object go again; a set less than a quarter full shrinks.
void GC_RemoveFromRootContainer(QXObjectBase* object);
