// Putting a parsed saved game state in force. Nothing here can fail: every check was made while
// parsing.
#include "base/memory/memory_manager.h"
#include "gfx/draw/draw_switches.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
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

#include <cstring>
#include <new>

namespace {

void ReplaceCaption(RefCountedString** slot, const std::string& text) {
    RefCountedString_Release(*slot);
    *slot = static_cast<RefCountedString*>(MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, true));
    if (*slot) RefCountedString_Create(*slot, text.c_str());
}

void ApplyHeader(const SavedHeader& header) {
    RunGlobals& g = g_RunGlobals;
    g.gameId = header.gameId;
    Run_PendingRoomAction = header.pendingRoomAction;
    g.transitionKind = header.transitionKind;
    g.score = header.score;
    g.showScore = header.showScore != 0;
    g.showScoreSecond = header.scoreSet != 0;
    ReplaceCaption(&g.scoreCaption, header.scoreCaption);
    g.lives = header.lives;
    g.showLives = header.showLives != 0;
    ReplaceCaption(&g.livesCaption, header.livesCaption);
    g.health = header.health;
    g.showHealth = header.showHealth != 0;
    ReplaceCaption(&g.healthCaption, header.healthCaption);
    g.cursorSprite = header.cursorSprite;
    if (GameState_Hooks().setFrameCounter) GameState_Hooks().setFrameCounter(header.frameCounter);
    g_DrawEventsEnabled = header.drawEvents != 0;
}

void SetScript(CCamera* camera, void (CCamera::*set)(const RValue*, const char*), int32_t script) {
    RValue value{};
    RValue_SetReal(&value, script);
    (camera->*set)(&value, "game_load");
}

void ApplyCameras(const std::vector<std::optional<SavedCamera>>& saved) {
    std::vector<CCamera*> slots(saved.size(), nullptr);
    for (size_t i = 0; i < saved.size(); ++i) {
        if (!saved[i]) continue;
        const SavedCamera& s = *saved[i];
        auto* camera = new CCamera();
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
        slots[i] = camera;
    }
    CCameraManager::ReplaceAll(std::move(slots));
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
    // the id map.
    Run_FreeRoomStates();
    Instance_DeleteAll();
}

void AddInstances(CRoom* room, std::vector<InstanceBlock>& blocks, bool current, bool deactivated) {
    for (InstanceBlock& block : blocks) {
        // Room in the root set before the instance is made, so that it is kept once made.
        if (g_GCEnabled && !GC_ReserveRootContainer(1)) throw std::bad_alloc();
        auto* instance = new CInstance(0, 0, block.Id(), -1, true);
        Instance_ApplyBlock(instance, block, current);
        // The room reserved above: the add cannot be refused.
        if (g_GCEnabled) static_cast<void>(GC_AddToRootContainer(instance));
        if (deactivated) {
            instance->flags |= INSTANCE_IN_DEACTIVATED_LIST;
            room->deactivated.Append(instance);
        } else {
            room->active.Append(instance);
        }
        if (current) InstanceMap_Add(instance);
    }
}

CRoom* BuildRoom(SavedRoom& saved, bool current) {
    auto* room = new CRoom();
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
    AddInstances(room, saved.active, current, false);
    AddInstances(room, saved.deactivated, current, true);
    return room;
}

} // namespace

void GameState_Commit(SavedGameState& state) {
    ApplyHeader(state.header);
    Variable_Global_Apply(state.globals);
    ApplyCameras(state.cameras);

    ReleaseRooms();
    Room_SetLastInstanceID(state.lastInstanceId);
    Room_SetLastTileID(state.lastTileId);
    std::vector<CRoom*> rooms(state.rooms.size(), nullptr);
    for (size_t i = 0; i < state.rooms.size(); ++i)
        if (state.rooms[i]) rooms[i] = BuildRoom(*state.rooms[i], static_cast<int32_t>(i) == state.header.room);
    Run_InstallRoomStates(std::move(rooms), state.header.room);
    CRoom* current = Run_GetCurrentRoom();
    // The current room's elements get their run-time state and its instances their layers.
    if (current) CLayerManager::AddRoomInstances(current);
    CCameraManager::RefreshViewCameras();
    View_UpdateSizes();
    if (current)
        for (CInstance* instance = current->active.head; instance; instance = instance->roomNext)
            CollisionTree_AddInstance(instance);
    CollisionTree_Rebuild(true);
    IO_ApplyVirtualKeys(state.keys);
}
