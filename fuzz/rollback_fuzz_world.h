// The small world the rollback fuzz target and its seed maker share: a collector root, a room of
// three managed instances carrying a few variables, and the layout of an input (a mode byte, then the
// bytes for that reader).
#pragma once

#include "base/console/console.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/room_instances.h"
#include "rollback/rollback_input.h"
#include "runtime/semantics/js_object.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "support/collector_root.h"

#include <vector>

namespace rollbackfuzz {

// The reader an input goes to.
enum Mode : uint8_t { VALUE = 0, LOAD_WITH_LIST = 1, LOAD_WITHOUT_LIST = 2 };

inline void Initialise() {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    GC_SetThreadSetting(false);
    Rollback_PrepareInputBuffers(2);
}

struct World {
    CRoomInstances room;
    std::vector<int32_t> ids;

    World() {
        testroots::InstallCollectorRoot();
        Room_Current = &room;
        for (int i = 0; i < 3; ++i) {
            CInstance* instance = room.CreateInstance(static_cast<float>(i), 0, 0);
            instance->flags |= INSTANCE_MANAGED;
            instance->AddReal("hp", i, 0);
            ids.push_back(instance->id);
        }
        RValue shared{};
        JS_NewObject(&shared);
        shared.obj->AddRValue("next", &shared, 0);
        CInstance::Find(ids[0])->AddRValue("data", &shared, 0);
        CInstance::Find(ids[1])->AddRValue("data", &shared, 0);
    }
    ~World() {
        Room_Current = nullptr;
        room.ReleaseActive();
        room.ReleaseDeactivated();
        testroots::RemoveCollectorRoot();
    }
};

} // namespace rollbackfuzz
