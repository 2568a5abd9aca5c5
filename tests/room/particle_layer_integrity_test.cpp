// The integrity rules of particle systems and their layer elements: rooms with systems on named and
// automatic layers, with emitters, particles and queued depths, across a room change and a loaded game
// state, keep them; each kind of broken count or link is reported.
#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "io/buffer/buffer_table.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/particle_layer_integrity.h"
#include "room/layers/particle_layer_link.h"
#include "room/game_state/game_state.h"
#include "room_world.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> BrokenParticleSystemRules() {
    IntegrityReport report;
    ParticleLayer_CheckIntegrity(report);
    std::vector<std::string> rules;
    for (const IntegrityFault& fault : report.Faults())
        rules.push_back(fault.rule);
    return rules;
}

RoomLayerInfo NamedLayer(const char* name, int32_t id, int32_t depth) {
    RoomLayerInfo layer;
    layer.name = name;
    layer.id = id;
    layer.depth = depth;
    return layer;
}

class ParticleSystemIntegrity : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Particle_Init();
        Layer_InstallParticleLink();
        GameInfo game;
        game.header.roomOrder = {0, 1};
        RoomInfo first;
        first.version = 2;
        first.layers = {NamedLayer("Sky", 1, 100)};
        RoomInfo second;
        second.version = 2;
        second.layers = {NamedLayer("Floor", 3, 50)};
        game.rooms = {first, second};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
    }
    void TearDown() override {
        Particle_Init();
        Particle_SetLayerLink({});
        g_LoadedGame.newerLayout = true;
        RoomWorld::TearDown();
    }

    static CParticleLayerElement* ElementOf(int32_t s) {
        CLayerElement* element = CLayerManager::GetElementFromID(Run_GetCurrentRoom(), ParticleSystem_Get(s)->elementId);
        return static_cast<CParticleLayerElement*>(element);
    }
};

TEST_F(ParticleSystemIntegrity, SystemsOnLayersAcrossARoomChangeKeepEveryRule) {
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
    const int32_t sky = ParticleSystem_CreateWithLayer(1, true);
    const int32_t automatic = ParticleSystem_CreateWithLayer(-1, false);
    ParticleSystem_CreateParticles(sky, 1, 2, ParticleType_Create(), 5);
    ParticleEmitter_Destroy(sky, ParticleEmitter_Create(sky));
    ParticleSystem_SetDepth(automatic, 40);
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
    Run_ApplyPendingChanges();
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
}

// A layer destroyed under a system takes its element: the system lives on, on no layer and naming no
// element, until the next room start places it.
TEST_F(ParticleSystemIntegrity, ASystemWhoseLayerIsDestroyedSitsOnNoLayerUntilTheNextRoom) {
    const int32_t sky = ParticleSystem_CreateWithLayer(1, true);
    CLayerManager::DestroyLayer(Run_GetCurrentRoom(), 1);
    ASSERT_NE(ParticleSystem_Get(sky), nullptr);
    EXPECT_EQ(ParticleSystem_Get(sky)->elementId, -1);
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    EXPECT_NE(ParticleSystem_GetLayer(sky), -1);
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
}

// A loaded state replaces the rooms and their elements, and holds no particle system: the systems leave
// the old elements as at a room end and join the loaded room as at a room start.
TEST_F(ParticleSystemIntegrity, SystemsAcrossALoadedStateKeepEveryRule) {
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    ASSERT_TRUE(GameState_SaveBuffer(index));
    const int32_t sky = ParticleSystem_CreateWithLayer(1, true);
    const int32_t automatic = ParticleSystem_CreateWithLayer(-1, false);
    ASSERT_TRUE(GameState_QueueLoadBuffer(index));
    ASSERT_TRUE(GameState_ApplyQueuedLoad());
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
    EXPECT_EQ(ParticleSystem_GetLayer(sky), 1); // the loaded room's layer of its name
    EXPECT_EQ(ParticleSystem_Get(automatic), nullptr); // it ended with its room
    Buffer_FreeAll();
}

// Each row breaks one count or link and answers how to mend it; the check names the rule, then finds the
// systems whole again.
TEST_F(ParticleSystemIntegrity, EachBrokenCountOrLinkIsReported) {
    const int32_t s = ParticleSystem_CreateWithLayer(1, true);
    const int32_t other = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 1, 2, ParticleType_Create(), 3);
    ParticleSystem* system = ParticleSystem_Get(s);
    ParticleEmitter* emitter = ParticleEmitter_Get(s, 0);
    ASSERT_NE(emitter, nullptr);
    const struct {
        const char* rule;
        std::function<std::function<void()>()> breakLink;
    } rows[] = {
        {"which is no particle element of the current room",
         [&] {
             const int32_t id = std::exchange(system->elementId, 99999);
             return [&, id] { system->elementId = id; };
         }},
        {"names this system, which names the element",
         [&] {
             CParticleLayerElement* element = ElementOf(other);
             element->systemId = s;
             return [&, element] { element->systemId = other; };
         }},
        {"names this system, which does not exist",
         [&] {
             CParticleLayerElement* element = ElementOf(other);
             element->systemId = 77;
             return [&, element] { element->systemId = other; };
         }},
        {"the system counts 1 emitters without an array for them",
         [&] {
             ParticleEmitter** kept = std::exchange(system->emitters, nullptr);
             return [&, kept] { system->emitters = kept; };
         }},
        {"emitter slot 0 holds no emitter",
         [&] {
             ParticleEmitter* kept = std::exchange(system->emitters[0], nullptr);
             return [&, kept] {
                 system->emitters[0] = kept;
             };
         }},
        {"emitter 0 holds 101 particles in room for",
         [&] {
             const int32_t count = std::exchange(emitter->count, emitter->capacity + 1);
             const int32_t capacity = emitter->capacity;
             EXPECT_EQ(capacity, 100);
             return [&, count] { emitter->count = count; };
         }},
        {"its records present and its headings missing",
         [&] {
             ParticleHeading* kept = std::exchange(emitter->headings, nullptr);
             return [&, kept] { emitter->headings = kept; };
         }},
        {"emitters exist but the live count says",
         [&] {
             emitter->exists = false;
             return [&] { emitter->exists = true; };
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        const std::function<void()> mend = row.breakLink();
        const std::vector<std::string> rules = BrokenParticleSystemRules();
        EXPECT_TRUE(std::any_of(rules.begin(), rules.end(),
                                [&](const std::string& rule) { return rule.find(row.rule) != std::string::npos; }))
            << testing::PrintToString(rules);
        mend();
        EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
    }
    // The depth queue names a system whose record is gone (freed without its queue entry).
    ParticleSystem_SetDepth(other, 10);
    CLayerManager::RemoveElement(Run_GetCurrentRoom(), ParticleSystem_Get(other)->elementId, true, false);
    ParticleSystem_FreeRecord(other);
    const std::vector<std::string> rules = BrokenParticleSystemRules();
    EXPECT_EQ(rules, std::vector<std::string>{"the depth queue names a system that does not exist"});
    ParticleSystem_ApplyDepthQueue();
    EXPECT_EQ(BrokenParticleSystemRules(), std::vector<std::string>{});
}

} // namespace
