// The layer manager's records, pools, ids, element order, removal, moves and layer values.
#include "base/integrity/integrity_check.h"
#include "room/layers/layer.h"
#include "room/layers/layer_integrity.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/layer_saved.h"
#include "room/script_instances.h"
#include "room_world.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/script_ref.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <cstdint>
#include <set>

using world::Object;

namespace {

class LayerManagerTest : public RoomWorld {
  protected:
    // A game with one empty room (record version 2), entered.
    void Enter() {
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100100;
        game.objects = {Object("thing")};
        RoomInfo room;
        room.name = "rm_empty";
        room.version = 2;
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        m_room = Run_GetCurrentRoom();
    }

    CInstance* OnLayer(CLayer* layer) { return m_room->AddInstanceOnLayer(0, 0, layer, 0); }

    CLayerElement* AddSprite(CLayer* layer) {
        CLayerElement* sprite = Layer_TakeElement(LAYER_ELEMENT_SPRITE);
        CLayerManager::AddNewElement(m_room, layer, sprite, true);
        return sprite;
    }

    CRoom* m_room = nullptr;
};

std::vector<int32_t> Ids(const CRoom* room) {
    std::vector<int32_t> ids;
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next)
        ids.push_back(layer->id);
    return ids;
}

TEST_F(LayerManagerTest, PoolsGrowInDoublingBatchesAndHandBackRecordsAtTheirDefaults) {
    // A fresh pool of 32: the 33rd record taken brings 32 more, the 65th 64 more.
    {
        CLayerPool<CSpriteLayerElement> fresh(32);
        std::vector<CSpriteLayerElement*> records;
        for (const auto& [takes, allocated] : {std::pair{32, 32}, {33, 64}, {64, 64}, {65, 128}}) {
            while (static_cast<int32_t>(records.size()) < takes)
                records.push_back(fresh.Take());
            EXPECT_EQ(fresh.Allocated(), allocated) << takes << " taken";
        }
    }
    CLayerPool<CLayer>& pool = Layer_Pools().layers;
    const int32_t allocated = pool.Allocated(), batch = pool.BatchSize();
    std::vector<CLayer*> taken;
    while (pool.FreeCount() > 0)
        taken.push_back(pool.Take());
    taken.push_back(pool.Take());
    EXPECT_EQ(pool.Allocated(), allocated + batch);
    while (pool.FreeCount() > 0)
        taken.push_back(pool.Take());
    taken.push_back(pool.Take());
    EXPECT_EQ(pool.Allocated(), allocated + 3 * batch);
    for (CLayer* layer : taken)
        pool.Return(layer);

    // A returned record comes back first, at its defaults.
    CInstanceLayerElement* element = Layer_Pools().instances.Take();
    element->instanceId = 5;
    element->id = 9;
    Layer_ReturnElement(element);
    CInstanceLayerElement* again = Layer_Pools().instances.Take();
    EXPECT_EQ(again, element);
    EXPECT_EQ(again->instanceId, -1);
    EXPECT_EQ(again->instance, nullptr);
    EXPECT_EQ(again->id, -1);
    Layer_ReturnElement(again);
    CTilemapLayerElement* map = Layer_Pools().tilemaps.Take();
    map->SetSize(2, 2);
    map->mask = 0xFF;
    Layer_ReturnElement(map);
    CTilemapLayerElement* clean = Layer_Pools().tilemaps.Take();
    EXPECT_EQ(clean->cells, nullptr);
    EXPECT_EQ(clean->mask, 0x7FFFFFFFu);
    Layer_ReturnElement(clean);
}

TEST_F(LayerManagerTest, RunTimeLayersTakeIdsAboveEveryDataIdAndElementIdsKeepRising) {
    Enter();
    Layer_HighestDataLayerID = 1000;
    Layer_LayerIds.SetNext(1);
    EXPECT_EQ(CLayerManager::AddLayer(m_room, 0, "a")->id, 1001);
    EXPECT_EQ(CLayerManager::AddAutomaticLayer(m_room, 0)->id, 1002);
    CLayerManager::SetLastLayerID(2000);
    EXPECT_EQ(CLayerManager::AddLayer(m_room, 0, nullptr)->id, 2001);
    const int32_t first = CLayerManager::TakeElementId(m_room);
    EXPECT_EQ(CLayerManager::TakeElementId(m_room), first + 1);
    EXPECT_EQ(AddSprite(m_room->layers.head)->id, first + 2);

    // Past INT32_MAX the ids start again at 0 and skip those the room holds.
    Layer_ElementIds.SetNext(0);
    AddSprite(m_room->layers.head);
    AddSprite(m_room->layers.head);
    Layer_ElementIds.SetNext(INT32_MAX);
    EXPECT_EQ(AddSprite(m_room->layers.head)->id, INT32_MAX);
    std::set<int32_t> held;
    for (const CLayerElement* e = m_room->layers.head->elementHead; e; e = e->next)
        held.insert(e->id);
    int32_t free = 0;
    while (held.count(free))
        ++free;
    EXPECT_EQ(AddSprite(m_room->layers.head)->id, free);
}

TEST_F(LayerManagerTest, ElementsGoAfterTheActiveInstancesAndBeforeTheRest) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "L");
    CLayerElement* older = AddSprite(layer);
    CInstance* a = OnLayer(layer);
    CInstance* b = OnLayer(layer);
    // Instance elements go to the head, even in front of other elements.
    EXPECT_EQ(LayerElement_BoundInstance(layer->elementHead), b);
    CLayerElement* newer = AddSprite(layer);
    std::vector<CLayerElement*> order;
    for (CLayerElement* e = layer->elementHead; e; e = e->next)
        order.push_back(e);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(LayerElement_BoundInstance(order[1]), a);
    EXPECT_EQ(order[2], newer);
    EXPECT_EQ(order[3], older);

    // Behind a deactivated instance at the head, a new element is pushed at the head.
    CLayer* other = CLayerManager::AddLayer(m_room, 5, "M");
    CInstance* sleeper = OnLayer(other);
    sleeper->flags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(other->elementHead, other->elementTail);
    CLayerElement* front = AddSprite(other);
    EXPECT_EQ(other->elementHead, front);

    // Two elements under one id: the map, and the lookup that found the first, give the later.
    ASSERT_EQ(CLayerManager::GetElementFromID(m_room, front->id), front);
    CLayerElement* twin = Layer_TakeElement(LAYER_ELEMENT_TILE);
    twin->id = front->id;
    EXPECT_TRUE(CLayerManager::InsertElement(m_room, other, twin, true));
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room, front->id), twin);
}

TEST_F(LayerManagerTest, RemovingTheLastElementDestroysOnlyAnAutomaticLayer) {
    Enter();
    CLayer* user = CLayerManager::AddLayer(m_room, 10, "user");
    CLayer* automatic = CLayerManager::AddAutomaticLayer(m_room, 20);
    const int32_t userId = user->id, automaticId = automatic->id;
    CLayerManager::RemoveElement(m_room, AddSprite(user)->id, true, false);
    CLayerManager::RemoveElement(m_room, AddSprite(automatic)->id, true, false);
    EXPECT_NE(CLayerManager::GetLayerFromID(m_room, userId), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, automaticId), nullptr);

    // Adding an instance that is already on a layer does nothing.
    CInstance* instance = OnLayer(user);
    CLayerManager::AddInstanceToLayer(m_room, CLayerManager::AddLayer(m_room, 30, nullptr), instance);
    EXPECT_EQ(instance->layerId, userId);
    EXPECT_EQ(user->elementCount, 1);
}

TEST_F(LayerManagerTest, MovedLayersPassLayersOfEqualDepthByDirection) {
    Enter();
    CLayer* up = CLayerManager::AddLayer(m_room, 100, "up");
    CLayer* a = CLayerManager::AddLayer(m_room, 50, "a");
    CLayer* b = CLayerManager::AddLayer(m_room, 50, "b");
    CLayer* down = CLayerManager::AddLayer(m_room, 0, "down");
    EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{down->id, a->id, b->id, up->id}));
    CLayerManager::MoveLayerToDepth(m_room, up, 50, false);
    EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{down->id, up->id, a->id, b->id}));
    CLayerManager::MoveLayerToDepth(m_room, down, 50, false);
    EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{up->id, a->id, b->id, down->id}));
    CLayerManager::MoveLayerToDepth(m_room, a, -5, false);
    EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{a->id, up->id, b->id, down->id}));
    CLayerManager::MoveLayerToDepth(m_room, a, 500, false);
    EXPECT_EQ(m_room->layers.tail, a);
}

TEST_F(LayerManagerTest, AMergedInstanceHeldInTheDeactivatedListGoesToTheTail) {
    Enter();
    CLayer* target = CLayerManager::AddAutomaticLayer(m_room, 110);
    CInstance* resident = OnLayer(target);
    CLayerElement* sprite = AddSprite(target);
    CLayer* moving = CLayerManager::AddAutomaticLayer(m_room, 100);
    CInstance* sleeper = OnLayer(moving);
    sleeper->flags |= INSTANCE_IN_DEACTIVATED_LIST;
    CLayerManager::MoveLayerToDepth(m_room, moving, 110, true);
    EXPECT_EQ(m_room->layers.count, 1);
    EXPECT_EQ(sleeper->layerId, target->id);
    EXPECT_EQ(target->elementCount, 3);
    EXPECT_EQ(LayerElement_BoundInstance(target->elementHead), resident);
    EXPECT_EQ(target->elementHead->next, sprite);
    EXPECT_EQ(LayerElement_BoundInstance(target->elementTail), sleeper);
    EXPECT_EQ(target->elementTail->layer, target);
}

TEST_F(LayerManagerTest, TileMapsResizeKeepingRowsAndAtLeastOneCell) {
    CTilemapLayerElement map;
    map.SetSize(4, 3);
    for (int i = 0; i < 12; ++i)
        map.cells[i] = static_cast<uint32_t>(i + 1);
    map.SetSize(2, 5);
    EXPECT_EQ(std::vector<uint32_t>(map.cells, map.cells + 10),
              (std::vector<uint32_t>{1, 2, 5, 6, 9, 10, 0, 0, 0, 0}));
    map.SetSize(0, 0);
    EXPECT_EQ(map.width, 1);
    EXPECT_EQ(map.height, 1);
    EXPECT_EQ(map.cells[0], 1u);
    map.FreeCells();
}

TEST_F(LayerManagerTest, TheTargetRoomIsATemplateOnlyWhenItNamesOne) {
    Enter();
    Layer_TargetRoom = 0;
    EXPECT_EQ(CLayerManager::GetTargetRoom(), Room_Data(0));
    Layer_TargetRoom = 7;
    EXPECT_EQ(CLayerManager::GetTargetRoom(), m_room);
    Layer_TargetRoom = -1;
    EXPECT_EQ(CLayerManager::GetTargetRoom(), m_room);
    EXPECT_EQ(CLayerManager::GetLayerFromName(m_room, nullptr), nullptr);
}

void LayerManagerNothing(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

TEST_F(LayerManagerTest, ScriptValuesGiveTheLayerAProxyThatKeepsThemAlive) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "scripts");
    RValue method{};
    method.obj = Script_NewFunctionObject(LayerManagerNothing, 0, false);
    method.kind = RVK_OBJECT;
    layer->SetBeginScript(&method);
    ASSERT_NE(layer->proxy, nullptr);
    EXPECT_TRUE(layer->HasBeginScript());
    EXPECT_FALSE(layer->HasEndScript());
    RValue number = testvalues::Real(3);
    layer->SetBeginScript(&number);
    EXPECT_NE(layer->proxy, nullptr);
    EXPECT_TRUE(layer->HasBeginScript());

    testvalues::Held text = testvalues::Held::Text("script");
    EXPECT_EQ(testvalues::ErrorOf([&] { layer->SetEndScript(text.get()); }),
              "layer_script_end :: invalid script reference");
    EXPECT_EQ(layer->endScript.val, -1);

    // The shared layer-script instance comes with the first usable script and goes at room end.
    Layer_EnsureScriptInstance(layer);
    EXPECT_NE(LayerScriptInstance, nullptr);
    CLayerManager::CleanRoomElements(m_room);
    EXPECT_EQ(LayerScriptInstance, nullptr);
}

// A proxy the root set has no room for is not made: the script stays unset rather than kept by a proxy
// the collector may free.
TEST_F(LayerManagerTest, AScriptWithoutRoomForItsProxyIsRefused) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "scripts");
    RValue method{};
    method.obj = Script_NewFunctionObject(LayerManagerNothing, 0, false);
    method.kind = RVK_OBJECT;
    const gctest::RootSetEdge edge;
    const bool finished = heapcountdown::EachRefusalUncounted(
        [&] { layer->SetBeginScript(&method); },
        [&](bool threw) {
            if (layer->proxy) {
                EXPECT_NE(GC_GetRootContainer()->kept->Find(layer->proxy), nullptr);
            }
            EXPECT_EQ(threw, !layer->HasBeginScript());
        });
    EXPECT_TRUE(finished);
    EXPECT_NE(layer->proxy, nullptr);
}

// An instance whose element the room's instance map refuses (its growth refused, answered with null) is
// on no layer: no element is left on the layer bound to it, unfindable by the instance's id, to be read
// after the instance is gone. The instance map is filled to its edge first (the element map is not).
TEST_F(LayerManagerTest, AnInstanceWhoseElementTheMapsRefuseIsOnNoLayer) {
    Enter();
    CLayer* filled = CLayerManager::AddLayer(m_room, 20, "filled");
    CLayer* layer = CLayerManager::AddLayer(m_room, 10, "layer");
    CInstance* instance = OnLayer(layer);
    CLayerManager::RemoveInstance(m_room, instance);
    while (!m_room->layers.instanceMap.GrowsOnInsert())
        OnLayer(filled);
    if (m_room->layers.elementMap.GrowsOnInsert()) AddSprite(filled);
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] { CLayerManager::AddInstanceToLayer(m_room, layer, instance); },
        [&](bool threw) {
            bool bound = false;
            for (const CLayerElement* element = layer->elementHead; element; element = element->next)
                bound = bound || LayerElement_BoundInstance(element) == instance;
            EXPECT_EQ(bound, !threw);
            EXPECT_EQ(layer->elementCount, threw ? 0 : 1);
            EXPECT_EQ((instance->flags & INSTANCE_ON_LAYER) != 0, !threw);
            if (threw) return;
            EXPECT_EQ(CLayerManager::GetInstanceLayerID(m_room, instance->id), layer->id);
            CLayerManager::RemoveInstance(m_room, instance);
        });
    EXPECT_TRUE(finished);
}

// A pool whose growth the heap refuses at any request grows whole or not at all: every record stays
// counted, and the pool frees exactly its batches when it goes.
TEST_F(LayerManagerTest, APoolRefusedItsGrowthStaysWhole) {
    std::vector<CSpriteLayerElement*> taken;
    {
        CLayerPool<CSpriteLayerElement> pool(1);
        taken.push_back(pool.Take());
        const bool finished = heapcountdown::EachRefusalUncounted([&] { taken.push_back(pool.Take()); },
                                                                  [&](bool) {
                                                                      EXPECT_EQ(pool.FreeCount() +
                                                                                    static_cast<int32_t>(taken.size()),
                                                                                pool.Allocated());
                                                                  });
        EXPECT_TRUE(finished);
        for (CSpriteLayerElement* record : taken)
            pool.Return(record);
    }
}

// Every layer the room lists is found by its id, and every element its layers hold by its id (and an
// instance element by its instance's id).
void ExpectLayersAndElementsFindable(CRoom* room) {
    for (CLayer* layer = room->layers.head; layer; layer = layer->next) {
        EXPECT_EQ(CLayerManager::GetLayerFromID(room, layer->id), layer) << "layer " << layer->id;
        for (CLayerElement* element = layer->elementHead; element; element = element->next) {
            EXPECT_EQ(CLayerManager::GetElementFromID(room, element->id), element) << "element " << element->id;
            if (const CInstance* instance = LayerElement_BoundInstance(element)) {
                EXPECT_EQ(CLayerManager::FindInstanceEntry(room, instance->id), element);
            }
        }
    }
}

// A layer whose id map's growth is refused (answered with null) is not listed: a listed layer that its
// id cannot find would outlive the elements of its instances. The map is filled to its edge first.
TEST_F(LayerManagerTest, ALayerTheIdMapRefusesIsNotListed) {
    Enter();
    while (!m_room->layers.layerMap.GrowsOnInsert())
        CLayerManager::AddLayer(m_room, 0, nullptr);
    const int32_t listed = m_room->layers.count;
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] { CLayerManager::AddLayer(m_room, 5, "made"); },
        [&](bool threw) {
            ExpectLayersAndElementsFindable(m_room);
            CLayer* made = CLayerManager::GetLayerFromName(m_room, "made");
            EXPECT_EQ(made == nullptr, threw);
            EXPECT_EQ(m_room->layers.count, listed + (threw ? 0 : 1));
            if (made) CLayerManager::DestroyLayer(m_room, made->id);
        });
    EXPECT_TRUE(finished);
}

// An element added at a depth goes back to its pool when it gets no layer: none of that depth is found,
// or memory refuses the automatic layer made for it (the layer map is filled to its edge first).
TEST_F(LayerManagerTest, AnElementThatGetsNoLayerGoesBackToItsPool) {
    Enter();
    while (!m_room->layers.layerMap.GrowsOnInsert())
        CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayerPool<CParticleLayerElement>& pool = Layer_Pools().particles;
    const int32_t free = pool.FreeCount();
    EXPECT_EQ(
        CLayerManager::AddNewElementAtDepth(m_room, 77, CLayerManager::NewParticleElement(), false, false),
        -1);
    EXPECT_EQ(pool.FreeCount(), free);
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            (void)CLayerManager::AddNewElementAtDepth(m_room, 77, CLayerManager::NewParticleElement(), false,
                                                      true);
        },
        [&](bool threw) {
            CLayer* layer = m_room->layers.head;
            while (layer && !(layer->automatic && layer->depth == 77))
                layer = layer->next;
            EXPECT_EQ(layer == nullptr, threw);
            if (layer) CLayerManager::RemoveElement(m_room, layer->elementHead->id, true, false);
            EXPECT_EQ(pool.FreeCount(), free);
        });
    EXPECT_TRUE(finished);
}

// An instance element bound while the instance map's growth is refused (answered with null) stays
// unbound, its instance on no layer: an element bound without its map entry would outlive its instance.
// The element is listed by its own id only, and the instance map is filled to its edge first.
TEST_F(LayerManagerTest, AnElementTheInstanceMapRefusesIsNotBound) {
    Enter();
    CLayer* filled = CLayerManager::AddLayer(m_room, 20, "filled");
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "layer");
    CInstance* instance = OnLayer(filled);
    CLayerManager::RemoveInstance(m_room, instance);
    while (!m_room->layers.instanceMap.GrowsOnInsert())
        OnLayer(filled);
    if (m_room->layers.elementMap.GrowsOnInsert()) AddSprite(filled);
    auto* element = static_cast<CInstanceLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_INSTANCE));
    element->id = CLayerManager::TakeElementId(m_room);
    element->instanceId = instance->id;
    LayerElements_Append(layer, element);
    ++layer->elementCount;
    element->layer = layer;
    ASSERT_TRUE(m_room->layers.elementMap.Insert(element->id, element));
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] { CLayerManager::BuildElementRuntimeData(m_room, layer, element); },
        [&](bool threw) {
            ExpectLayersAndElementsFindable(m_room);
            EXPECT_EQ(element->instance, threw ? nullptr : instance);
            EXPECT_EQ((instance->flags & INSTANCE_ON_LAYER) != 0, !threw);
        });
    EXPECT_TRUE(finished);
    // Taken off its layer, the instance leaves no element bound to it.
    CLayerManager::RemoveInstance(m_room, instance);
    for (CLayer* walked = m_room->layers.head; walked; walked = walked->next)
        for (CLayerElement* held = walked->elementHead; held; held = held->next)
            EXPECT_NE(LayerElement_BoundInstance(held), instance);
}

// A room's copy of a template whose maps' growth is refused (answered with null) holds only what its maps
// find: each layer and element is copied whole or not at all. The template has more elements than the
// maps' first size.
TEST_F(LayerManagerTest, ACopiedRoomRefusedMemoryListsOnlyWhatItsMapsFind) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "many");
    for (int i = 0; i < 100; ++i)
        AddSprite(layer);
    for (int i = 0; i < 3; ++i)
        OnLayer(CLayerManager::AddLayer(m_room, 10 + i, nullptr));
    CRoom copy;
    const bool finished = heapcountdown::EachSingleRefusal([&] { CLayerManager::BuildRoomLayers(&copy, m_room); },
                                                           [&](bool threw) {
                                                               ExpectLayersAndElementsFindable(&copy);
                                                               if (!threw) {
                                                                   EXPECT_EQ(copy.layers.count, m_room->layers.count);
                                                               }
                                                           });
    EXPECT_TRUE(finished);
    CLayerManager::ClearRoomLayers(&copy);
}

// A saved layer added while the heap refuses (each request in turn answered with null) joins the room
// whole or not at all, layer and elements alike. More elements than the maps' first size.
TEST_F(LayerManagerTest, ASavedLayerRefusedMemoryJoinsWholeOrNotAtAll) {
    SavedLayer saved;
    saved.id = 40;
    saved.name = "saved";
    saved.sprites.resize(100);
    SavedTilemap map;
    map.name = "map";
    map.width = map.height = 2;
    map.cells = {1, 2, 3, 4};
    saved.tilemaps = {map};
    CLayerManager::Init();
    CRoom room;
    const bool finished = heapcountdown::EachSingleRefusal([&] { Layer_AddSaved(&room, saved); },
                                                           [&](bool threw) {
                                                               ExpectLayersAndElementsFindable(&room);
                                                               if (!threw) {
                                                                   EXPECT_EQ(room.layers.count, 1);
                                                                   EXPECT_EQ(room.layers.head->elementCount, 101);
                                                               }
                                                               CLayerManager::ClearRoomLayers(&room);
                                                           });
    EXPECT_TRUE(finished);
}

// The broken rules of the rooms' layers and elements, described (empty when whole).
std::string LayerFaults() {
    IntegrityReport report;
    report.SetFamily("layers");
    Layer_CheckIntegrity(report);
    return report.Faults().empty() ? "" : Integrity_Describe("the check", report.Faults());
}

// A layer destroyed while the heap refuses (each request in turn) is destroyed whole or stays as it was:
// never left with its destroy guard raised, which would keep it from ever being destroyed.
TEST_F(LayerManagerTest, ALayerDestroyedWhileRefusedStaysDestroyable) {
    Enter();
    CLayer* layer = CLayerManager::AddLayer(m_room, 10, "doomed");
    const int32_t id = layer->id;
    for (int i = 0; i < 3; ++i)
        AddSprite(layer);
    OnLayer(layer);
    const bool finished = heapcountdown::EachSingleRefusal([&] { CLayerManager::DestroyLayer(m_room, id); },
                                                           [&](bool threw) {
                                                               EXPECT_EQ(LayerFaults(), "");
                                                               CLayer* kept =
                                                                   CLayerManager::GetLayerFromID(m_room, id);
                                                               EXPECT_EQ(kept != nullptr, threw);
                                                               if (kept) {
                                                                   EXPECT_FALSE(kept->destroyGuard);
                                                               }
                                                           });
    EXPECT_TRUE(finished);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, id), nullptr);
}

// Two automatic layers merged while the heap refuses: the merge asks nothing, so every element moves
// with its layer link, its instance's layer id and the counts in step.
TEST_F(LayerManagerTest, AMergeRefusedMemoryMovesEveryElementWhole) {
    Enter();
    CLayer* target = CLayerManager::AddAutomaticLayer(m_room, 110);
    OnLayer(target);
    CLayer* moving = CLayerManager::AddAutomaticLayer(m_room, 100);
    OnLayer(moving);
    AddSprite(moving);
    OnLayer(moving)->flags |= INSTANCE_IN_DEACTIVATED_LIST;
    const bool finished =
        heapcountdown::EachSingleRefusal([&] { CLayerManager::MoveLayerToDepth(m_room, moving, 110, true); },
                                         [&](bool) { EXPECT_EQ(LayerFaults(), ""); });
    EXPECT_TRUE(finished);
    EXPECT_EQ(m_room->layers.count, 1);
    EXPECT_EQ(target->elementCount, 4);
}

// An instance moved to a depth whose automatic layer memory refuses (each request in turn, the layer map
// filled to its edge first) stays on the layer it had: it never leaves one layer without joining the
// other.
TEST_F(LayerManagerTest, AnInstanceMovedInDepthWhileRefusedKeepsALayer) {
    Enter();
    CLayer* layer = CLayerManager::AddAutomaticLayer(m_room, 0);
    CInstance* instance = OnLayer(layer);
    OnLayer(layer);
    while (!m_room->layers.layerMap.GrowsOnInsert())
        CLayerManager::AddLayer(m_room, 50, nullptr);
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            instance->depth = 200;
            CLayerManager::UpdateInstanceDepth(m_room, instance);
        },
        [&](bool threw) {
            EXPECT_EQ(LayerFaults(), "");
            ASSERT_TRUE(instance->flags & INSTANCE_ON_LAYER);
            const CLayer* holder = CLayerManager::GetLayerFromID(
                m_room, CLayerManager::GetInstanceLayerID(m_room, instance->id));
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->id, instance->layerId);
            EXPECT_EQ(holder->depth, threw ? 0 : 200);
        });
    EXPECT_TRUE(finished);
}

} // namespace
