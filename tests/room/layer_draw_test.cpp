// The walk over a room's layers for one view: layer order, what each layer runs around its elements,
// which instances draw, and the elements drawn by other subsystems through their hooks.
#include "gfx/draw/draw_state.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance_draw.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/layer_scripts.h"
#include "room_world.h"
#include "support/fake_layer_elements.h"

#include <algorithm>

using world::Entry;
using world::Event;
using world::Object;

namespace {

constexpr int kDrawCode = 1;
constexpr CullRect kRoomRect{0, 0, 640, 480};

class LayerDrawTest : public RoomWorld {
  protected:
    void TearDown() override {
        g_LayerForcedDepth = {};
        RoomWorld::TearDown();
    }

    // A game whose object 0 has a Draw event (logging kDrawCode) and object 1 none; one empty room
    // (record version 2), entered.
    void Enter() {
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100100;
        game.objects = {Object("drawn", -1, {Event(EVENT_DRAW, 0, kDrawCode)}), Object("plain")};
        RoomInfo room;
        room.version = 2;
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        m_room = Run_GetCurrentRoom();
    }

    CInstance* Drawn(CLayer* layer) { return m_room->AddInstanceOnLayer(0, 0, layer, 0); }

    CRoom* m_room = nullptr;
};

using fake_layer_elements::Calls;

CParticleLayerElement* AppendParticles(CLayer* layer, int32_t id) {
    auto* particles = static_cast<CParticleLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_PARTICLE));
    particles->systemId = id;
    LayerElements_Append(layer, particles);
    return particles;
}

TEST_F(LayerDrawTest, LayersDrawFromTheDeepestAndADeactivatedInstanceEndsItsLayer) {
    fake_layer_elements::Install();
    Enter();
    CLayer* front = CLayerManager::AddLayer(m_room, -10, "front");
    CLayer* back = CLayerManager::AddLayer(m_room, 50, "back");
    CLayer* hidden = CLayerManager::AddLayer(m_room, 100, "hidden");
    hidden->visible = false;
    CInstance* a = Drawn(front);
    CInstance* b = Drawn(front);
    CInstance* c = Drawn(back);
    Drawn(hidden);
    b->Deactivate();
    CLayerManager::UpdateInstanceElementOrder(m_room, b);
    // In list order the front layer holds a, then b (deactivated), then particles that are not reached;
    // the back layer's particles after c are.
    AppendParticles(front, 5);
    AppendParticles(back, 6);
    std::vector<float> depths;
    std::vector<CInstance*> drawing;
    world::Hooks()[kDrawCode] = [&](CInstance*, CInstance*) {
        depths.push_back(g_DrawDepth);
        drawing.push_back(g_DrawingInstance);
    };
    Log().clear();
    Layer_DrawElements(kRoomRect);
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(kDrawCode, c->id), Entry(kDrawCode, a->id)}));
    EXPECT_EQ(depths, (std::vector<float>{50, -10}));
    EXPECT_EQ(drawing, (std::vector<CInstance*>{c, a}));
    EXPECT_EQ(g_DrawingInstance, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"particles 6 16777215 1.000000"}));

    // A forced depth replaces every layer's own.
    g_LayerForcedDepth = {true, 7};
    depths.clear();
    Layer_DrawElements(kRoomRect);
    EXPECT_EQ(depths, (std::vector<float>{7, 7}));
    CLayerManager::ClearRoomLayers(m_room);
}

TEST_F(LayerDrawTest, OnlyVisibleLiveInstancesNotDrawnByTheirSequenceDraw) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "L");
    CInstance* shown = Drawn(layer);
    CInstance* invisible = Drawn(layer);
    invisible->flags &= ~INSTANCE_VISIBLE;
    CInstance* bySequence = Drawn(layer);
    bySequence->flags |= INSTANCE_SEQUENCE_DRIVEN | INSTANCE_DRAWN_BY_SEQUENCE;
    CInstance* fromSequenceButOwnDraw = Drawn(layer);
    fromSequenceButOwnDraw->flags |= INSTANCE_SEQUENCE_DRIVEN;
    fromSequenceButOwnDraw->flags &= ~INSTANCE_DRAWN_BY_SEQUENCE;
    CInstance* marked = Drawn(layer);
    marked->flags |= INSTANCE_MARKED;
    Log().clear();
    Layer_DrawElements(kRoomRect);
    std::vector<std::string> expected{Entry(kDrawCode, shown->id),
                                      Entry(kDrawCode, fromSequenceButOwnDraw->id)};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> log = Log();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, expected);
}

TEST_F(LayerDrawTest, ParticleAndSequenceElementsDrawThroughTheirHooks) {
    fake_layer_elements::Install();
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "L");
    for (int32_t id : {2, 3}) {
        CParticleLayerElement* particles = AppendParticles(layer, id);
        particles->blend = 0x123456;
        particles->alpha = 0.5f;
    }
    for (int32_t index : {9, 4}) {
        auto* sequence = static_cast<CSequenceLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_SEQUENCE));
        sequence->instanceIndex = index;
        LayerElements_Append(layer, sequence);
    }
    Layer_DrawElements(kRoomRect);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"particles 2 1193046 0.500000", "prepare 9", "prepare 4",
                                                 "tracks 4"}));
    CLayerManager::ClearRoomLayers(m_room);
}

} // namespace
