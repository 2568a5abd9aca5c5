// The world the rollback fuzz target and its seed maker share: a writer-made game of two rooms with
// managed objects, loaded once; each input starts from room 0 entered afresh, its managed instances
// carrying a few variables; and the layout of an input (a mode byte, then the bytes for that reader).
#pragma once

#include "base/console/console.h"
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/writer.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_run_link.h"
#include "room/carried_instances.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/run/run_transitions.h"
#include "runner/run/runner_chunks.h"
#include "runner/state/runner_state.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace rollbackfuzz {

// The reader an input goes to.
enum Mode : uint8_t { VALUE = 0, LOAD_WITH_LIST = 1, LOAD_WITHOUT_LIST = 2 };

inline RoomInstanceInfo Placed(int32_t object, int32_t id, int32_t x) {
    RoomInstanceInfo info;
    info.objectIndex = object;
    info.id = id;
    info.x = x;
    return info;
}

inline RoomInfo Room(const char* name, std::vector<RoomInstanceInfo> instances, int32_t layerId) {
    RoomInfo room;
    room.name = name;
    room.version = 2;
    room.instances = std::move(instances);
    RoomLayerInfo layer;
    layer.name = "Instances";
    layer.id = layerId;
    layer.type = ROOM_LAYER_INSTANCES;
    for (const RoomInstanceInfo& placed : room.instances)
        layer.instances.push_back(placed.id);
    room.layers = {layer};
    return room;
}

// Objects 0 "player" and 1 "crate" (managed) and 2 "scenery" (not managed); room 0 "arena" holds three
// crates and a piece of scenery, room 1 "other" a crate. A snapshot loaded without its instance list
// switches to the room it names.
inline void Initialise() {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    GC_SetThreadSetting(false);
    Runner_RegisterChunkReaders();
    GeneralHeaderInfo header;
    header.roomOrder = {0, 1};
    header.lastInstanceId = 100010;
    std::vector<ObjectInfo> objects(3);
    objects[0].name = "player", objects[1].name = "crate", objects[2].name = "scenery";
    objects[0].managed = objects[1].managed = true;
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteObjects(w, objects, header.bytecodeVersion);
    DataWin_WriteRooms(
        w,
        {Room("arena",
              {Placed(1, 100001, 0), Placed(1, 100002, 1), Placed(1, 100003, 2), Placed(2, 100004, 3)}, 1),
         Room("other", {Placed(1, 100005, 4)}, 2)},
        header.bytecodeVersion);
    const std::vector<uint8_t> bytes = w.Finish();
    if (!DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData)) std::abort();
    Rollback_PrepareInputBuffers(2);
    RollbackRunLink link;
    link.switchRoom = Run_SwitchRoom;
    Rollback_SetRunLink(link);
}

// Every room state and instance, and what the collector holds of them.
inline void ReleaseRooms() {
    if (CRoom* current = Run_GetCurrentRoom()) {
        current->ReleaseActive();
        current->ReleaseDeactivated();
    }
    Object_ClearAllInstanceLists();
    Run_FreeRoomStates();
    Instance_DeleteAll();
    GC_FullCollect();
}

// Room 0 entered afresh for one input; whatever the input left (rooms, instances, values, a pending
// room action) goes with the world, so that an input frees what it made.
struct World {
    std::vector<int32_t> ids;

    World() {
        Run_PendingRoomAction = -1;
        Runner_Running = true;
        Run_RoomStart(0, false);
        for (CInstance* instance = Run_GetCurrentRoom()->active.head; instance; instance = instance->roomNext)
            if (instance->flags & INSTANCE_MANAGED) {
                instance->AddReal("hp", static_cast<double>(ids.size()), 0);
                ids.push_back(instance->id);
            }
        RValue shared{};
        JS_NewObject(&shared);
        shared.obj->AddRValue("next", &shared, 0);
        CInstance::Find(ids[0])->AddRValue("data", &shared, 0);
        CInstance::Find(ids[1])->AddRValue("data", &shared, 0);
    }
    ~World() { ReleaseRooms(); }
};

// The loaded game, at the program's exit.
inline void Leave() {
    ReleaseRooms();
    Run_FreePersistentInstances();
    Room_FreeAll();
    DataWin_ResetLoader();
    GC_FlushAndFree();
    ObjectLists_Free();
    Object_Free();
    CollisionTree_Reset();
    ActivationChangeList.Free();
    ChangedInstanceList.Free();
    DepthChangedList.Free();
}

} // namespace rollbackfuzz
