// A game loaded by the loader from a writer-made file for room tests: a general header with the room
// order, objects, rooms, time lines and paths, read through the executable's chunk readers, with event code
// that logs each run (support/logged_events.h).
#pragma once

#include "datawin/background_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/object_chunk.h"
#include "datawin/path_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/writer.h"
#include "instance/events/timeline.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "loader/game_data.h"
#include "room/carried_instances.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/run/runner_chunks.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "script/code/code.h"
#include "sprite/sprite.h"
#include "support/logged_events.h"
#include "support/root_set_edge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct GameInfo {
    GeneralHeaderInfo header;
    std::vector<ObjectInfo> objects;
    std::vector<RoomInfo> rooms;
    std::vector<TimeLineInfo> timeLines;
    std::vector<PathInfo> paths;
    std::vector<TexturePageEntryInfo> pageEntries;
    std::vector<BackgroundInfo> backgrounds;
    // Per background: the index of its page entry, -1 for none.
    std::vector<int32_t> backgroundEntries;
};

// An instance placed in a room.
// Whether the room's maps take what is put in the room: a new layer, a sprite element on it and an
// element of an instance (id instanceId), each found again by its id. They stay in the room.
inline void ExpectTakesLayersAndElements(CRoom* room, int32_t instanceId) {
    CLayer* layer = CLayerManager::AddLayer(room, 3, "taken");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, layer->id), layer);
    const int32_t sprite = CLayerManager::AddNewElement(room, layer, Layer_Pools().sprites.Take(), false);
    EXPECT_NE(CLayerManager::GetElementFromID(room, sprite), nullptr);
    auto* entry = Layer_Pools().instances.Take();
    entry->instanceId = instanceId;
    CLayerManager::AddNewElement(room, layer, entry, false);
    EXPECT_EQ(CLayerManager::FindInstanceEntry(room, instanceId), entry);
}

inline RoomInstanceInfo Placed(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0) {
    RoomInstanceInfo info;
    info.objectIndex = object;
    info.id = id;
    info.x = x;
    info.y = y;
    return info;
}

class RoomWorld : public ::testing::Test {
  protected:
    // Before each test the walk gets its chunk readers from registerChunkReaders: every reader by
    // default; a fixture whose games hold only chunks that lower layers read names its own, and so
    // needs no runner.
    explicit RoomWorld(void (*registerChunkReaders)() = Runner_RegisterChunkReaders)
        : m_registerChunkReaders(registerChunkReaders) {}

    void SetUp() override {
        g_GCEnabled = true; // instances live under the collector, as in the game
        Reset();
        m_registerChunkReaders();
    }
    void TearDown() override { Reset(); }

  public:
    // Also for fixtures of their own (drawing tests) that load games without being room tests.
    static void Reset() {
        Run_FreePersistentInstances();
        Room_FreeAll();
        Instance_DeleteAll();
        DataWin_ResetLoader();
        GC_FlushAndFree();
        Code_FreeTable();
        ObjectLists_Free();
        Object_Free();
        TimeLine_Free();
        Sprite_Free();
        CollisionTree_Reset();
        CollisionTree_AllObjectsTracked = false;
        ActivationChangeList.Free();
        ChangedInstanceList.Free();
        DepthChangedList.Free();
        Run_PendingRoomAction = -1;
        Room_DeathCount = 0;
        Room_MarkedCount = 0;
        g_CodeErrorsMuted = false;
        g_CodeErrorSeen = false;
        world::ResetLog();
        world::StopUsingCodeTable();
        Layer_LayerIds.SetNext(1);
        Layer_HighestDataLayerID = 0;
        Layer_SetElementHooks({});
    }

    // Writes the game and loads it as the start-up does; false when the loader refused it.
    static bool Load(const GameInfo& game) {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, game.header);
        const std::vector<uint32_t> entries = game.pageEntries.empty()
                                                  ? std::vector<uint32_t>{}
                                                  : DataWin_WriteTexturePageEntries(w, game.pageEntries);
        if (!game.backgrounds.empty()) {
            std::vector<BackgroundInfo> backgrounds = game.backgrounds;
            for (size_t i = 0; i < game.backgroundEntries.size(); ++i)
                if (game.backgroundEntries[i] >= 0)
                    backgrounds[i].pageEntry = entries[static_cast<size_t>(game.backgroundEntries[i])];
            DataWin_WriteBackgrounds(w, backgrounds);
        }
        DataWin_WriteObjects(w, game.objects, game.header.bytecodeVersion);
        DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
        if (!game.timeLines.empty()) DataWin_WriteTimeLines(w, game.timeLines);
        if (!game.paths.empty()) DataWin_WritePaths(w, game.paths);
        const std::vector<uint8_t> bytes = w.Finish();
        world::UseCodeTable();
        return DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData);
    }

  protected:
    static std::vector<std::string>& Log() { return world::Log(); }

  private:
    void (*m_registerChunkReaders)();
};
