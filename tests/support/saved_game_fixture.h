// The saved-game fixture, for the game-state tests and the save reader's fuzz target: a writer-made
// game of two rooms, played into a state worth saving. Room 0 ("home", persistent) has an instance
// layer with two "thing" instances (100001, holding a string and a nested array; 100002 deactivated)
// and the persistent "keeper" (100003), a background layer, an asset layer with a sprite, a tile-map
// layer and a tile element made at run time; room 1 ("away") has an instance layer with a thing
// (100004). Both rooms show view 0 through a camera. The game enters room 0, then room 1, so room 0's
// state is kept and the keeper is carried along; two global variables are set and two virtual keys
// made (a shown one for key 'A', a hidden one for mouse button 2).
#pragma once

#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/writer.h"
#include "input/virtual_keys.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_saved_values.h"
#include "io/buffer/buffer_table.h"
#include "room/camera/camera_manager.h"
#include "room/carried_instances.h"
#include "room/game_state/game_state.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/run/runner_chunks.h"
#include "runtime/registries/variable_global.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace savedgame {

constexpr int32_t kGlobalCount = 2;

inline ObjectInfo NamedObject(const char* name, bool persistent) {
    ObjectInfo info;
    info.name = name;
    info.persistent = persistent;
    return info;
}

inline RoomInstanceInfo PlacedInstance(int32_t object, int32_t id, int32_t x, int32_t y) {
    RoomInstanceInfo info;
    info.objectIndex = object;
    info.id = id;
    info.x = x;
    info.y = y;
    return info;
}

inline RoomLayerInfo InstanceLayer(const char* name, int32_t id, std::vector<int32_t> instances) {
    RoomLayerInfo layer;
    layer.name = name;
    layer.id = id;
    layer.instances = std::move(instances);
    return layer;
}

inline std::vector<uint8_t> GameBytes() {
    GeneralHeaderInfo header;
    header.roomOrder = {0, 1};
    header.lastInstanceId = 100010;
    RoomViewInfo view;
    view.visible = true;
    view.wview = 320;
    view.hview = 240;

    RoomInfo home;
    home.name = "home";
    home.caption = "Home";
    home.persistent = true;
    home.version = 2;
    home.flags = 1;
    home.views = {view};
    home.instances = {PlacedInstance(0, 100001, 10, 20), PlacedInstance(0, 100002, 30, 40),
                      PlacedInstance(1, 100003, 50, 60)};
    RoomLayerInfo back;
    back.name = "Back";
    back.id = 2;
    back.type = ROOM_LAYER_BACKGROUND;
    back.depth = 100;
    back.background.sprite = 0;
    back.background.htiled = true;
    RoomLayerInfo assets;
    assets.name = "Assets";
    assets.id = 3;
    assets.type = ROOM_LAYER_ASSETS;
    assets.depth = 50;
    RoomAssetInfo tree;
    tree.name = "tree";
    tree.x = 5;
    tree.y = 6;
    assets.sprites = {tree};
    RoomLayerInfo tiles;
    tiles.name = "Tiles";
    tiles.id = 4;
    tiles.type = ROOM_LAYER_TILES;
    tiles.depth = 75;
    tiles.tileSet = 0;
    tiles.tilesWide = 2;
    tiles.tilesHigh = 2;
    tiles.tiles = {1, 2, 3, 4};
    home.layers = {InstanceLayer("Instances", 1, {100001, 100002, 100003}), back, assets, tiles};

    RoomInfo away;
    away.name = "away";
    away.version = 2;
    away.flags = 1;
    away.views = {view};
    away.instances = {PlacedInstance(0, 100004, 70, 80)};
    away.layers = {InstanceLayer("Instances", 5, {100004})};

    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteObjects(w, {NamedObject("thing", false), NamedObject("keeper", true)}, header.bytecodeVersion);
    DataWin_WriteRooms(w, {home, away}, header.bytecodeVersion);
    return w.Finish();
}

// Loads the game and plays it into the fixture's state; false when the loader refused the game.
inline bool Enter() {
    Runner_RegisterChunkReaders();
    const std::vector<uint8_t> bytes = GameBytes();
    if (!DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData)) return false;
    g_GlobalVariableCount = kGlobalCount;
    Run_RoomStart(0, true);
    CRoom* home = Run_GetCurrentRoom();
    if (!home) return false;

    auto* tile = static_cast<CTileLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_TILE));
    tile->visible = 1;
    tile->x = 8;
    tile->width = tile->height = 16;
    CLayerManager::AddNewElement(home, CLayerManager::GetLayerFromID(home, 4), tile, true);

    CInstance* first = CInstance::Find(100001);
    CInstance* second = CInstance::Find(100002);
    if (!first || !second) return false;
    GC_PushOwner(first);
    RValue_SetString(first->GetOrCreateSlot(3), "name");
    RValue* list = first->GetOrCreateSlot(4);
    RValue item{};
    RValue_SetReal(&item, 1);
    EXPECT_TRUE(RValue_ArraySetValue(list, &item, first, 0));
    RValue_SetString(&item, "two");
    EXPECT_TRUE(RValue_ArraySetValue(list, &item, first, 1));
    RValue nested{};
    RValue_SetUndefined(&nested);
    EXPECT_TRUE(RValue_ArraySetValue(&nested, &item, first, 0));
    EXPECT_TRUE(RValue_ArraySetValue(list, &nested, first, 2));
    RValue_Free(&nested);
    RValue_Free(&item);
    GC_PopOwner();
    second->SetDeactivated(true);
    EXPECT_TRUE(ActivationChangeList.AddOnce(second));
    Run_ApplyPendingChanges();

    if (QXObjectBase* global = GC_GetGlobalObject()) {
        RValue_SetReal(global->GetOrCreateSlotById(0), 42);
        RValue_SetString(global->GetOrCreateSlotById(1), "global");
    }
    Run_RoomEnd(false);
    Run_RoomStart(1, false);

    IO_VirtualKeys_Init();
    for (const IOVirtualKey& made : {IOVirtualKey{IO_VK_ACTIVE | IO_VK_VISIBLE, 0, 10, 20, 40, 60, 30, 40, 0, 0, 'A', 0},
                                     IOVirtualKey{IO_VK_ACTIVE, 0, 100, 0, 150, 25, 50, 25, 0, 0, 0, 2}}) {
        IOVirtualKey* key = IO_VirtualKey_FindFree();
        const int16_t index = key->index;
        *key = made;
        key->index = index;
    }
    return Run_GetCurrentRoom() != nullptr;
}

// Frees what Enter made (the programs that enter once and leave at their exit).
inline void Leave() {
    GameState_ClearQueue();
    Run_FreePersistentInstances();
    Room_FreeAll();
    Instance_DeleteAll();
    CCameraManager::ResetAll();
    DataWin_ResetLoader();
    GC_FlushAndFree();
    ObjectLists_Free();
    Object_Free();
    CollisionTree_Reset();
    ActivationChangeList.Free();
    ChangedInstanceList.Free();
    DepthChangedList.Free();
    Buffer_FreeAll();
}

// The state written into a new buffer.
inline std::vector<uint8_t> Save() {
    Buffer_Standard buffer(1024, buffer_grow, 1);
    BufferValueWriter out(buffer);
    if (!GameState_Write(out)) return {};
    return {buffer.data, buffer.data + buffer.position};
}

// Reads bytes as a saved state (parsed whole, then applied); false when they did not parse.
inline bool Load(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    Buffer_Standard buffer(copy.data(), static_cast<int32_t>(copy.size()), buffer_fixed, 1, false);
    BufferValueReader in(buffer);
    return GameState_Read(in);
}
inline bool Load(const uint8_t* data, size_t size) {
    return Load(std::vector<uint8_t>(data, data + size));
}

} // namespace savedgame
