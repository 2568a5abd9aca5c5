#include "room/room_start.h"

#include "base/scope/scoped_value.h"
#include "gfx/particle/legacy_effects.h"
#include "gfx/particle/particle_layers.h"
#include "input/input_access.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/carried_instances.h"
#include "room/frame/view_update.h"
#include "room/layers/layer_effects.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/state/loaded_game.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "script/code/code.h"

#include <algorithm>
#include <vector>

namespace {

CRoom* g_CurrentRoom = nullptr;
int32_t g_CurrentRoomIndex = -1;
std::vector<CRoom*> g_RoomStates;

// Runs a piece of code with self and other; an escaping script exception is reported as unhandled.
void RunCode(QXObjectBase* self, CCode* code) {
    if (!code) return;
    RValue result{};
    result.kind = RVK_UNDEFINED;
    try {
        Code_Execute(self, self, code, &result, 0);
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    }
    RValue_Free(&result);
}

// An instance's pre-create or creation code runs as part of that event of its object, so that an
// error in it names the object and the event.
void RunInstanceCode(CInstance* instance, CCode* code, int32_t type) {
    if (!code) return;
    const ScopedValue<EventDispatchState> current(g_CurrentEvent, {instance->object_index, type, 0});
    RunCode(instance, code);
}

void Perform(CInstance* instance, int32_t type) {
    Event_Perform(instance, instance, type, 0);
}

void Settle(CRoom* room) {
    Run_ApplyPendingChanges();
    room->Clean(false);
}

// Room end destroyed the bodies of the room's active instances; a body is built again from the
// object's physics settings. An instance that kept its body (one that was deactivated at room end)
// keeps it as it was, since building again would add a second fixture to it.
void RebuildBody(CRoom* room, CInstance* instance) {
    if (!instance->physicsObject) Physics_CreateBody(instance, room->world);
}

// The layer a carried instance joins: the room's layer of the name it left, made at its depth when the
// room has none of that name; -1 (the automatic layer of its depth) when it left no name.
int32_t CarriedLayerId(CRoom* room, const CInstance* instance, const std::string& name) {
    if (name.empty()) return -1;
    CLayer* layer = CLayerManager::GetLayerFromName(room, name.c_str());
    if (!layer) layer = CLayerManager::AddLayer(room, Double_ToInt32(instance->depth), name.c_str());
    return layer->id;
}

// A persistent room visited before: its instances rejoin their objects' lists, the id map and a
// rebuilt collision tree. Its deactivated instances stayed filed and on their layers when the room
// ended; those a load built for it are in neither, and are filed here so that the room's start places
// them on their layers as it does the active ones.
void Relink(CRoom* room) {
    for (CInstance* instance = room->active.head; instance; instance = instance->roomNext) {
        // Room end left marked instances in their objects' lists.
        if (instance->object && !(instance->flags & INSTANCE_MARKED))
            Object_AddInstance(instance->object, instance);
        RebuildBody(room, instance);
        InstanceMap_Add(instance);
        instance->flags &= ~INSTANCE_IN_COLLISION_TREE;
        CollisionTree_AddInstance(instance);
    }
    for (CInstance* instance = room->deactivated.head; instance; instance = instance->roomNext) {
        if (!InstanceMap_Find(instance->id)) InstanceMap_Add(instance);
        RebuildBody(room, instance);
        instance->flags &= ~INSTANCE_IN_COLLISION_TREE;
    }
    CollisionTree_Rebuild(true);
}

// The room's layer element that names the instance id goes: the room's start would otherwise bind the
// instance back to it, away from the layer it was given.
void RemoveOldElement(CRoom* room, int32_t id) {
    for (CLayer* layer = room->layers.head; layer; layer = layer->next)
        for (CLayerElement* element = layer->elementHead; element; element = element->next)
            if (element->kind == LAYER_ELEMENT_INSTANCE &&
                static_cast<CInstanceLayerElement*>(element)->instanceId == id) {
                // hazards: no-script: an instance's element whose instance stays runs no event when removed.
                CLayerManager::RemoveElementFromLayer(room, layer, element, false);
                return;
            }
}

void PlaceCarried(CRoom* room) {
    std::vector<CarriedInstance>& carried = Run_CarriedInstances();
    for (CarriedInstance& entry : carried) {
        CInstance* instance = entry.instance;
        RemoveOldElement(room, instance->id);
        if (CInstance* existing = InstanceMap_Find(instance->id)) {
            // The room already holds this instance from an earlier visit: it takes over the state.
            CollisionTree_RemoveInstance(existing);
            existing->CopyFrom(instance, true);
            // Its body is built again where the carried state put it.
            Physics_DestroyObject(existing);
            RebuildBody(room, existing);
            existing->flags = (existing->flags & ~INSTANCE_ON_LAYER) | INSTANCE_CARRIED_COPIED;
            // The copied layer id is the left room's; the room places it by the layer's name.
            existing->layerId = CarriedLayerId(room, existing, entry.layerName);
            CLayerManager::AddInstance(room, existing);
            CollisionTree_AddInstance(existing);
            // The carried record itself is done with.
            if (g_GCEnabled) {
                instance->RemoveFromLists();
                GC_RemoveFromRootContainer(instance);
            } else {
                delete instance;
            }
        } else {
            if (instance->object) Object_AddInstance(instance->object, instance);
            room->active.Append(instance);
            InstanceMap_Add(instance);
            instance->flags = (instance->flags & ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE)) |
                              INSTANCE_CARRIED_COPIED;
            RebuildBody(room, instance);
            instance->layerId = CarriedLayerId(room, instance, entry.layerName);
            CLayerManager::AddInstance(room, instance);
            instance->MarkDirty();
            CollisionTree_AddInstance(instance);
        }
        entry.instance = nullptr;
    }
    carried.clear();
}

// The name of the instance's layer when it is a named layer of the room's own (not automatic).
std::string UserLayerName(CRoom* room, const CInstance* instance) {
    const CLayer* layer = (instance->flags & INSTANCE_ON_LAYER)
                              ? CLayerManager::GetLayerFromID(room, instance->layerId)
                              : nullptr;
    return layer && !layer->automatic && layer->name ? *layer->name : std::string();
}

void RunCreationOrder(CRoom* room) {
    for (int32_t id : room->creationOrder) {
        CInstance* instance = InstanceMap_Find(id);
        if (!instance) continue;
        if (instance->flags & INSTANCE_CARRIED_COPIED) {
            instance->flags &= ~INSTANCE_CARRIED_COPIED;
            continue;
        }
        if (instance->flags & (INSTANCE_DEAD | INSTANCE_MARKED)) continue;
        Perform(instance, EVENT_PRECREATE);
        RunInstanceCode(instance, instance->preCreateCode, EVENT_PRECREATE);
        // The PreCreate event or code may destroy the instance: its Destroy and Clean Up ran, and it is
        // not created after that.
        if (instance->flags & (INSTANCE_DEAD | INSTANCE_MARKED)) continue;
        Perform(instance, EVENT_CREATE);
        RunInstanceCode(instance, instance->creationCode, EVENT_CREATE);
        instance->flags |= INSTANCE_CREATED;
    }
    room->creationOrder.clear();
    room->creationOrder.shrink_to_fit();
}

// The room's creation code runs on a new struct with the current event (-1, -2, -1).
void RunRoomCreationCode(CRoom* room) {
    if (!room->creationCode) return;
    QXObjectBase* global = GC_GetGlobalObject();
    QXObjectBase* self =
        GC_AllocObject(global ? global->denseCount : 0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    {
        const ScopedValue<EventDispatchState> current(g_CurrentEvent, {-1, -2, -1});
        RunCode(self, room->creationCode.get());
    }
    // Without the collector nothing else frees it.
    if (!g_GCEnabled) delete self;
}

} // namespace

CRoom* Run_GetCurrentRoom() {
    return g_CurrentRoom;
}

int32_t Run_GetCurrentRoomIndex() {
    return g_CurrentRoom ? g_CurrentRoomIndex : -1;
}

void Run_SetCurrentRoom(CRoom* room) {
    g_CurrentRoom = room;
    Room_Current = room;
}

CRoom* Run_GetRoomState(int32_t index) {
    return index >= 0 && index < Run_RoomStateCount() ? g_RoomStates[index] : nullptr;
}

int32_t Run_RoomStateCount() {
    return static_cast<int32_t>(g_RoomStates.size());
}

void Run_FreeRoomStates() {
    Room_DeleteAll(g_RoomStates);
    Run_SetCurrentRoom(nullptr);
    g_CurrentRoomIndex = -1;
}

void Run_DropRoomStates() {
    for (CRoom*& room : g_RoomStates) {
        delete room;
        room = nullptr;
    }
    g_RoomStates.clear();
    Run_SetCurrentRoom(nullptr);
    g_CurrentRoomIndex = -1;
}

void Run_SizeRoomStates(int32_t count) {
    count = std::max(count, 0);
    for (size_t i = static_cast<size_t>(count); i < g_RoomStates.size(); ++i) {
        CRoom* room = g_RoomStates[i];
        if (room == nullptr) continue;
        if (room == g_CurrentRoom) {
            Run_SetCurrentRoom(nullptr);
            g_CurrentRoomIndex = -1;
        }
        room->ReleaseContents();
        delete room;
    }
    g_RoomStates.resize(static_cast<size_t>(count), nullptr);
}

void Run_InstallRoomStates(std::vector<CRoom*> states, int32_t current) {
    g_RoomStates = std::move(states);
    CRoom* room = Run_GetRoomState(current);
    g_CurrentRoomIndex = room ? current : -1;
    Run_SetCurrentRoom(room);
}

void Run_RoomStart(int32_t n, bool gameStart) {
    if (n < 0) return;
    Run_PendingRoomAction = -1;
    if (gameStart) {
        // Keys and buttons held across a restart would otherwise reach the new game's first events.
        IO_Clear();
        // A rebuild that memory refuses says so on the console and keeps the lists the game's start built.
        (void)ObjectLists_Build();
    }
    // The ready-made effects live in systems of their own that outlast rooms; their particles do not.
    Effect_ClearAll();
    if (n >= Run_RoomStateCount()) g_RoomStates.resize(static_cast<size_t>(n) + 1, nullptr);
    g_CurrentRoomIndex = n;
    CRoom* room = g_RoomStates[n];
    const bool created = room == nullptr;
    if (created) {
        // A new room clears the collision tree for the current room: none yet.
        Run_SetCurrentRoom(nullptr);
        room = new CRoom();
        g_RoomStates[n] = room;
        Run_SetCurrentRoom(room);
        if (const CRoom* resource = Room_Data(n)) room->CreateFromResource(*resource, false, true);
    } else {
        Run_SetCurrentRoom(room);
        Relink(room);
    }
    if (!CollisionTree_Get()) CollisionTree_Rebuild(true);
    if (g_LoadedGame.newerLayout) CCameraManager::RoomStart();
    View_UpdateSizes();
    PlaceCarried(room);
    CLayerManager::AddRoomInstances(room);
    ParticleSystem_RoomStart();
    if (created) RunCreationOrder(room);
    Settle(room);
    if (gameStart) {
        Event_PerformAll(EVENT_OTHER, 2);
        Settle(room);
    }
    if (created) RunRoomCreationCode(room);
    Event_PerformAll(EVENT_OTHER, 4);
    Effect_CallOnAllLayers("room_start", room);
    Settle(room);
}

void Run_RoomEnd(bool gameEnding) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (g_LoadedGame.newerLayout) {
        for (const RoomView& view : room->views)
            if (CCamera* camera = CCameraManager::GetCamera(view.cameraId)) camera->keep = room->persistent;
        CCameraManager::RoomEnd();
    }
    Settle(room);
    {
        // The room's end events run as if no room change were pending; the pending one is put back
        // however they end.
        const ScopedValue<int32_t> pending(Run_PendingRoomAction, -1);
        Effect_CallOnAllLayers("room_end", room);
        Event_PerformAll(EVENT_OTHER, 5);
        Settle(room);
        if (gameEnding) {
            Event_PerformAll(EVENT_OTHER, 3);
            room->CleanUpPersistent();
            Settle(room);
        }
        for (CInstance* instance = room->active.head; instance; instance = instance->roomNext)
            Physics_DestroyObject(instance);
    }
    Run_ApplyPendingChanges();

    std::vector<CarriedInstance>& carried = Run_CarriedInstances();
    carried.clear();
    for (CInstance* instance = room->active.head; instance; instance = instance->roomNext)
        if ((instance->flags & INSTANCE_PERSISTENT) && !(instance->flags & INSTANCE_NOT_LIVE))
            carried.push_back({instance, UserLayerName(room, instance)});
    ParticleSystem_RoomEnd();
    CLayerManager::CleanRoomElements(room);
    // Releasing the elements ran script code: a sequence's clean-up, and the Destroy events of the
    // instances its tracks made, which end them. An instance that is no longer a live persistent one
    // stays with the room and is freed with its dead; nothing is freed before the room's clean-up below,
    // so every entry is still a record here.
    std::erase_if(carried, [](const CarriedInstance& entry) {
        return !(entry.instance->flags & INSTANCE_PERSISTENT) || (entry.instance->flags & INSTANCE_NOT_LIVE);
    });
    // A system that code made meanwhile got an element on the ending room's layers: it leaves them as
    // the others did.
    ParticleSystem_RoomEnd();
    if (room->persistent) {
        for (CarriedInstance& entry : carried)
            room->DeletePersistentCarried(entry.instance);
    }
    Settle(room);

    if (room->persistent) {
        // The room keeps its other instances for the next visit, out of the engine's lists: the carried
        // ones left it above, so a persistent one here was made after they were listed and stays too.
        for (CInstance* instance = room->active.head; instance; instance = instance->roomNext) {
            if (instance->flags & INSTANCE_NOT_LIVE) continue;
            if (instance->object) Object_RemoveInstance(instance->object, instance);
            InstanceMap_Remove(instance);
        }
    } else {
        room->ReleaseContents();
        delete room;
        g_RoomStates[g_CurrentRoomIndex] = nullptr;
        Run_SetCurrentRoom(nullptr);
    }
    CollisionTree_Reset();
    ActivationChangeList.Clear();
}
