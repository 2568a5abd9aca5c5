// The walk over a room's layers for one view: layer order, what each layer runs around its elements,
// which instances draw, and the elements drawn by other subsystems through their hooks.
#include "gfx/draw/draw_state.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance_draw.h"
#include "room/builtins/layer_general_builtins.h"
#include "room/frame/layer_draw_events.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/layer_scripts.h"
#include "room_world.h"
#include "runtime/semantics/js_object.h"
#include "sprite/nine_slice.h"
#include "support/builtin_by_name.h"
#include "support/fake_layer_elements.h"
#include "support/script_error.h"

#include <algorithm>
#include <functional>

using world::Entry;
using world::Event;
using world::Object;

namespace {

// Serves both as the code object 0's Draw event logs and as the key under which a test installs a
// hook in world::Hooks(), so a hook stored there runs inside each of those Draw events.
constexpr int kDrawCode = 1;
constexpr CullRect kRoomRect{0, 0, 640, 480};

class LayerDrawTest : public RoomWorld {
  protected:
    void TearDown() override {
        // The forced depth is a global that the first test leaves switched on. Unless it is
        // cleared here, later tests would draw at depth 7 whatever depth their layers have.
        g_LayerForcedDepth = {};
        RoomWorld::TearDown();
    }

    // A game whose object 0 has a Draw event (logging kDrawCode) and object 1 none; one empty room
    // (record version 2), entered.
    void Enter() {
        // Object 0 has to be the one with the Draw event, because Drawn() creates its instances by
        // that index.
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

    // A new instance goes to the head of its layer's element list, as the last test asserts, so
    // two calls on one layer are walked in reverse order of creation.
    CInstance* Drawn(CLayer* layer) { return m_room->AddInstanceOnLayer(0, 0, layer, 0); }

    // Null until Enter() has started the room, so a test calls Enter() before it adds layers or
    // instances.
    CRoom* m_room = nullptr;
};

using fake_layer_elements::Calls;

// Links the element at the tail of the layer's list directly, without
// CLayerManager::AddNewElement, which is why the layer pointer is set by hand. Blend and alpha
// keep the values the pool hands out unless the caller changes them.
CParticleLayerElement* AppendParticles(CLayer* layer, int32_t id) {
    auto* particles = static_cast<CParticleLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_PARTICLE));
    particles->systemId = id;
    particles->layer = layer;
    LayerElements_Append(layer, particles);
    return particles;
}

TEST_F(LayerDrawTest, LayersDrawFromTheDeepestAndADeactivatedInstanceEndsItsLayer) {
    fake_layer_elements::Install();
    Enter();
    CLayer* front = CLayerManager::AddLayer(m_room, -10, "front");
    CLayer* back = CLayerManager::AddLayer(m_room, 50, "back");
    CLayer* hidden = CLayerManager::AddLayer(m_room, 100, "hidden");
    // At depth 100 this layer would come first in the walk, so an instance drawn from it would
    // show up at the front of the log.
    hidden->visible = false;
    CInstance* a = Drawn(front);
    CInstance* b = Drawn(front);
    CInstance* c = Drawn(back);
    Drawn(hidden);
    b->Deactivate();
    // b was added after a and so starts ahead of it. This call has to put b behind a, otherwise
    // the walk would end the layer at b and a would be missing from the log.
    CLayerManager::UpdateInstanceElementOrder(m_room, b);
    // In list order the front layer holds a, then b (deactivated), then particles that are not reached;
    // the back layer's particles after c are.
    AppendParticles(front, 5);
    AppendParticles(back, 6);
    std::vector<float> depths;
    std::vector<CInstance*> drawing;
    // The hook samples both globals while the event runs, since g_DrawingInstance is null again
    // once the walk is over.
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
    // Only the back layer's system 6 appears, with the untouched blend 0xFFFFFF (16777215) and
    // alpha 1. System 5 sits behind the deactivated b.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"particles 6 16777215 1.000000"}));

    // A forced depth replaces every layer's own.
    g_LayerForcedDepth = {true, 7};
    // Only the depths are cleared. The drawing list and Calls() keep growing in the second walk
    // and are not compared again.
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
    // This instance and fromSequenceButOwnDraw are both sequence-driven and differ only in
    // INSTANCE_DRAWN_BY_SEQUENCE, so that flag alone decides whether the layer draws them.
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
    // Which instances draw matters here, not their order within the layer, so both lists are
    // sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> log = Log();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, expected);
}

TEST_F(LayerDrawTest, ParticleAndSequenceElementsDrawThroughTheirHooks) {
    fake_layer_elements::Install();
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "L");
    // The two systems get identical settings, yet only system 2 is expected among the calls. Its
    // blend 0x123456 is printed in decimal as 1193046.
    for (int32_t id : {2, 3}) {
        CParticleLayerElement* particles = AppendParticles(layer, id);
        particles->blend = 0x123456;
        particles->alpha = 0.5f;
    }
    // Both sequences are prepared, in the order they were appended, but only 4 goes on to its
    // tracks: being prepared does not by itself mean being drawn.
    for (int32_t index : {9, 4}) {
        auto* sequence = static_cast<CSequenceLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_SEQUENCE));
        sequence->instanceIndex = index;
        sequence->layer = layer;
        LayerElements_Append(layer, sequence);
    }
    Layer_DrawElements(kRoomRect);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"particles 2 1193046 0.500000", "prepare 9", "prepare 4",
                                                 "tracks 4"}));
    CLayerManager::ClearRoomLayers(m_room);
}

// A static counter, because the end script is a plain function that cannot capture a test's
// locals. It outlives a test, so it is set to 0 just before the walk that is measured.
int s_endScriptRuns = 0;

void CountEndScript(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ++s_endScriptRuns;
}

// A background whose sprite draws in nine slices raises its error from inside the walk; the layer still
// ends (its end script runs) before the error goes on.
TEST_F(LayerDrawTest, ANineSliceBackgroundsErrorStillEndsItsLayer) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "back");
    RValue method{};
    method.obj = Script_NewFunctionObject(CountEndScript, 0, false);
    method.kind = RVK_OBJECT;
    layer->SetEndScript(&method);
    const int32_t sprite = Sprite_AddEmpty();
    // The sprite has a size but no image, which is enough because the error is expected in place
    // of a drawing.
    Sprite_Get(sprite)->width = Sprite_Get(sprite)->height = 4;
    auto* slices = new CNineSliceData();
    slices->enabled = 1;
    Sprite_Get(sprite)->SetNineSlice(slices);
    auto* background = static_cast<CBackgroundLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_BACKGROUND));
    background->settings = std::make_unique<CBackgroundElementData>();
    // A background that is not visible draws nothing, so the nine-slice error would never be
    // raised.
    background->settings->visible = 1;
    background->settings->spriteIndex = sprite;
    CLayerManager::AddNewElement(m_room, layer, background, true);
    s_endScriptRuns = 0;
    EXPECT_EQ(testvalues::ErrorOf([] { Layer_DrawElements(kRoomRect); }),
              "Background can't draw sprites that have nine-slice drawing enabled\n");
    // Exactly one run: the error neither skips the end script nor makes it run twice.
    EXPECT_EQ(s_endScriptRuns, 1);
    CLayerManager::ClearRoomLayers(m_room);
}

TEST_F(LayerDrawTest, ADrawEventMayDestroyItsLayerOrMoveItsInstanceAway) {
    Enter();
    // Both ways of walking the layers have to withstand the same changes, so every scenario below
    // runs once through each.
    const std::pair<const char*, std::function<void()>> walks[] = {
        {"elements", [] { Layer_DrawElements(kRoomRect); }},
        {"draw event", [] { Layer_PerformDrawEvent(kRoomRect, EVENT_DRAW, 0); }},
    };
    for (const auto& [name, walk] : walks) {
        SCOPED_TRACE(name);
        // Destroyed: the rest of the layer is skipped and the walk goes on in front of it, although the
        // layer's record is taken again at once.
        CLayer* front = CLayerManager::AddLayer(m_room, -10, "front");
        CLayer* back = CLayerManager::AddLayer(m_room, 50, "back");
        CLayer* mid = CLayerManager::AddLayer(m_room, 20, "mid");
        Drawn(back);
        Drawn(back);
        // Read from the list, so it is the instance the walk reaches first. The other one on this
        // layer must not be logged once the layer is destroyed.
        CInstance* first = LayerElement_BoundInstance(back->elementHead);
        CInstance* middle = Drawn(mid);
        CInstance* shallow = Drawn(front);
        // The id is copied before the walk, because the layer's record may already belong to
        // another layer once it has been destroyed.
        const int32_t backId = back->id;
        world::Hooks()[kDrawCode] = [&](CInstance* self, CInstance*) {
            if (self != first) return;
            CLayerManager::DestroyLayer(m_room, backId);
            // The new layer may take the record just released, now at depth -20. A walk that
            // trusted its old pointer would carry on from there and miss mid (20) and front (-10).
            // The new layer is empty and adds nothing to the log.
            CLayerManager::AddLayer(m_room, -20, "again");
        };
        Log().clear();
        walk();
        EXPECT_EQ(Log(), (std::vector<std::string>{Entry(kDrawCode, first->id), Entry(kDrawCode, middle->id),
                                                   Entry(kDrawCode, shallow->id)}));
        // Removes this scenario's layers, whose instances would otherwise be logged in the next
        // walk too.
        CLayerManager::ClearRoomLayers(m_room);

        // Moved to another layer: the walk goes on with the element that followed it.
        CLayer* from = CLayerManager::AddLayer(m_room, 50, "from");
        CLayer* to = CLayerManager::AddLayer(m_room, 10, "to");
        Drawn(from);
        Drawn(from);
        CInstance* mover = LayerElement_BoundInstance(from->elementHead);
        // Taken before the walk, while the mover's next pointer still leads along this layer.
        CInstance* stayer = LayerElement_BoundInstance(from->elementHead->next);
        bool moved = false;
        world::Hooks()[kDrawCode] = [&](CInstance* self, CInstance*) {
            // The mover is drawn again when the walk reaches the layer at depth 10. The flag keeps
            // that second event from moving it once more.
            if (self != mover || moved) return;
            moved = true;
            // Removing the instance gives its element back to the pool, and adding it again may
            // take the same record for the other layer. Its next pointer can then no longer lead
            // the walk to the stayer.
            CLayerManager::RemoveInstance(m_room, mover);
            CLayerManager::AddInstanceToLayer(m_room, to, mover);
        };
        Log().clear();
        walk();
        // The mover appears twice, at depth 50 before the move and at depth 10 after it, with the
        // stayer in between.
        EXPECT_EQ(Log(), (std::vector<std::string>{Entry(kDrawCode, mover->id), Entry(kDrawCode, stayer->id),
                                                   Entry(kDrawCode, mover->id)}));
        CLayerManager::ClearRoomLayers(m_room);
    }
}

// A Draw event that moves its own element to another layer (layer_element_move, which gives no record
// back to the pools): the walk goes on along the layer it walks, not along the other layer's list.
TEST_F(LayerDrawTest, ADrawEventThatMovesItsElementLeavesTheWalkOnItsLayer) {
    Enter();
    // Registers the layer built-ins only if they are not there yet, since this fixture does not do
    // so itself.
    if (Function_FindBuiltin("layer_element_move") < 0) LayerGeneral_InitFunctions();
    const std::pair<const char*, std::function<void()>> walks[] = {
        {"elements", [] { Layer_DrawElements(kRoomRect); }},
        {"draw event", [] { Layer_PerformDrawEvent(kRoomRect, EVENT_DRAW, 0); }},
    };
    for (const auto& [name, walk] : walks) {
        SCOPED_TRACE(name);
        CLayer* from = CLayerManager::AddLayer(m_room, 50, "from");
        CLayer* to = CLayerManager::AddLayer(m_room, 10, "to");
        CInstance* stayer = Drawn(from);
        CInstance* mover = Drawn(from);
        CInstance* other = Drawn(to);
        // The mover must be at the head, so that the stayer is still to come when the move
        // happens.
        ASSERT_EQ(LayerElement_BoundInstance(from->elementHead), mover);
        const int32_t moverElement = from->elementHead->id;
        const int32_t toId = to->id;
        bool moved = false;
        world::Hooks()[kDrawCode] = [&](CInstance* self, CInstance*) {
            if (self != mover || moved) return;
            moved = true;
            CallBuiltin("layer_element_move",
                        Reals({static_cast<double>(moverElement), static_cast<double>(toId)}));
        };
        Log().clear();
        walk();
        // Following the mover's new links would lead into the other layer and lose the stayer. The
        // expected order finishes the layer at depth 50 first, then draws the mover ahead of the
        // instance already at depth 10.
        EXPECT_EQ(Log(),
                  (std::vector<std::string>{Entry(kDrawCode, mover->id), Entry(kDrawCode, stayer->id),
                                            Entry(kDrawCode, mover->id), Entry(kDrawCode, other->id)}));
        CLayerManager::ClearRoomLayers(m_room);
    }
}

} // namespace
