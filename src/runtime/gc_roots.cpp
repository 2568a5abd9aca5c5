/*
 * Adds up to three engine-held instances as collection roots, reading the pointers afresh on each
 * call; without a current room it adds none.
 */
#include "runtime/gc_roots.h"

#include "debug/debugger_instance.h"
#include "instance/instance.h"
#include "room/room_current.h"
#include "room/script_instances.h"
#include "runtime/gc_generation.h"

void GC_CollectEngineRoots(GCGeneration& record) {
    if (Room_Current == nullptr) return;
    for (CInstance* instance : {LayerScriptInstance, CameraScriptInstance, DebuggerInstance}) {
        if (instance != nullptr) record.AddRoot(instance);
    }
}
