// Particle systems on the layers of real rooms: made with their elements, moved by depth and layer,
// carried across room changes, and made for the particle elements of a room's asset layers.
#include "base/data/data_image.h"
#include "base/integrity/integrity_check.h"
#include "datawin/image.h"
#include "datawin/particle_chunks.h"
#include "gfx/builtins/particle_builtins.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "instance/instances/run_pending.h"
#include "io/buffer/buffer_table.h"
#include "room/game_state/game_state.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/particle_layer_link.h"
#include "runtime/state/loaded_game.h"
#include "room_world.h"
#include "runtime/registries/code_function.h"
#include "loader/general_header.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testvalues::Held;
using testvalues::Real;

RoomLayerInfo Layer(const char* name, int32_t id, int32_t depth) {
    RoomLayerInfo layer;
    layer.name = name;
    layer.id = id;
    layer.depth = depth;
    return layer;
}

class ParticleRoomsTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Particle_Init();
        Layer_InstallParticleLink();
    }
    void TearDown() override {
        Particle_Init();
        Particle_SetLayerLink({});
        Layer_TargetRoom = -1;
        g_LoadedGame.newerLayout = true;
        RoomWorld::TearDown();
    }

    // Room 0 with layers "Sky" (depth 100) and "Ground" (depth 0); room 1 with a layer "Floor" and, when
    // given, its own particle assets.
    bool LoadRooms(std::vector<RoomAssetInfo> particles = {}) {
        GameInfo game;
        game.header.roomOrder = {0, 1};
        game.objects = {world::Object("thing")};
        RoomInfo first;
        first.version = 2;
        first.layers = {Layer("Sky", 1, 100), Layer("Ground", 2, 0)};
        RoomInfo second;
        second.version = 2;
        second.layers = {Layer("Floor", 3, 50)};
        if (!particles.empty()) {
            RoomLayerInfo assets = Layer("Assets", 4, 10);
            assets.type = ROOM_LAYER_ASSETS;
            assets.particles = particles;
            second.layers.push_back(assets);
        }
        game.rooms = {first, second};
        return Load(game);
    }

    static CLayer* LayerOf(int32_t s) {
        return CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), ParticleSystem_GetLayer(s));
    }

    static int32_t WithParticles(int32_t s, int32_t n) {
        const int32_t t = ParticleType_Create();
        ParticleSystem_CreateParticles(s, 5, 6, t, n);
        return t;
    }
};

TEST_F(ParticleRoomsTest, APersistentSystemFollowsItsLayerNameIntoTheNextRoom) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    const int32_t kept = ParticleSystem_CreateWithLayer(1, true);
    const int32_t dropped = ParticleSystem_CreateWithLayer(1, false);
    const int32_t automatic = ParticleSystem_CreateWithLayer(-1, true);
    ASSERT_NE(kept, -1);
    EXPECT_EQ(ParticleSystem_GetLayer(kept), 1);
    EXPECT_EQ(ParticleSystem_Get(kept)->depth, 100);
    WithParticles(kept, 4);
    const Particle before = ParticleEmitter_Get(kept, 0)->particles[3];
    EXPECT_TRUE(LayerOf(automatic)->automatic);
    EXPECT_EQ(LayerOf(automatic)->depth, 0);

    Run_RoomEnd(false);
    EXPECT_FALSE(ParticleSystem_Exists(dropped));
    Run_RoomStart(1, false);
    CLayer* sky = LayerOf(kept);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(*sky->name, "Sky");
    EXPECT_EQ(sky->depth, 100);
    EXPECT_FALSE(sky->automatic);
    ASSERT_EQ(ParticleSystem_CountParticles(kept), 4);
    EXPECT_EQ(std::memcmp(&ParticleEmitter_Get(kept, 0)->particles[3], &before, sizeof(Particle)), 0);
    EXPECT_TRUE(LayerOf(automatic)->automatic);
}

TEST_F(ParticleRoomsTest, ADepthTakesEffectWhenPendingChangesAreApplied) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    const int32_t s = ParticleSystem_CreateWithLayer(1, true);
    ParticleSystem_SetDepth(s, 300.7f);
    EXPECT_EQ(ParticleSystem_GetLayer(s), 1);
    Run_ApplyPendingChanges();
    CLayer* layer = LayerOf(s);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->automatic);
    EXPECT_EQ(layer->depth, 300);
    // Depths a script gives that no layer depth holds: NaN counts as 0, the rest as the nearest end.
    const struct {
        float given;
        int32_t depth;
    } rows[] = {{std::nanf(""), 0}, {HUGE_VALF, INT32_MAX}, {-1e20f, INT32_MIN}};
    for (const auto& row : rows) {
        ParticleSystem_SetDepth(s, row.given);
        Run_ApplyPendingChanges();
        ASSERT_NE(LayerOf(s), nullptr) << row.given;
        EXPECT_EQ(LayerOf(s)->depth, row.depth) << row.given;
    }
}

TEST_F(ParticleRoomsTest, ASystemMadeForAnotherRoomLandsAtDepthZero) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    Layer_TargetRoom = 1;
    const int32_t s = ParticleSystem_CreateWithLayer(3, true);
    Layer_TargetRoom = -1;
    ASSERT_NE(s, -1);
    EXPECT_TRUE(LayerOf(s)->automatic);
    EXPECT_EQ(LayerOf(s)->depth, 0);
    EXPECT_EQ(ParticleSystem_CreateWithLayer(99, true), -1);
}

TEST_F(ParticleRoomsTest, ClearingMovesASystemToDepthZeroUnlessItIsThere) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    const int32_t ground = ParticleSystem_CreateWithLayer(2, true);
    const int32_t sky = ParticleSystem_CreateWithLayer(1, true);
    WithParticles(sky, 3);
    ParticleSystem_Clear(ground, true);
    ParticleSystem_Clear(sky, true);
    EXPECT_EQ(ParticleSystem_GetLayer(ground), 2);
    EXPECT_TRUE(LayerOf(sky)->automatic);
    EXPECT_EQ(LayerOf(sky)->depth, 0);
    EXPECT_EQ(ParticleSystem_CountParticles(sky), 0);

    ParticleSystem_SetLayer(sky, 1);
    EXPECT_EQ(ParticleSystem_GetLayer(sky), 1);
    ParticleSystem_Destroy(sky);
    EXPECT_EQ(CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), 1)->elementCount, 0);
}

TEST_F(ParticleRoomsTest, TheLayerBuiltInsFindTheTargetRoomsLayersByNameOrId) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    Function_FreeTable();
    Particle_InitFunctions();
    const double s = CallBuiltinNumber("part_system_create");
    ASSERT_GE(s, 0);
    const int32_t system = static_cast<int32_t>(s);
    EXPECT_EQ(CallBuiltinNumber("part_system_layer", Reals({s, 2})), -1);
    EXPECT_EQ(ParticleSystem_GetLayer(system), 2);
    CallBuiltin("part_system_layer", {Real(s), *Held::Text("Sky")});
    EXPECT_EQ(ParticleSystem_GetLayer(system), 1);
    CallBuiltin("part_system_layer", Reals({s, 8})); // no such layer: the system stays
    EXPECT_EQ(ParticleSystem_GetLayer(system), 1);

    const double made = CallBuiltinNumber("part_system_create_layer", {*Held::Text("Ground"), Real(1)});
    ASSERT_GE(made, 0);
    EXPECT_EQ(ParticleSystem_GetLayer(static_cast<int32_t>(made)), 2);
    EXPECT_FALSE(ParticleSystem_Get(static_cast<int32_t>(made))->destroyAtRoomEnd);
    EXPECT_EQ(CallBuiltinNumber("part_system_create_layer", Reals({9, 1})), -1);

    Layer_TargetRoom = 1;
    EXPECT_GE(CallBuiltinNumber("part_system_create_layer", Reals({3})), 0);
    EXPECT_EQ(CallBuiltinNumber("part_system_create_layer", Reals({1})), -1);
    Layer_TargetRoom = -1;
    Function_FreeTable();
}

// Systems made on the room's layers while memory refuses, with the room's element map due to grow: once
// at each request in turn (answered with null), then from each request on (raised as in a game). The
// system is made with its element, or neither is kept, and an element the map refuses goes back to its
// pool once.
TEST_F(ParticleRoomsTest, ASystemMeetingRefusedMemoryIsMadeWithItsElementOrNotAtAll) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    const CRoom* room = Run_GetCurrentRoom();
    int32_t kept = 0;
    const auto fillToGrowth = [&] {
        const auto& map = room->layers.elementMap;
        while (map.Count() <= static_cast<int32_t>(static_cast<float>(map.Capacity()) * 0.6f)) {
            ASSERT_NE(ParticleSystem_CreateWithLayer(1, true), -1);
            ++kept;
        }
    };
    for (const int32_t layerId : {1, -1}) {
        SCOPED_TRACE(layerId);
        int32_t s = -2;
        int32_t freeElements = 0;
        const auto check = [&](bool) {
            if (s >= 0) {
                EXPECT_NE(ParticleSystem_GetLayer(s), -1);
                ParticleSystem_Destroy(s);
            }
            int32_t live = -1, highest = -1, length = -1;
            ParticleSystem_Count(&live, &highest, &length);
            EXPECT_EQ(live, kept);
            EXPECT_EQ(Layer_Pools().particles.FreeCount(), freeElements);
        };
        const auto call = [&] {
            s = -2;
            s = ParticleSystem_CreateWithLayer(layerId, true);
        };
        fillToGrowth();
        freeElements = Layer_Pools().particles.FreeCount();
        heapcountdown::EachSingleRefusal(call, check);
        fillToGrowth();
        freeElements = Layer_Pools().particles.FreeCount();
        heapcountdown::EachRefusalUncounted(call, check, heapcountdown::Answer::ScriptError);
    }
}

// A move to a new automatic layer meeting refused memory (raised as in a game) from each request on, with
// the room's layer and element maps due to grow, moves the system or leaves it on the layer it was on; it
// is never left on no layer. A depth whose move is refused stays queued.
TEST_F(ParticleRoomsTest, AMoveMeetingRefusedMemoryMovesTheSystemOrLeavesItWhereItWas) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    const int32_t s = ParticleSystem_CreateWithLayer(1, true);
    ASSERT_NE(s, -1);
    const auto queued = [s] {
        const std::vector<int32_t>& queue = ParticleSystem_DepthQueue();
        return std::find(queue.begin(), queue.end(), s) != queue.end();
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> move;
        int32_t depth; // of the automatic layer it moves to
    } rows[] = {
        {"part_system_layer", [] {}, [s] { ParticleSystem_SetLayer(s, 999999); }, 100},
        {"part_system_clear", [] {}, [s] { ParticleSystem_Clear(s, true); }, 0},
        {"part_system_depth", [s] { ParticleSystem_SetDepth(s, 300); }, [] { ParticleSystem_ApplyDepthQueue(); }, 300},
    };
    int32_t filler = 1000;
    const auto due = [](const auto& map) {
        return map.Count() > static_cast<int32_t>(static_cast<float>(map.Capacity()) * 0.6f);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Back on "Sky" (depth 100), with the next layer and the next element the room's maps take
        // growing them.
        const auto prepare = [&] {
            ParticleSystem_SetLayer(s, 1);
            row.prepare();
            for (; !due(room->layers.layerMap); ++filler)
                CLayerManager::AddLayer(room, filler, ("filler" + std::to_string(filler)).c_str());
            while (!due(room->layers.elementMap))
                (void)ParticleSystem_CreateWithLayer(1, true);
        };
        prepare();
        int32_t refusals = 0;
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            row.move,
            [&](bool threw) {
                refusals += threw ? 1 : 0;
                CLayer* layer = LayerOf(s);
                ASSERT_NE(layer, nullptr) << "on no layer";
                if (threw) {
                    EXPECT_EQ(layer->id, 1);
                    if (row.depth == 300) {
                        EXPECT_TRUE(queued());
                    }
                } else {
                    EXPECT_TRUE(layer->automatic);
                    EXPECT_EQ(layer->depth, row.depth);
                }
                ParticleSystem_ApplyDepthQueue();
                prepare();
            },
            heapcountdown::Answer::ScriptError));
        EXPECT_GT(refusals, 0);
    }
}

// A system made at a depth whose automatic layer does not exist yet, meeting refused memory (raised as in
// a game) from each request on, with the room's layer map due to grow: it is made with its element and
// layer, or nothing is kept (its element back in the pool, no layer left empty).
TEST_F(ParticleRoomsTest, ASystemWhoseAutomaticLayerIsRefusedKeepsNothing) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    for (int warm = 0; warm < 2; ++warm)
        ParticleSystem_Destroy(ParticleSystem_CreateWithLayer(-1, true));
    const auto& map = room->layers.layerMap;
    for (int32_t depth = 1000; map.Count() <= static_cast<int32_t>(static_cast<float>(map.Capacity()) * 0.6f); ++depth)
        ASSERT_NE(CLayerManager::AddLayer(room, depth, ("filler" + std::to_string(depth)).c_str()), nullptr);
    const int32_t layers = room->layers.count;
    const int32_t pooled = Layer_Pools().particles.FreeCount();
    int32_t s = -2;
    int32_t refusals = 0;
    heapcountdown::EachRefusalUncounted(
        [&] {
            s = -2;
            s = ParticleSystem_CreateWithLayer(-1, true);
        },
        [&](bool threw) {
            refusals += threw ? 1 : 0;
            if (s >= 0) ParticleSystem_Destroy(s);
            EXPECT_EQ(Layer_Pools().particles.FreeCount(), pooled);
            EXPECT_EQ(room->layers.count, layers);
        },
        heapcountdown::Answer::ScriptError);
    EXPECT_GT(refusals, 0);
}

// A depth whose place in the queue is refused is not stored: the system keeps the depth of its layer.
TEST_F(ParticleRoomsTest, ADepthWhoseQueueIsRefusedIsNotStored) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    const std::vector<int32_t>& queue = ParticleSystem_DepthQueue();
    while (queue.size() < queue.capacity()) // the next system's place grows the queue
        ParticleSystem_SetDepth(ParticleSystem_CreateWithLayer(1, true), 5);
    const int32_t s = ParticleSystem_CreateWithLayer(1, true);
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([s] { ParticleSystem_SetDepth(s, 300); },
                                                 [&](bool threw) {
                                                     const bool placed =
                                                         std::find(queue.begin(), queue.end(), s) != queue.end();
                                                     EXPECT_EQ(placed, !threw);
                                                     EXPECT_EQ(ParticleSystem_Get(s)->depth, placed ? 300 : 100);
                                                 }));
}

TEST_F(ParticleRoomsTest, OlderGamesMakeNoSystems) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    g_LoadedGame.newerLayout = false;
    EXPECT_EQ(ParticleSystem_CreateWithLayer(-1, true), -1);
    EXPECT_EQ(ParticleSystem_CreateWithLayer(1, true), -1);
}

TEST_F(ParticleRoomsTest, RoomParticleElementsMakeSystemsThatEndWithTheRoom) {
    RoomAssetInfo present, missing;
    present.index = 0;
    missing.index = 5;
    ASSERT_TRUE(LoadRooms({present, missing}));
    ParticleEmitterInfo burst;
    burst.mode = 1;
    burst.number = 3;
    ParticleSystemInfo asset;
    asset.name = "ps_room";
    asset.emitters = {0};
    CDataWinWriter w;
    DataWin_WriteParticleEmitters(w, {burst});
    DataWin_WriteParticleSystems(w, {asset});
    const std::unique_ptr<CDataImage> image = DataWin_ToImage(w.Finish());
    for (const char* tag : {"PSEM", "PSYS"})
        for (uint32_t at = 8; at + 8 <= image->Size(); at += 8 + image->U32At(at + 4))
            if (std::memcmp(image->Bytes() + at, tag, 4) == 0) {
                CDataReader body = image->Range(at + 8, at + 8 + image->U32At(at + 4));
                tag[3] == 'M' ? ParticleEmitter_LoadChunk(body) : ParticleSystem_LoadChunk(body);
            }
    ASSERT_FALSE(image->Failed());

    Run_RoomStart(1, true);
    CLayer* assets = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), 4);
    auto* made = static_cast<CParticleLayerElement*>(assets->elementHead);
    auto* none = static_cast<CParticleLayerElement*>(made->next);
    ASSERT_NE(made->systemId, -1);
    EXPECT_EQ(none->systemId, -1);
    EXPECT_EQ(ParticleSystem_CountParticles(made->systemId), 3);
    EXPECT_EQ(ParticleSystem_GetLayer(made->systemId), 4);
    const int32_t s = made->systemId;
    Run_RoomEnd(false);
    EXPECT_FALSE(ParticleSystem_Exists(s));
}

// A saved game holds no particle system: its load leaves the current room as a room end does. The room's
// own systems go with it; a persistent one goes onto the loaded room's layer of its layer's name, and
// none names an element of the room that went.
TEST_F(ParticleRoomsTest, ASavedGamesLoadEndsTheRoomsSystemsAsARoomEndDoes) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(0, true);
    const int32_t buffer = Buffer_Create(64, buffer_grow, 1);
    ASSERT_TRUE(GameState_SaveBuffer(buffer));
    const int32_t kept = ParticleSystem_CreateWithLayer(1, true);
    const int32_t dropped = ParticleSystem_CreateWithLayer(2, false);
    ASSERT_NE(kept, -1);
    ASSERT_NE(dropped, -1);

    ASSERT_TRUE(GameState_QueueLoadBuffer(buffer));
    ASSERT_TRUE(GameState_ApplyQueuedLoad());
    EXPECT_FALSE(ParticleSystem_Exists(dropped));
    ASSERT_TRUE(ParticleSystem_Exists(kept));
    CLayer* sky = LayerOf(kept);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(*sky->name, "Sky");
    const std::vector<IntegrityFault> faults = Integrity_Check("particle systems");
    EXPECT_TRUE(faults.empty()) << Integrity_Describe("the load", faults);
    Buffer_FreeAll();
}

} // namespace
