// The integrity checkers of the rooms, their layers and elements, and the layer effects: whole rooms (the
// current one, a stored one, the templates) through room changes report nothing, and each kind of broken
// rule, made by hand on such rooms, is reported.
#include "base/integrity/integrity_check.h"
#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_manager.h"
#include "instance/instances/instance_commands.h"
#include "room/layers/layer.h"
#include "room/layers/layer_effects_integrity.h"
#include "room/layers/layer_integrity.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room_install.h"
#include "room/room_integrity.h"
#include "room_world.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using world::Object;

namespace {

// Builds a two-room game, moves through it until one room is stored and the other is current, and
// runs three checkers over that state with CheckAll. The sound state has to give no fault at all.
// A table of cases then spoils it in one way at a time, and a loop looks for the expected text
// among the faults and undoes the damage. The cases share one pair of rooms, so damage left by one
// would show up in the next. Sequences are faked: this index and the flag below are what the hooks
// answer with.
constexpr int32_t kSequenceInstance = 3;
// The existence hook reads this at the moment of a check, so a case can make the sequence's
// instance vanish without touching the element. It outlives a test, which is why SetUp sets it
// again.
bool s_sequenceLives = true;

// Fills just the fields shared by the kinds of layer used here; the caller adds the instances,
// sprites or tiles that belong to the type.
RoomLayerInfo IntegrityLayer(const char* name, int32_t id, int32_t depth, int32_t type) {
    RoomLayerInfo layer;
    layer.name = name;
    layer.id = id;
    layer.depth = depth;
    layer.type = type;
    return layer;
}

// rm_rich (persistent): an instance layer with a thing (100001) and the persistent keeper (100002), an
// asset layer with a sprite, a tile map of 2 x 2 and a background layer. rm_plain (persistent): an
// instance layer with a thing (100003).
GameInfo IntegrityRooms() {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    // Higher than the placed ids 100001 to 100003, so that an instance created during the test can
    // be numbered past them.
    game.header.lastInstanceId = 100010;
    ObjectInfo keeper = Object("keeper");
    keeper.persistent = true;
    // The order gives the object indices used below: Placed(0, ...) and Command_CreateInstance(0,
    // ...) make a thing, Placed(1, ...) makes the keeper.
    game.objects = {Object("thing"), keeper};
    RoomInfo rich;
    rich.name = "rm_rich";
    rich.version = 2;
    rich.persistent = true;
    // The depths 0, 100, 200 and 300 rise in the order of the layer list, whose head has the
    // lowest depth. The gaps leave room for the layer EnterRich adds at 50.
    RoomLayerInfo instances = IntegrityLayer("Instances", 1, 0, ROOM_LAYER_INSTANCES);
    // These ids have to match the instances placed in the room further down; the cases find the
    // layer's elements by them.
    instances.instances = {100001, 100002};
    RoomLayerInfo assets = IntegrityLayer("Assets", 2, 100, ROOM_LAYER_ASSETS);
    RoomAssetInfo sprite;
    sprite.name = "spr";
    assets.sprites = {sprite};
    RoomLayerInfo tiles = IntegrityLayer("Tiles", 3, 200, ROOM_LAYER_TILES);
    tiles.tileSet = 0;
    tiles.tilesWide = 2;
    tiles.tilesHigh = 2;
    // One value for each cell: 2 wide times 2 high makes four.
    tiles.tiles = {1, 2, 3, 4};
    RoomLayerInfo back = IntegrityLayer("Back", 4, 300, ROOM_LAYER_BACKGROUND);
    rich.layers = {instances, assets, tiles, back};
    rich.instances = {Placed(0, 100001), Placed(1, 100002)};
    RoomInfo plain;
    plain.name = "rm_plain";
    plain.version = 2;
    // Leaving a persistent room is what keeps its state. The cases need that stored state, which
    // Run_GetRoomState(1) returns.
    plain.persistent = true;
    // The id 1 is also used by a layer of rm_rich. The two do not meet, because each room has its
    // own layer map.
    RoomLayerInfo plainLayer = IntegrityLayer("Instances", 1, 0, ROOM_LAYER_INSTANCES);
    plainLayer.instances = {100003};
    plain.layers = {plainLayer};
    plain.instances = {Placed(0, 100003)};
    game.rooms = {rich, plain};
    return game;
}

// Calls the checkers directly, so the result does not depend on which families are registered. The
// family is set before each call so that the faults gathered in the one report go under the right
// name.
std::vector<IntegrityFault> CheckAll() {
    IntegrityReport report;
    report.SetFamily("rooms");
    Room_CheckIntegrity(report);
    report.SetFamily("layers");
    Layer_CheckIntegrity(report);
    report.SetFamily("layer effects");
    LayerEffects_CheckIntegrity(report);
    return std::move(report.Faults());
}

std::string Described(const std::vector<IntegrityFault>& faults) {
    return Integrity_Describe("the test", faults);
}

// A part of the rule's text is enough, and other faults in the list do not matter, since one
// broken link or count may break several rules at once. An empty text would match whatever fault
// came first.
bool Reports(const std::vector<IntegrityFault>& faults, const std::string& rule) {
    for (const IntegrityFault& fault : faults)
        if (fault.rule.find(rule) != std::string::npos) return true;
    return false;
}

// Walks the list from its head and answers null when no element has the kind. The kind is what
// tells the caller which element type it may cast the result to.
CLayerElement* FirstOfKind(CLayer* layer, int32_t kind) {
    for (CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->kind == kind) return element;
    return nullptr;
}

// Holds the current room and the elements EnterRich adds, so that tests can reach them. The
// pointers are null before EnterRich and own nothing; those to elements are used only while
// rm_rich is still current.
class RoomIntegrityTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        s_sequenceLives = true;
        LayerElementHooks hooks;
        // Gives the same index to whatever sequence element asks, which is enough because
        // EnterRich makes one such element.
        hooks.newSequenceInstance = [](const CSequenceLayerElement*) { return kSequenceInstance; };
        hooks.sequenceInstanceExists = [](int32_t index) {
            return s_sequenceLives && index == kSequenceInstance;
        };
        Layer_SetElementHooks(hooks);
    }
    void TearDown() override {
        // The effect information is reached through static functions and so is not part of the
        // fixture; without this, an entry added by a case could reach the next test.
        EffectsManager::FreeEffectInfo();
        RoomWorld::TearDown();
    }

    // Starts in rm_plain, then goes to rm_rich, which gets a layer of its own, a legacy tile block, a
    // sequence element, a particle element without a system, an instance on an automatic layer and a
    // struct as a layer's effect value: rm_plain is stored, rm_rich current.
    void EnterRich() {
        ASSERT_TRUE(Load(IntegrityRooms()));
        // rm_plain has to be entered and left first: its end stores it, and only then is there a
        // stored room beside the current rm_rich.
        Run_RoomStart(1, true);
        Run_RoomEnd(false);
        Run_RoomStart(0, false);
        m_room = Run_GetCurrentRoom();
        // Depth 50 puts the layer between "Instances" at 0 and "Assets" at 100.
        m_made = CLayerManager::AddLayer(m_room, 50, "made");
        m_blocks = Layer_Pools().tileBlockElements.Take();
        // The stored tiles are set before the element joins the layer. After that it holds 3 tiles
        // in 1 block, the numbers that the texts of the two tile block cases are built on.
        m_blocks->storedTiles = std::make_unique<RoomTileDefinitions>(3, RoomTileDefinition{});
        CLayerManager::AddNewElement(m_room, m_made, m_blocks, true);
        // The element gets its instance from the newSequenceInstance hook, so the hooks of SetUp
        // must be in place before it is added.
        m_sequence = CLayerManager::NewSequenceElement();
        CLayerManager::AddNewElement(m_room, m_made, m_sequence, true);
        m_particle = CLayerManager::NewParticleElement();
        CLayerManager::AddNewElement(m_room, m_made, m_particle, true);
        // No layer of the room has depth -7, so the instance goes to an automatic layer, which
        // lies ahead of "Instances" in the list.
        EXPECT_NE(Command_CreateInstance(0, 5, 5, -7), nullptr);
        RValue value{};
        value.kind = RVK_OBJECT;
        // A plain struct, not an EffectInstance. A layer that holds an object needs its collector
        // proxy, and the case without a proxy takes it away from this layer.
        value.obj = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
        Layer("Back")->SetEffect(&value);
    }

    CLayer* Layer(const char* name) const { return CLayerManager::GetLayerFromName(m_room, name); }
    // Returns the element that binds the instance to its layer, not the instance. It searches the
    // current room, so the case on the stored room calls FindInstanceEntry itself.
    CInstanceLayerElement* InstanceElement(int32_t id) const {
        return CLayerManager::FindInstanceEntry(m_room, id);
    }

    CRoom* m_room = nullptr;
    CLayer* m_made = nullptr;
    CTileBlockLayerElement* m_blocks = nullptr;
    CSequenceLayerElement* m_sequence = nullptr;
    CParticleLayerElement* m_particle = nullptr;
};

// Checks four moments: rm_rich current with rm_plain stored, between the rooms, rm_plain visited
// again with rm_rich stored, and after the last room end.
TEST_F(RoomIntegrityTest, WholeRoomsReportNothingThroughRoomChanges) {
    EnterRich();
    EXPECT_TRUE(CheckAll().empty()) << Described(CheckAll());
    // Makes sure that the sequence element and the tile block were really set up; otherwise the
    // silence of the checkers would say nothing about them.
    ASSERT_TRUE(m_sequence->runtimeReady);
    ASSERT_EQ(m_blocks->blockCount, 1);
    // Between the end of rm_rich and the start of rm_plain the keeper is carried.
    Run_RoomEnd(false);
    // Only the keeper is carried: the thing placed in rm_rich and the one created on the automatic
    // layer are not persistent.
    EXPECT_EQ(Run_CarriedInstances().size(), 1u);
    EXPECT_TRUE(CheckAll().empty()) << Described(CheckAll());
    Run_RoomStart(1, false);
    EXPECT_TRUE(CheckAll().empty()) << Described(CheckAll());
    Run_RoomEnd(true);
    EXPECT_TRUE(CheckAll().empty()) << Described(CheckAll());
}

// The case functions are lambdas outside the fixture, and its members are protected. The using
// declarations open just the ones they need; the rooms reach them as arguments.
class RoomIntegrityCases : public RoomIntegrityTest {
  public:
    using RoomIntegrityTest::InstanceElement;
    using RoomIntegrityTest::Layer;
    using RoomIntegrityTest::m_blocks;
    using RoomIntegrityTest::m_particle;
};

// One row of the table. Calling breakRule does the damage at once, and the function it returns has
// to be called before the next row runs.
struct BrokenCase {
    const char* name;
    const char* rule; // a part of the rule reported
    // Breaks the rule on the current room (rm_rich) or the stored one (rm_plain); answers how to undo it.
    std::function<std::function<void()>(RoomIntegrityCases&, CRoom* current, CRoom* stored)> breakRule;
};

// Breaks the field first and returns the function that restores it. That function refers to the
// field itself, so the object holding it must still exist when it is called. Both arguments must
// have exactly the same type for T to be deduced, hence the casts of nullptr and the spelled-out
// vectors in the cases.
template <typename T> std::function<void()> Restore(T& field, T broken) {
    // The broken value was computed before the call, so an argument such as count + 1 is based on
    // the sound value: a count of 6 becomes 7, and the undo writes 6 again.
    T kept = field;
    field = broken;
    return [&field, kept] { field = kept; };
}

// Built once, on the first call. The case functions capture nothing and get the fixture and the
// rooms as arguments, so the table does not depend on the life of a fixture.
const std::vector<BrokenCase>& Cases() {
    using Test = RoomIntegrityCases;
    static const std::vector<BrokenCase> cases = {
        {"a layer count off", "layers and counts",
         [](Test&, CRoom* room, CRoom*) { return Restore(room->layers.count, room->layers.count + 1); }},
        {"a wrong previous link", "previous link is wrong",
         [](Test&, CRoom* room, CRoom*) {
             // The right value is the head. The tail is another layer of the same list, so the
             // link is wrong but still points to a real layer.
             return Restore(room->layers.head->next->previous, room->layers.tail);
         }},
        {"layers out of depth order", "lies after",
         [](Test&, CRoom* room, CRoom*) { return Restore(room->layers.head->depth, 100000); }},
        {"a destroy guard left set", "destroy guard",
         [](Test& test, CRoom*, CRoom*) { return Restore(test.Layer("Tiles")->destroyGuard, true); }},
        {"a layer the layer map misses", "not the layer map's entry",
         [](Test& test, CRoom* room, CRoom*) -> std::function<void()> {
             CLayer* layer = test.Layer("Tiles");
             // The layer stays linked in the list and only its map entry goes, so that the two
             // disagree. The undo enters it again under the same id.
             room->layers.layerMap.Remove(layer->id);
             return [room, layer] { (void)room->layers.layerMap.Insert(layer->id, layer); };
         }},
        {"an element count off", "elements and counts",
         [](Test& test, CRoom*, CRoom*) {
             CLayer* layer = test.Layer("Assets");
             return Restore(layer->elementCount, layer->elementCount + 2);
         }},
        {"an element naming another layer", "names another layer",
         [](Test& test, CRoom*, CRoom*) {
             // The element stays on the list of "Assets" and only its pointer to its layer
             // changes.
             return Restore(test.Layer("Assets")->elementHead->layer, test.Layer("Tiles"));
         }},
        {"an element the element map misses", "not the element map's entry",
         [](Test& test, CRoom* room, CRoom*) -> std::function<void()> {
             CLayerElement* element = test.Layer("Assets")->elementHead;
             room->layers.elementMap.Remove(element->id);
             return [room, element] { (void)room->layers.elementMap.Insert(element->id, element); };
         }},
        {"an element map entry for no listed element", "element map holds",
         [](Test& test, CRoom* room, CRoom*) -> std::function<void()> {
             (void)room->layers.elementMap.Insert(999999, test.Layer("Assets")->elementHead);
             // The false key led to a real element that has another id. Removing the key leaves
             // that element's own entry in place.
             return [room] { room->layers.elementMap.Remove(999999); };
         }},
        {"an element list that loops", "runs on past",
         [](Test& test, CRoom*, CRoom*) {
             CLayer* layer = test.Layer("Instances");
             // Leads the tail back to the head, so a walk that waits for null would never end. The
             // checker has to stop by the count, and nothing else may walk this list before the
             // undo.
             return Restore(layer->elementTail->next, layer->elementHead);
         }},
        {"an instance element the instance map misses", "not the instance map's entry",
         [](Test& test, CRoom* room, CRoom*) -> std::function<void()> {
             CInstanceLayerElement* element = test.InstanceElement(100001);
             // This map goes by the instance's id, while the element map goes by the element's own
             // id, so the element can be missing here and still be found there.
             room->layers.instanceMap.Remove(100001);
             return [room, element] { (void)room->layers.instanceMap.Insert(100001, element); };
         }},
        {"an element found last that went back to its pool", "found last by id",
         [](Test&, CRoom* room, CRoom*) {
             // Taking an element and returning it at once gives a pointer to one that belongs to
             // the pool and to no layer, as a remembered lookup would if it outlasted its element.
             CSpriteLayerElement* returned = Layer_Pools().sprites.Take();
             Layer_Pools().sprites.Return(returned);
             return Restore(room->layers.cachedElement, static_cast<CLayerElement*>(returned));
         }},
        {"a legacy tile block counting more tiles than it holds", "counts 4 tiles and its blocks hold 3",
         [](Test& test, CRoom*, CRoom*) { return Restore(test.m_blocks->tileCount, 4); }},
        {"a legacy tile block counting more blocks than it holds", "holds 1 blocks and counts 2",
         [](Test& test, CRoom*, CRoom*) { return Restore(test.m_blocks->blockCount, 2); }},
        {"a tile map without cells", "has no cells",
         [](Test& test, CRoom*, CRoom*) {
             auto* map =
                 static_cast<CTilemapLayerElement*>(FirstOfKind(test.Layer("Tiles"), LAYER_ELEMENT_TILEMAP));
             return Restore(map->cells, static_cast<uint32_t*>(nullptr));
         }},
        {"an instance naming another layer than its element's", "names layer 12345",
         [](Test& test, CRoom*, CRoom*) {
             // Changes the layer id noted in the instance; its element stays on "Instances", so
             // the two no longer agree.
             return Restore(test.InstanceElement(100001)->instance->layerId, 12345);
         }},
        {"an instance on a layer that no element holds", "no element of the room is bound to it",
         [](Test& test, CRoom*, CRoom*) -> std::function<void()> {
             CInstanceLayerElement* element = test.InstanceElement(100001);
             CInstance* bound = element->instance;
             element->instance = nullptr;
             // Cleared together with the instance: an element still marked ready but bound to
             // nothing would be a different broken state from an instance that no element holds.
             element->runtimeReady = false;
             return [element, bound] {
                 element->instance = bound;
                 element->runtimeReady = true;
             };
         }},
        {"an instance element bound to another instance", "not the live instance 100001",
         [](Test& test, CRoom*, CRoom*) {
             // Both elements now point to the keeper, and the element for 100001 no longer leads
             // to the instance of its own id.
             return Restore(test.InstanceElement(100001)->instance, test.InstanceElement(100002)->instance);
         }},
        {"a particle element naming a missing system", "particle system 4242",
         [](Test& test, CRoom*, CRoom*) { return Restore(test.m_particle->systemId, 4242); }},
        {"a ready sequence element the room does not list", "sequence element ids list 0 elements",
         [](Test&, CRoom* room, CRoom*) {
             // The room has one ready sequence element, so an empty list is one short.
             return Restore(room->sequenceElementIds, std::vector<int32_t>{});
         }},
        {"a ready sequence element whose instance is gone", "which does not exist",
         [](Test&, CRoom*, CRoom*) { return Restore(s_sequenceLives, false); }},
        {"a layer holding an object without its proxy", "without its collector proxy",
         [](Test& test, CRoom*, CRoom*) {
             return Restore(test.Layer("Back")->proxy, static_cast<Layer_GCProxy*>(nullptr));
         }},
        {"an instance element of a stored room bound to an instance", "not current is bound",
         [](Test& test, CRoom*, CRoom* stored) {
             // Looked up in the stored room. While that room is not current its instance elements
             // are unbound, so binding this one to any instance breaks the rule.
             auto* element = CLayerManager::FindInstanceEntry(stored, 100003);
             return Restore(element->instance, test.InstanceElement(100001)->instance);
         }},
        {"a kept instance that the collector lets go", "collector does not keep",
         [](Test&, CRoom*, CRoom* stored) -> std::function<void()> {
             CInstance* kept = stored->active.head;
             // A stored room's instances are kept alive by the root container. No collection may
             // run until the undo has put this one back, and the undo also checks that adding it
             // succeeds.
             GC_RemoveFromRootContainer(kept);
             return [kept] { EXPECT_TRUE(GC_AddToRootContainer(kept)); };
         }},
        {"a kept instance that is dead", "which is dead",
         [](Test&, CRoom*, CRoom* stored) {
             return Restore(stored->active.head->flags, stored->active.head->flags | INSTANCE_DEAD);
         }},
        {"a stored room's list count off", "instances and counts",
         [](Test&, CRoom*, CRoom* stored) {
             return Restore(stored->active.count, stored->active.count + 1);
         }},
        {"a template holding instances", "holds instances",
         [](Test&, CRoom*, CRoom*) { return Restore(Room_Data(1)->deactivated.count, 1); }},
        {"a creation order left over", "creation-order ids",
         [](Test&, CRoom* room, CRoom*) {
             return Restore(room->creationOrder, std::vector<int32_t>{100001});
         }},
        {"a last tile index past the tiles", "last tile index 3",
         [](Test&, CRoom* room, CRoom*) { return Restore(room->lastTileIndex, 3); }},
        {"the instance layer's current room elsewhere", "instance layer's current room",
         [](Test&, CRoom*, CRoom* stored) {
             // Room_Current is a global of the instance layer, apart from the room that
             // Run_GetCurrentRoom returns. Here it points to rm_plain while rm_rich is current.
             return Restore(Room_Current, static_cast<CRoomInstances*>(stored));
         }},
        {"a carried instance still in its room", "still on a room's list",
         [](Test&, CRoom* room, CRoom*) -> std::function<void()> {
             // The instance is still on the active list, whereas a carried one must have left it.
             // The undo may clear the whole carried list because nothing is being carried while
             // rm_rich runs.
             Run_CarriedInstances().push_back({room->active.head, std::string()});
             return [] { Run_CarriedInstances().clear(); };
         }},
        {"a carried instance that is dead and let go", "which is dead",
         [](Test&, CRoom*, CRoom*) -> std::function<void()> {
             auto* lost = new CInstance(0, 0, 100500, 1, false);
             // It is marked persistent, as a carried instance is, so being dead is what sets it
             // apart.
             lost->flags |= INSTANCE_DEAD | INSTANCE_PERSISTENT;
             Run_CarriedInstances().push_back({lost, std::string()});
             return [lost] {
                 // The list is emptied before the delete, so that it never holds a pointer to a
                 // freed instance.
                 Run_CarriedInstances().clear();
                 delete lost;
             };
         }},
        {"an effect layer listed twice", "lists effect layer 4 twice",
         [](Test&, CRoom* room, CRoom*) {
             return Restore(room->effectLayerIds, std::vector<int32_t>{4, 4});
         }},
        {"a layer holding an effect its room does not list", "not on the effect layer list",
         [](Test& test, CRoom*, CRoom*) -> std::function<void()> {
             // Unlike the struct on "Back", which the checkers accept without complaint, an
             // EffectInstance makes this a layer with an effect, and its room must then list it.
             auto* effect = new EffectInstance(GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false),
                                               std::make_shared<EffectInfo>());
             RValue value{};
             value.kind = RVK_OBJECT;
             value.obj = effect;
             CLayer* layer = test.Layer("Tiles");
             layer->SetEffect(&value);
             return [layer] {
                 RValue undefined{};
                 // "Tiles" had no effect before the case, so setting undefined brings it back to
                 // that state.
                 RValue_SetUndefined(&undefined);
                 layer->SetEffect(&undefined);
             };
         }},
        {"an effect parameter holding values of another type", "holds 1 values of type 4",
         [](Test& test, CRoom*, CRoom*) -> std::function<void()> {
             CLayer* layer = test.Layer("Tiles");
             layer->effectSettings = std::make_unique<CLayerEffectSettings>();
             CLayerEffectParam& param = layer->effectSettings->params.emplace_back();
             param.name = "g_Tint";
             param.type = LAYER_EFFECT_FLOAT;
             // The type says float, but the single value is put among the texts; that one
             // misplaced value is the 1 in the expected rule.
             param.texts = {"0.5"};
             return [layer] { layer->effectSettings.reset(); };
         }},
        {"an effect information whose defaults are short", "default block holds 1 values of type 1, not 2",
         [](Test&, CRoom*, CRoom*) -> std::function<void()> {
             auto info = std::make_shared<EffectInfo>();
             info->name = "_filter_short";
             EffectParam& param = info->params.emplace_back();
             param.name = "g_Tint";
             param.type = EFFECT_PARAM_FLOAT;
             param.elements = 2;
             param.defaults.present = true;
             // Two elements are declared and one float is given, which yields "holds 1 values of
             // type 1, not 2".
             param.defaults.floats = {1};
             EffectsManager::InsertEffectInfo(info);
             return [] { EffectsManager::FreeEffectInfo(); };
         }},
    };
    return cases;
}

TEST_F(RoomIntegrityCases, EachBrokenRuleIsReported) {
    EnterRich();
    CRoom* stored = Run_GetRoomState(1);
    ASSERT_NE(stored, nullptr);
    // The rooms must be free of faults before the first case; otherwise a fault of the setup could
    // pass for the one a case expects.
    ASSERT_TRUE(CheckAll().empty()) << Described(CheckAll());
    for (const BrokenCase& broken : Cases()) {
        SCOPED_TRACE(broken.name);
        const std::function<void()> undo = broken.breakRule(*this, m_room, stored);
        const std::vector<IntegrityFault> faults = CheckAll();
        // A missing report does not stop the test, so the undo below still runs and the remaining
        // cases start from sound rooms.
        EXPECT_TRUE(Reports(faults, broken.rule)) << "expected \"" << broken.rule << "\"\n"
                                                  << Described(faults);
        undo();
        // Shows an undo that did not restore everything under the name of its own case, not as a
        // puzzling failure of the next one.
        EXPECT_TRUE(CheckAll().empty()) << Described(CheckAll());
    }
}

// The engine's install registers the three families.
TEST(RoomIntegrityFamilies, TheRoomInstallRegistersTheFamilies) {
    Room_Install();
    const std::vector<const char*> families = Integrity_Families();
    // The name is a std::string, so the comparison with the registered const char* below is by
    // text and not by address.
    for (const std::string name : {"rooms", "layers", "layer effects"})
        EXPECT_NE(std::find_if(families.begin(), families.end(), [&](const char* f) { return name == f; }),
                  families.end())
            << name;
}

} // namespace
