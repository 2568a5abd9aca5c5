/*
 * Offers the collector whichever of the two script instances exist as roots, and neither while
 * Room_Current is null, even with both pointers set.
 */
#include "room/script_instances.h"

#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "runtime/gc/gc_generation.h"

CInstance* LayerScriptInstance = nullptr;
CInstance* CameraScriptInstance = nullptr;

void Room_CollectRoots(GCGeneration& record) {
    if (Room_Current == nullptr) return;
    for (CInstance* instance : {LayerScriptInstance, CameraScriptInstance})
        if (instance != nullptr) record.AddRoot(instance);
}
