#include "room/carried_instances.h"

#include "instance/instances/instance.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

namespace {

std::vector<CarriedInstance> g_Carried;

} // namespace

std::vector<CarriedInstance>& Run_CarriedInstances() {
    return g_Carried;
}

bool Run_IsCarried(int32_t id) {
    for (const CarriedInstance& carried : g_Carried)
        if (carried.instance && carried.instance->id == id) return true;
    return false;
}

void Run_FreePersistentInstances() {
    for (CarriedInstance& carried : g_Carried) {
        // With the collector an instance is freed by it once the root container lets it go.
        if (g_GCEnabled) {
            carried.instance->RemoveFromLists();
            GC_RemoveFromRootContainer(carried.instance);
        } else {
            delete carried.instance;
        }
    }
    g_Carried.clear();
}
