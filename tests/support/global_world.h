// A loaded game's global object for programs that run built-ins without loading a game (benchmarks,
// fuzz targets): a struct holding the collector's root container, so that a full collection frees the
// arrays and structs nothing else holds.
#pragma once

#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <new>

inline void MakeGlobalWorld() {
    QXObjectBase* global = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    auto* container = new GCObjectContainer();
    RValue held{};
    held.obj = container;
    held.kind = RVK_OBJECT;
    GC_PushOwner(global);
    RValue_Copy(global->GetOrCreateSlot(0), &held);
    GC_PopOwner();
    GC_SetRootContainer(container);
    if (!GC_SetGlobalObject(global)) throw std::bad_alloc();
}
