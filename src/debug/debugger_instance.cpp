/*
 * Holds the debugger's instance pointer and reports it as a collector root, never passing on a
 * null one.
 */
#include "debug/debugger_instance.h"

#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "runtime/gc/gc_generation.h"

CInstance* DebuggerInstance = nullptr;

void Debugger_CollectRoots(GCGeneration& record) {
    if (Room_Current != nullptr && DebuggerInstance != nullptr) record.AddRoot(DebuggerInstance);
}
