// A global object holding the collector's root container, as the loader makes them, so that values a
// test makes are the collector's; and their removal, after which a full collection frees what is left.
#pragma once

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <new>

namespace testroots {

inline void InstallCollectorRoot() {
    QXObjectBase* global = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    auto* container = new GCObjectContainer();
    GC_PushOwner(global);
    RValue* slot = global->GetOrCreateSlot(0);
    slot->obj = container;
    slot->kind = RVK_OBJECT;
    GC_WriteBarrier(global, container);
    GC_PopOwner();
    GC_SetRootContainer(container);
    if (!GC_SetGlobalObject(global)) throw std::bad_alloc();
}

// The collector on, run on the main thread, from a fresh start, with the root in the oldest generation
// as the loader puts it.
inline void InstallMainThreadCollector() {
    g_GCEnabled = true;
    GC_SetThreadSetting(false);
    GC_ResetGenerations();
    GC_SetLoadingGameData(true);
    InstallCollectorRoot();
    GC_SetLoadingGameData(false);
}

// Drops the root and collects everything the test made.
inline void RemoveCollectorRoot() {
    (void)GC_SetGlobalObject(nullptr);
    GC_SetRootContainer(nullptr);
    GC_FullCollect();
    GC_ResetGenerations();
}

} // namespace testroots
