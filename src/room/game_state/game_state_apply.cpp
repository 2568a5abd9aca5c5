// Putting a parsed saved game state in force, in two steps. First everything that needs memory is made
// aside: the captions, the global variables' slots and defined-flags table, the cameras, every room
// state with its layers and instances, the room table's array, the links of the current room's
// instances to their objects' lists and their entries in the id map, and the new collision tree. A
// refusal there leaves the game as it was. Then the old state goes (its rooms' Clean Up events run; an
// error there is raised once the new state is in force, memory refused muted is absorbed) and the new
// one is linked in without asking for memory; only what a room start does for the current room follows,
// filing its instances in the tree (those a refused block leaves out stay queued for the next refresh)
// and giving its elements their run-time state and its instances their layers. What that start needs is
// made ahead too (the room's maps sized, the records of its automatic layers and instance elements
// taken): the layers of a saved room hold no element whose run-time state asks for memory or runs a
// script.
#include "base/memory/memory_manager.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/particle/particle_layers.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/object_links_ahead.h"
#include "instance/instances/run_pending.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/frame/view_update.h"
#include "room/game_state/game_state_hooks.h"
#include "room/game_state/game_state_records.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/run_globals.h"
#include "runtime/state/loaded_game.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/ref_string.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace {

// The three captions of the header, each a record with its own copy of the text.
struct Captions {
    RefCountedString* score = nullptr;
    RefCountedString* lives = nullptr;
    RefCountedString* health = nullptr;
    Captions() = default;
    Captions(const Captions&) = delete;
    Captions& operator=(const Captions&) = delete;
    ~Captions() {
        for (RefCountedString* record : {score, lives, health})
            RefCountedString_Release(record);
    }
};

RefCountedString* MakeCaption(const std::string& text) {
    auto* record =
        static_cast<RefCountedString*>(MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, true));
    if (!record) throw std::bad_alloc();
    try {
        RefCountedString_Create(record, text.c_str());
    } catch (...) {
        MemoryManager_Free(record);
        throw;
    }
    if (!record->text) {
        MemoryManager_Free(record);
        throw std::bad_alloc();
    }
    return record;
}

// The camera table's slots, the cameras owned until the table takes them (at least one slot, so that the
// table asks for none).
struct Cameras {
    std::vector<CCamera*> slots;
    Cameras() = default;
    Cameras(const Cameras&) = delete;
    Cameras& operator=(const Cameras&) = delete;
    ~Cameras() {
        for (CCamera* camera : slots)
            delete camera;
    }
};

void SetScript(CCamera* camera, void (CCamera::*set)(const RValue*, const char*), int32_t script) {
    RValue value{};
    RValue_SetReal(&value, script);
    (camera->*set)(&value, "game_load");
}

void MakeCameras(const std::vector<std::optional<SavedCamera>>& saved, Cameras& made) {
    made.slots.assign(std::max<size_t>(saved.size(), 1), nullptr);
    for (size_t i = 0; i < saved.size(); ++i) {
        if (!saved[i]) continue;
        const SavedCamera& s = *saved[i];
        CCamera* camera = made.slots[i] = new CCamera();
        Matrix4* matrices[6] = {&camera->projection,        &camera->view,        &camera->viewProjection,
                                &camera->inverseProjection, &camera->inverseView, &camera->inverseViewProjection};
        for (int32_t m = 0; m < 6; ++m)
            std::memcpy(matrices[m]->m, s.matrices.data() + m * 16, sizeof(matrices[m]->m));
        camera->viewX = s.view[0];
        camera->viewY = s.view[1];
        camera->viewWidth = s.view[2];
        camera->viewHeight = s.view[3];
        camera->speedX = s.view[4];
        camera->speedY = s.view[5];
        camera->borderX = s.view[6];
        camera->borderY = s.view[7];
        camera->angle = s.view[8];
        camera->target = s.target;
        SetScript(camera, &CCamera::SetBeginScript, s.scripts[0]);
        SetScript(camera, &CCamera::SetEndScript, s.scripts[1]);
        SetScript(camera, &CCamera::SetUpdateScript, s.scripts[2]);
        camera->simple2D = s.simple2D != 0;
        camera->dirty = s.dirty != 0;
    }
}

// The room states by slot (null: an empty slot), owned until the table takes them. A room deleted here
// was never the game's: its instances go without events.
struct Rooms {
    std::vector<CRoom*> states;
    Rooms() = default;
    Rooms(const Rooms&) = delete;
    Rooms& operator=(const Rooms&) = delete;
    ~Rooms() {
        for (CRoom* room : states)
            delete room;
    }
};

// The instances of a list, each rooted and appended to the room; those of the current room's active
// list, unless deactivated, get their object links made ahead.
void AddInstances(CRoom* room, std::vector<InstanceBlock>& blocks, bool deactivated, ObjectLinksAhead* links) {
    for (InstanceBlock& block : blocks) {
        // Room in the root set before the instance is made, so that it is kept once made.
        if (g_GCEnabled && !GC_ReserveRootContainer(1)) throw std::bad_alloc();
        const bool linked = links && !(block.fields.U32(IF_FLAGS) & INSTANCE_DEACTIVATED);
        auto* instance = new CInstance(0, 0, block.Id(), -1, true);
        try {
            Instance_ApplyBlock(instance, block, false);
            // The set has room, but the add's write barrier may still be refused memory.
            if (g_GCEnabled && !GC_AddToRootContainer(instance)) throw std::bad_alloc();
        } catch (...) {
            // In no list of the game's: it leaves the queues its setters put it in and the root set, and
            // goes.
            instance->RemoveFromLists();
            if (g_GCEnabled)
                GC_RemoveFromRootContainer(instance);
            else
                delete instance;
            throw;
        }
        // Its setters queued it for the collision tree (the game's tree, which is about to go): made
        // aside, it waits in no queue. The tree rebuilt at the load's end files and queues the current
        // room's instances; a kept room's would otherwise be filed and run collision events while the
        // room is away.
        CollisionTree_RemoveInstance(instance);
        if (deactivated) {
            instance->flags |= INSTANCE_IN_DEACTIVATED_LIST;
            room->deactivated.Append(instance);
        } else {
            room->active.Append(instance);
        }
        if (linked) links->Add(instance->object, instance);
    }
}

void BuildRoom(CRoom* room, SavedRoom& saved, ObjectLinksAhead* links) {
    room->caption = saved.caption;
    room->width = saved.width;
    room->height = saved.height;
    room->speed = saved.speed;
    room->persistent = saved.persistent != 0;
    room->backgroundColour = saved.backgroundColour;
    room->showBackgroundColour = saved.showBackgroundColour != 0;
    room->creationCodeName = saved.creationCodeName;
    std::copy(std::begin(saved.backgrounds), std::end(saved.backgrounds), std::begin(room->backgrounds));
    room->viewsEnabled = saved.viewsEnabled != 0;
    std::copy(std::begin(saved.views), std::end(saved.views), std::begin(room->views));
    room->tiles = saved.tiles;
    room->lastTileIndex = static_cast<int32_t>(room->tiles.size()) - 1;
    for (const SavedLayer& layer : saved.layers)
        Layer_AddSaved(room, layer);
    AddInstances(room, saved.active, false, links);
    AddInstances(room, saved.deactivated, true, nullptr);
}

// The state made for the current room, or null (none saved, or an empty slot).
CRoom* CurrentOf(const Rooms& rooms, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < rooms.states.size() ? rooms.states[static_cast<size_t>(index)]
                                                                          : nullptr;
}

void ApplyHeader(const SavedHeader& header, Captions& captions) {
    RunGlobals& g = g_RunGlobals;
    g.gameId = header.gameId;
    Run_PendingRoomAction = header.pendingRoomAction;
    g.transitionKind = header.transitionKind;
    g.score = header.score;
    g.showScore = header.showScore != 0;
    g.showScoreSecond = header.scoreSet != 0;
    RefCountedString_Release(std::exchange(g.scoreCaption, std::exchange(captions.score, nullptr)));
    g.lives = header.lives;
    g.showLives = header.showLives != 0;
    RefCountedString_Release(std::exchange(g.livesCaption, std::exchange(captions.lives, nullptr)));
    g.health = header.health;
    g.showHealth = header.showHealth != 0;
    RefCountedString_Release(std::exchange(g.healthCaption, std::exchange(captions.health, nullptr)));
    g.cursorSprite = header.cursorSprite;
    if (GameState_Hooks().setFrameCounter) GameState_Hooks().setFrameCounter(header.frameCounter);
    g_DrawEventsEnabled = header.drawEvents != 0;
}

// Every instance of the game goes: the current room's lists, the objects' lists, every room state,
// then what the id map still holds.
void ReleaseRooms() {
    if (CRoom* current = Run_GetCurrentRoom()) {
        current->ReleaseActive();
        current->ReleaseDeactivated();
    }
    Object_ClearAllInstanceLists();
    if (g_LoadedGame.newerLayout)
        for (int32_t i = 0; i < Run_RoomStateCount(); ++i)
            if (CRoom* room = Run_GetRoomState(i))
                for (RoomView& view : room->views)
                    view.cameraId = -1;
    // The states release their own instances first: a kept room's deactivated instances are still in
    // the id map. A release that raises (a Clean Up event's error, or memory refused on the way) is
    // finished without events, so that no old instance or room outlives it, and its error goes on.
    try {
        Run_FreeRoomStates();
    } catch (...) {
        Run_DropRoomStates();
        Instance_DeleteAll();
        throw;
    }
    Instance_DeleteAll();
}

} // namespace

bool GameState_Commit(SavedGameState& state) {
    Captions captions;
    Cameras cameras;
    std::optional<ObjectLinksAhead> links;
    Rooms rooms;
    CRoomStartStock stock;
    std::unique_ptr<CollisionRTree> tree;
    ParticleRoomEnd particles;
    try {
        links.emplace();
        captions.score = MakeCaption(state.header.scoreCaption);
        captions.lives = MakeCaption(state.header.livesCaption);
        captions.health = MakeCaption(state.header.healthCaption);
        Variable_Global_Prepare(state.globals);
        MakeCameras(state.cameras, cameras);
        rooms.states.assign(state.rooms.size(), nullptr);
        for (size_t i = 0; i < state.rooms.size(); ++i) {
            if (!state.rooms[i]) continue;
            CRoom* room = rooms.states[i] = new CRoom();
            BuildRoom(room, *state.rooms[i], static_cast<int32_t>(i) == state.header.room ? &*links : nullptr);
        }
        if (CRoom* current = CurrentOf(rooms, state.header.room)) {
            InstanceMap_Reserve(current->active.count + current->deactivated.count);
            CLayerManager::PrepareRoomInstances(current, stock);
        }
        tree = CollisionTree_Make();
        particles = ParticleSystem_PrepareRoomEnd();
    } catch (const std::bad_alloc&) {
        // Refused muted while the new state was made aside: what was made goes, the game stays as it was.
        return false;
    }

    ApplyHeader(state.header, captions);
    Variable_Global_Apply(state.globals);
    CCameraManager::ReplaceAll(std::exchange(cameras.slots, {}));
    // An error of the release is raised once the new state is in force. Memory refused muted there
    // (the old rooms' collision tree made anew as they go) is absorbed: the release is finished without
    // events, and the new state needs nothing of the old one.
    std::exception_ptr released;
    // The current room's particle systems leave it as at a room end (saved rooms keep none): their
    // elements go with the room, and those of its own are destroyed.
    ParticleSystem_FinishRoomEnd(std::move(particles));
    try {
        ReleaseRooms();
    } catch (const std::bad_alloc&) {
    } catch (...) {
        released = std::current_exception();
    }
    Room_SetLastInstanceID(state.lastInstanceId);
    Room_SetLastTileID(state.lastTileId);
    links->Apply();
    // The entries were made ahead (a Clean Up event that made instances meanwhile may have used some).
    if (CRoom* current = CurrentOf(rooms, state.header.room)) {
        for (CInstance* instance = current->active.head; instance; instance = instance->roomNext)
            InstanceMap_Add(instance);
        for (CInstance* instance = current->deactivated.head; instance; instance = instance->roomNext)
            InstanceMap_Add(instance);
    }
    Run_InstallRoomStates(std::exchange(rooms.states, {}), state.header.room);
    CCameraManager::RefreshViewCameras();
    View_UpdateSizes();
    CollisionTree_RebuildWith(std::move(tree), true);
    IO_ApplyVirtualKeys(state.keys);
    // The current room's elements get their run-time state and its instances their layers, as at a
    // room start, from what was made ahead.
    if (CRoom* room = Run_GetCurrentRoom()) CLayerManager::AddRoomInstances(room, &stock);
    // The systems carried over go onto the loaded room's layers as at a room start; an error raised there
    // goes on after the release's.
    try {
        ParticleSystem_RoomStart();
    } catch (...) {
        if (!released) released = std::current_exception();
    }
    if (released) std::rethrow_exception(released);
    return true;
}
