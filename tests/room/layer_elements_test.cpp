// The run-time state of layer elements (sequence instances and particle systems through their hooks,
// legacy tile blocks) and layers read back from a saved state.
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/script_instances.h"
#include "room_world.h"
#include "runtime/saving/saved_values.h"
#include "platform/system/sanitizer.h"
#include "support/fake_layer_elements.h"

#include <cstring>
#include <optional>
#include <utility>
#include <variant>

#ifdef HC_ASAN
#include <sanitizer/asan_interface.h>
#endif

using world::Object;

namespace {

using fake_layer_elements::Calls;

// Shared set-up for the tests below. Most of them load a one-room game through LoadAssets, enter
// room 0 with Run_RoomStart and then look at the current room's first layer.
class LayerElementsTest : public RoomWorld {
  protected:
    // One room whose asset layer holds the given sequences and particle systems (by asset index).
    bool LoadAssets(std::vector<int32_t> sequences, std::vector<int32_t> particles) {
        GameInfo game;
        game.header.roomOrder = {0};
        game.objects = {Object("thing")};
        RoomInfo room;
        room.version = 2;
        RoomLayerInfo layer;
        layer.id = 1;
        layer.type = ROOM_LAYER_ASSETS;
        for (int32_t index : sequences) {
            RoomAssetInfo asset;
            // Speed and position get distinct non-default values so that a test can tell them
            // apart when they come back as the element's playbackSpeed (2) and headPosition (5).
            asset.index = index;
            asset.speed = 2;
            asset.position = 5;
            layer.sequences.push_back(asset);
        }
        for (int32_t index : particles) {
            RoomAssetInfo asset;
            asset.index = index;
            layer.particles.push_back(asset);
        }
        room.layers = {layer};
        game.rooms = {room};
        return Load(game);
    }
};

TEST_F(LayerElementsTest, SequenceAndParticleElementsGetAndDropTheirRecordsAtRoomStartAndEnd) {
    // The hooks go in before the load, so the empty call list checked after it shows that loading
    // asked nothing of them.
    fake_layer_elements::Install();
    ASSERT_TRUE(LoadAssets({3}, {2}));
    EXPECT_TRUE(Calls().empty()); // templates hold no run-time state
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    CLayer* layer = room->layers.head;
    auto* sequence = static_cast<CSequenceLayerElement*>(layer->elementHead);
    auto* particle = static_cast<CParticleLayerElement*>(layer->elementHead->next);
    ASSERT_EQ(sequence->kind, LAYER_ELEMENT_SEQUENCE);
    // Entering the room builds the elements in list order. Sequence asset 3 gets an instance,
    // which the fake numbers 7, and its create event (type 0) runs at once; then particle asset 2
    // gets its system, numbered 42.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"new 3", "event 7 0", "particle 2"}));
    EXPECT_TRUE(sequence->runtimeReady);
    EXPECT_EQ(sequence->instanceIndex, 7);
    EXPECT_EQ(sequence->playbackSpeed, 2);
    EXPECT_EQ(sequence->headPosition, 5);
    // The room keeps the ids of its sequence elements that own an instance; the particle element
    // does not appear there.
    EXPECT_EQ(room->sequenceElementIds, (std::vector<int32_t>{sequence->id}));
    EXPECT_EQ(particle->systemId, 42);

    // Cleared so that the list compared below holds just the calls of the room end. There the
    // clean-up event (type 12) comes before the release, while instance 7 still exists.
    Calls().clear();
    Run_RoomEnd(false);
    // The sequence instance is ended; the particle system is its own subsystem's to end.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"event 7 12", "release 7"}));
}

TEST_F(LayerElementsTest, ASequenceElementWithoutAnInstanceStaysNotReady) {
    // No hooks are installed in this test yet, so nothing can hand the element an instance. It
    // stays in the layer but is left out of the room's list of sequence elements.
    ASSERT_TRUE(LoadAssets({1}, {}));
    Run_RoomStart(0, true);
    const CLayerElement* element = Run_GetCurrentRoom()->layers.head->elementHead;
    EXPECT_FALSE(element->runtimeReady);
    EXPECT_TRUE(Run_GetCurrentRoom()->sequenceElementIds.empty());

    // With the subsystem present, the next initialisation tries again.
    fake_layer_elements::Install();
    // The same element is picked up by a second pass over the room because it is still marked not
    // ready; it does not have to be added again.
    CLayerManager::AddRoomInstances(Run_GetCurrentRoom());
    EXPECT_TRUE(element->runtimeReady);
}

// The hook below captures nothing, so the id of the element to remove reaches it through this
// variable; -1 means there is nothing to remove.
int32_t g_sequenceElementToRemove = -1;

// Covers an element that disappears while its own run-time state is being built: the builder must
// notice the removal when the create event returns, and must not list or mark a record that is
// already back in its pool.
TEST_F(LayerElementsTest, ASequenceElementRemovedByItsCreateMethodEndsItsInstanceAndLeavesThePoolClean) {
    LayerElementHooks hooks = fake_layer_elements::Hooks();
    hooks.performSequenceEvent = [](int32_t index, int32_t type) {
        Calls().push_back("event " + std::to_string(index) + " " + std::to_string(type));
        // The id is taken and reset before the removal, because removing the element performs
        // event 12 through this same hook. That nested call then finds -1 and does nothing more
        // than log itself.
        const int32_t id = std::exchange(g_sequenceElementToRemove, -1);
        if (type == 0 && id >= 0) CLayerManager::RemoveElement(Run_GetCurrentRoom(), id, false, false);
    };
    Calls().clear();
    Layer_SetElementHooks(hooks);
    ASSERT_TRUE(LoadAssets({}, {}));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    CLayer* layer = room->layers.head;
    CSequenceLayerElement* removed = CLayerManager::NewSequenceElement();
    removed->sequenceIndex = 3;
    // The last argument false adds the element without building its run-time state. This way its
    // id is stored in the variable before the create event can run, which happens in the next
    // call.
    g_sequenceElementToRemove = CLayerManager::AddNewElement(room, layer, removed, false);
    CLayerManager::BuildElementRuntimeData(room, layer, removed);
    // The last two calls happen inside the create event: 7 is made, event 0 starts, the removal
    // performs event 12 and releases 7, and only then does the builder regain control. From here
    // on the record behind removed belongs to the pool.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"new 3", "event 7 0", "event 7 12", "release 7"}));
    EXPECT_TRUE(room->sequenceElementIds.empty());
    EXPECT_EQ(layer->elementHead, nullptr);

    // The record comes back from the pool at its defaults and gets an instance.
    CSequenceLayerElement* again = CLayerManager::NewSequenceElement();
    // The pool hands out the last returned record first, so a flag left over from the removed
    // element would show here. A record that claimed to be ready would not be given an instance.
    EXPECT_FALSE(again->runtimeReady);
    again->sequenceIndex = 4;
    // With true as the last argument the add builds the run-time state itself, so no separate
    // build call is needed.
    CLayerManager::AddNewElement(room, layer, again, true);
    EXPECT_TRUE(again->runtimeReady);
    EXPECT_EQ(room->sequenceElementIds, (std::vector<int32_t>{again->id}));
}

// What the first sequence create event of a room start does to the room (null: nothing).
void (*g_onFirstSequenceCreate)(CRoom* room) = nullptr;

// The room start gives every element its run-time state although the first sequence's create method
// removes its own element, or destroys its whole layer: the walk goes on with what is left.
TEST_F(LayerElementsTest, TheRoomStartWalkGoesOnWhenACreateMethodRemovesItsElementOrItsLayer) {
    // One way of disturbing the walk, with the complete list of hook calls the room start must
    // then make.
    struct Case {
        const char* what;
        void (*act)(CRoom*);
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"its element",
         [](CRoom* room) {
             // The walk has just reached sequence 3, the head of layer 1, so removing the head
             // removes the element whose create event is running. Sequence 4 on the same layer
             // must still be built.
             CLayerManager::RemoveElement(room, CLayerManager::GetLayerFromID(room, 1)->elementHead->id,
                                          false, false);
         },
         {"new 3", "event 7 0", "event 7 12", "release 7", "new 4", "event 7 0", "new 5", "event 7 0"}},
        {"its layer",
         [](CRoom* room) { CLayerManager::DestroyLayer(room, 1); },
         {"new 3", "event 7 0", "event 7 12", "release 7", "new 5", "event 7 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied world, so layers and hooks of the previous case cannot
        // affect its call list.
        Reset();
        g_onFirstSequenceCreate = c.act;
        LayerElementHooks hooks = fake_layer_elements::Hooks();
        hooks.performSequenceEvent = [](int32_t index, int32_t type) {
            Calls().push_back("event " + std::to_string(index) + " " + std::to_string(type));
            // The pointer is cleared before the action is called, so the create events of the
            // later sequences find null and are just logged.
            if (type == 0 && g_onFirstSequenceCreate)
                std::exchange(g_onFirstSequenceCreate, nullptr)(Run_GetCurrentRoom());
        };
        GameInfo game;
        game.header.roomOrder = {0};
        game.objects = {Object("thing")};
        RoomInfo room;
        room.version = 2;
        RoomLayerInfo first, second;
        first.id = 1;
        second.id = 2;
        // Layers are kept in ascending order of depth, so layer 1 at depth 0 is walked before
        // layer 2 at depth 10. Destroying layer 1 therefore happens with layer 2 still to come.
        second.depth = 10;
        first.type = second.type = ROOM_LAYER_ASSETS;
        first.sequences.resize(2);
        first.sequences[0].index = 3;
        first.sequences[1].index = 4;
        second.sequences.resize(1);
        second.sequences[0].index = 5;
        room.layers = {first, second};
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        Calls().clear();
        Layer_SetElementHooks(hooks);
        Run_RoomStart(0, true);
        EXPECT_EQ(Calls(), c.calls);
        // Looked up by id and not by position, since in the second case layer 1 is gone and layer
        // 2 has become the head.
        const CLayer* last = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), 2);
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(last->elementHead->runtimeReady);
    }
}

// What the clean-up method of the sequence being removed does to the room (null: nothing).
void (*g_onSequenceCleanUp)(CRoom* room) = nullptr;
// The clean-up action is a plain function without captures and finds its layer through this id.
// Looking it up also checks that a layer being emptied can still be found.
int32_t g_emptiedLayerId = -1;

// A clean-up method run while an automatic layer is emptied (destroyed, or cleared with its room) moves
// an instance it puts there to the depth of another automatic layer: the layer being emptied is moved,
// not merged away under the walk that empties it.
TEST_F(LayerElementsTest, ALayerBeingEmptiedIsNotMergedAwayByACleanUpMethod) {
    // Both ways of emptying a layer run clean-up methods in the middle of their walk, so the same
    // scenario is played through each.
    for (const bool clearRoom : {false, true}) {
        SCOPED_TRACE(clearRoom ? "cleared with its room" : "destroyed");
        Reset();
        LayerElementHooks hooks = fake_layer_elements::Hooks();
        // Event 12 is the clean-up event. The action is taken out of its variable before it runs,
        // so it happens once per round.
        hooks.performSequenceEvent = [](int32_t, int32_t type) {
            if (type == 12 && g_onSequenceCleanUp)
                std::exchange(g_onSequenceCleanUp, nullptr)(Run_GetCurrentRoom());
        };
        Layer_SetElementHooks(hooks);
        ASSERT_TRUE(LoadAssets({}, {}));
        Run_RoomStart(0, true);
        CRoom* room = Run_GetCurrentRoom();
        CLayer* emptied = CLayerManager::AddAutomaticLayer(room, 10);
        // The second automatic layer, at depth 20, is the one the instance will aim for.
        const int32_t otherId = CLayerManager::AddAutomaticLayer(room, 20)->id;
        const int32_t emptiedId = emptied->id;
        CSequenceLayerElement* sequence = CLayerManager::NewSequenceElement();
        sequence->sequenceIndex = 3;
        // Built at once, so that the element owns a sequence instance. Without one there would be
        // no clean-up event when the layer is emptied, and the action would not run.
        CLayerManager::AddNewElement(room, emptied, sequence, true);
        g_emptiedLayerId = emptiedId;
        g_onSequenceCleanUp = [](CRoom* current) {
            CLayer* layer = CLayerManager::GetLayerFromID(current, g_emptiedLayerId);
            ASSERT_NE(layer, nullptr);
            CInstance* instance = current->AddInstanceOnLayer(0, 0, layer, 0);
            // 20 is exactly the depth of the other automatic layer, the case in which a depth
            // change normally merges one automatic layer into the other and destroys the one left
            // empty.
            instance->depth = 20;
            CLayerManager::UpdateInstanceDepth(current, instance);
        };
        if (clearRoom) {
            // The walk over the whole room must also take away the instance that was added during
            // it, leaving neither a layer nor a stale count.
            CLayerManager::ClearRoomLayers(room);
            EXPECT_EQ(room->layers.head, nullptr);
            EXPECT_EQ(room->layers.count, 0);
        } else {
            CLayerManager::DestroyLayer(room, emptiedId);
            EXPECT_EQ(CLayerManager::GetLayerFromID(room, emptiedId), nullptr);
            const CLayer* other = CLayerManager::GetLayerFromID(room, otherId);
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->elementCount, 0) << "the instance left with the layer it joined";
        }
        // The action's variable becomes null only when event 12 took it. Without this check the
        // round could pass although the situation under test never arose.
        EXPECT_EQ(g_onSequenceCleanUp, nullptr) << "the clean-up method ran";
    }
}

#ifdef HC_ASAN
// A record waits in its pool poisoned, so that the address sanitizer reports a use through a pointer
// kept to it after its return; taken again, it is whole.
TEST_F(LayerElementsTest, RecordsArePoisonedWhileTheyWaitInTheirPool) {
    // Written once for pools of different record types. The size comes from the pointer's type, so
    // the whole record is checked whenever it has been taken; sizeof does not read the record.
    const auto check = [](auto& pool) {
        auto* record = pool.Take();
        EXPECT_FALSE(__asan_region_is_poisoned(record, sizeof *record));
        pool.Return(record);
        EXPECT_TRUE(__asan_address_is_poisoned(record));
        EXPECT_EQ(pool.Take(), record) << "the last returned is taken first";
        EXPECT_FALSE(__asan_region_is_poisoned(record, sizeof *record));
        pool.Return(record);
    };
    check(Layer_Pools().layers);
    check(Layer_Pools().sprites);
    check(Layer_Pools().sequences);
}
#endif

TEST_F(LayerElementsTest, LegacyTileBlocksHoldThirtyTwoTilesEach) {
    ASSERT_TRUE(LoadAssets({}, {}));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    // The pool function returns the common base type; asking for the tile block kind is what makes
    // this cast valid.
    auto* blocks = static_cast<CTileBlockLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_TILE_BLOCK));
    blocks->storedTiles = std::make_unique<RoomTileDefinitions>();
    // 33 tiles are one more than a block holds, so the last one, number 32, must open a second
    // block. Its x is 32 and its y 2 * 32 = 64, which identifies it below.
    for (int32_t i = 0; i < 33; ++i)
        blocks->storedTiles->push_back({i, 2 * i, 1, 0, 0, 8, 8, 100, 10000000 + i, 1, 1, 0x80FFFFFF});
    // Read before the element is added, as the baseline that the same sum has to match once the
    // element has been removed.
    const int32_t freeBlocks = Layer_Pools().tileBlocks.FreeCount() + Layer_Pools().tileBlocks.Allocated();
    const int32_t id = CLayerManager::AddNewElement(room, room->layers.head, blocks, true);
    // Asserted because the block pointers are followed next: 33 tiles make one full block of 32
    // and a tail of 1.
    ASSERT_EQ(blocks->blockCount, 2);
    EXPECT_EQ(blocks->tileCount, 33);
    EXPECT_EQ(blocks->blockHead->used, 32);
    EXPECT_EQ(blocks->blockTail->used, 1);
    const CLegacyTile& last = blocks->blockTail->tiles[0];
    EXPECT_EQ(last.x, 32);
    EXPECT_EQ(last.y, 64);
    EXPECT_EQ(last.depth, 100);
    // The stored colour 0x80FFFFFF is split: the low 24 bits become the blend colour and the top
    // byte, 128, becomes the alpha 128 / 255, about 0.502.
    EXPECT_EQ(last.blend, 0xFFFFFFu);
    EXPECT_NEAR(last.alpha, 128 / 255.0f, 1e-6);
    EXPECT_EQ(last.visible, 1);
    CLayerManager::RemoveElement(room, id, false, false);
    EXPECT_EQ(Layer_Pools().tileBlocks.FreeCount() + Layer_Pools().tileBlocks.Allocated(), freeBlocks);
}

// A saved state as a list of typed values.
class SavedValues : public SavedValueReader {
  public:
    using Value = std::variant<int32_t, uint32_t, float, std::string>;
    explicit SavedValues(std::vector<Value> values) : m_values(std::move(values)) {}

    // Narrowed from a 32-bit value. The wider or narrower reads borrow one of the four stored
    // types, so a list never needs an entry of 16 or 64 bits.
    int16_t I16() override { return static_cast<int16_t>(Next<int32_t>()); }
    uint32_t U32() override { return Next<uint32_t>(); }
    int32_t I32() override { return Next<int32_t>(); }
    float F32() override { return Next<float>(); }
    double F64() override { return Next<float>(); }
    uint64_t U64() override { return Next<uint32_t>(); }
    std::optional<std::string> Text() override {
        // Text does not go through Next because it has to report a missing text as no value, not
        // as an empty string.
        if (m_next >= m_values.size() || !std::holds_alternative<std::string>(m_values[m_next])) {
            m_failed = true;
            return std::nullopt;
        }
        return std::get<std::string>(m_values[m_next++]);
    }
    // Every value left counts as four bytes, texts included: 28 values left make 112. This gives
    // the reader a bound to hold a claimed size against.
    uint64_t Remaining() const override { return (m_values.size() - m_next) * 4; }
    bool Failed() const override { return m_failed; }

  private:
    template <typename T> T Next() {
        // The type must match exactly: an int32_t entry does not satisfy U32. A mismatch or the
        // end of the list sets the failure mark, which nothing clears, gives a zero value and
        // leaves the position where it was.
        if (m_next >= m_values.size() || !std::holds_alternative<T>(m_values[m_next])) {
            m_failed = true;
            return T{};
        }
        return std::get<T>(m_values[m_next++]);
    }

    std::vector<Value> m_values;
    size_t m_next = 0;
    bool m_failed = false;
};

// The values stand in the order in which DeserialiseLayer reads them, with the exact types it asks
// for. The tests below rely on positions in this list, so inserting a value means adjusting them.
std::vector<SavedValues::Value> SavedLayerBlock() {
    using V = std::vector<SavedValues::Value>;
    // Among these 13 values are the id 33, the depth 20, the horizontal speed 0.5 and the begin
    // script 4, which the next test looks for.
    V values = {int32_t{33}, std::string("saved"), int32_t{20}, 1.0f,        2.0f,        0.5f,       0.0f,
                int32_t{1},  int32_t{0},           int32_t{4},  int32_t{-1}, int32_t{-1}, int32_t{-1}};
    // One background, one tile map of 2 x 1, one sprite, one tile.
    const V background = {int32_t{1}, int32_t{1}, int32_t{0}, int32_t{3}, int32_t{1},
                          int32_t{0}, 2.0f,       2.0f,       int32_t{1}, int32_t{255},
                          0.5f,       1.0f,       0.25f,      int32_t{1}};
    // 2 x 1 cells call for exactly two cell values, 5 and 6; the mask 0xFFFF follows them.
    const V tilemap = {int32_t{1},  int32_t{0},  std::string("map"), 8.0f, 9.0f, int32_t{2}, int32_t{1}, 0.0f,
                       uint32_t{5}, uint32_t{6}, uint32_t{0xFFFF}};
    const V sprite = {int32_t{1}, int32_t{2},         1.0f, int32_t{1}, 1.0f, 1.0f,
                      0.0f,       uint32_t{0xFFFFFF}, 1.0f, 3.0f,       4.0f};
    const V tile = {int32_t{1}, int32_t{1}, int32_t{6}, 1.0f,           2.0f, int32_t{8},  int32_t{8},
                    1.0f,       1.0f,       0.5f,       uint32_t{0xFF}, 1.0f, int32_t{16}, int32_t{0}};
    for (const V* part : {&background, &tilemap, &sprite, &tile})
        values.insert(values.end(), part->begin(), part->end());
    return values;
}

TEST_F(LayerElementsTest, SavedLayersComeBackWithFreshElementIds) {
    ASSERT_TRUE(LoadAssets({}, {}));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    SavedValues saved(SavedLayerBlock());
    // Looks at the next element id without using it up, so the ids given during the reading can be
    // predicted.
    const int32_t nextId = Layer_ElementIds.Peek();
    ASSERT_TRUE(CLayerManager::DeserialiseLayer(room, saved));
    CLayer* layer = CLayerManager::GetLayerFromID(room, 33);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(*layer->name, "saved");
    EXPECT_EQ(layer->depth, 20);
    EXPECT_EQ(layer->hspeed, 0.5f);
    EXPECT_FALSE(layer->automatic);
    EXPECT_EQ(RValue_GetKind(&layer->beginScript), RVK_NUMBER);
    EXPECT_EQ(layer->beginScript.val, 4);
    EXPECT_EQ(RValue_GetKind(&layer->effect), RVK_INT32);
    EXPECT_NE(LayerScriptInstance, nullptr);
    EXPECT_EQ(layer->previous, room->layers.head); // after the layer of depth 0
    EXPECT_EQ(layer->elementCount, 4);
    std::vector<int32_t> ids, kinds;
    for (const CLayerElement* e = layer->elementHead; e; e = e->next) {
        ids.push_back(e->id);
        kinds.push_back(e->kind);
        EXPECT_EQ(e->runtimeReady, e->kind != LAYER_ELEMENT_TILE);
    }
    // The block is read as background, tile map, sprite, tile, and each new element goes to the
    // head of the list. The kinds 1, 5, 4, 7 therefore appear backwards, and so do their ids, with
    // the background holding the lowest.
    EXPECT_EQ(kinds, (std::vector<int32_t>{7, 4, 5, 1}));
    EXPECT_EQ(ids, (std::vector<int32_t>{nextId + 3, nextId + 2, nextId + 1, nextId}));
    auto* map = static_cast<const CTilemapLayerElement*>(layer->elementHead->next->next);
    EXPECT_EQ(map->name, "map");
    EXPECT_EQ(map->cells[1], 6u);
    EXPECT_EQ(map->mask, 0xFFFFu);
    auto* sprite = static_cast<const CSpriteLayerElement*>(layer->elementHead->next);
    EXPECT_EQ(sprite->imageIndex, 0);
    EXPECT_EQ(sprite->x, 3);
}

TEST_F(LayerElementsTest, ASavedLayerThatEndsEarlyOrClaimsTooMuchStopsReading) {
    ASSERT_TRUE(LoadAssets({}, {}));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    std::vector<SavedValues::Value> shortened = SavedLayerBlock();
    // The 13 layer values and 7 of the background's 14 remain, so the list runs out in the middle
    // of an element.
    shortened.resize(20);
    SavedValues early(shortened);
    EXPECT_FALSE(CLayerManager::DeserialiseLayer(room, early));
    std::vector<SavedValues::Value> huge = SavedLayerBlock();
    // Position 32 is 13 layer values plus 14 background values plus the 5 that precede the width.
    // The map then claims 100000 x 1 cells while only 28 values are left, so the reading has to
    // stop.
    huge[32] = int32_t{100000}; // the tile map's width
    SavedValues claims(huge);
    EXPECT_FALSE(CLayerManager::DeserialiseLayer(room, claims));
}

} // namespace
