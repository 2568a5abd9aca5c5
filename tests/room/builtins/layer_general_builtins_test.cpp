// The general layer built-ins and the shared prologue of the layer family: finding layers, count
// messages, not-found answers, making and ordering layers, their instances, and the target room.
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "layer_builtin_world.h"
#include "room/builtins/room_builtins.h"
#include "room/room_table.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <cstdio>

using testvalues::Held;

namespace {

using LayerGeneralBuiltinsTest = LayerBuiltinWorld;

// Sorts a copy, so a test can compare which events ran without relying on the order in which a
// layer walk meets its instances. Sorting drops nothing: an event that ran twice still shows as
// two equal entries.
std::vector<std::string> SortedLog() {
    std::vector<std::string> log = world::Log();
    std::sort(log.begin(), log.end());
    return log;
}

TEST_F(LayerGeneralBuiltinsTest, LayerArgumentsAreNamesInAnyCaseOrIdsAndTheRoomDefaultsToTheCurrentOne) {
    EXPECT_EQ(Number("layer_get_depth", {"gROUND"}), 100);
    EXPECT_EQ(Number("layer_get_depth", {10.0}), 100);
    // A layer whose name looks like a number separates the two readings of an argument: 5.0 must
    // match the text "5", and the string "5" must match the name too.
    const double five = Number("layer_create", {0.0, "5"});
    EXPECT_EQ(Number("layer_get_id", {5.0}), five);    // the number is taken as the name "5"
    EXPECT_EQ(Number("layer_exists", {"5"}), 1);      // a string is a name, not the id 5
    // Ground has the id 10, yet the text "10" is never tried as an id, and no layer bears that
    // name.
    EXPECT_EQ(Number("layer_exists", {"10"}), 0);
    // Room 99 does not exist, and the built-in stores the number anyway. Only the lookups that
    // follow fall back to the current room.
    Call("layer_set_target_room", {99.0});
    EXPECT_EQ(Number("layer_get_target_room"), 99);
    // Called with no argument it reads none (here a stale value lies where one would be).
    RValue stale = testvalues::Real(1);
    Held ignored;
    // The built-in is called directly because the argument count must be 0 while the pointer still
    // leads to a readable value. Code that read the argument without checking the count would set
    // the target to 1 and fail the next check.
    BuiltinByName("layer_set_target_room")(ignored.get(), nullptr, nullptr, 0, &stale);
    EXPECT_EQ(Number("layer_get_target_room"), 99);
    EXPECT_EQ(Number("layer_exists", {"Ground"}), 1); // a missing target room means the current one
    Call("layer_set_target_room", {1.0});
    // With room 1 as the target the lookup no longer reaches the current room: its "Ground" is not
    // found, while room 1's own layer "Far" is.
    EXPECT_EQ(Number("layer_exists", {"Ground"}), 0);
    EXPECT_EQ(Number("layer_exists", {"far"}), 1);
    Call("layer_reset_target_room");
    EXPECT_EQ(Number("layer_get_target_room"), -1);

    // The target was just reset to -1, so with no current room either there is no room left to
    // search. Each call must then answer -1 and print nothing, unlike a missing layer in a room
    // that exists.
    Run_SetCurrentRoom(nullptr); // no room: silent defaults
    const std::string printed = DebugConsoleOutput([] {
        EXPECT_EQ(Number("layer_get_all"), -1);
        EXPECT_EQ(Numbers("layer_get_id_at_depth", {100.0}), std::vector<double>{-1});
        EXPECT_EQ(Number("layer_get_name", {"Ground"}), -1);
        EXPECT_EQ(Number("layer_depth", {"Ground", 5.0}), -1);
    });
    EXPECT_EQ(printed, "");
    // The fixture's room becomes current again, so that whatever runs after this test finds the
    // state it started from.
    Run_SetCurrentRoom(m_room);
}

TEST_F(LayerGeneralBuiltinsTest, WrongCountsRaiseEachBuiltinsMessage) {
    // The texts are compared whole, because the wording differs from one built-in to the next:
    // some speak of arguments, some of parameters, and the layer_tile ones listed with quotes
    // carry those quotes inside the message.
    const struct {
        const char* name;
        int32_t count;
        const char* message;
    } cases[] = {
        {"layer_get_y", 0, "layer_get_y() - wrong number of arguments"},
        {"layer_x", 1, "layer_x() - wrong number of arguments"},
        {"layer_create", 0, "layer_create() - must have at least 1 argument"},
        {"layer_depth", 1, "layer_depth() - wrong number of parameters"},
        {"layer_destroy_instances", 2, "layer_destroy_instances() - takes one argument"},
        {"layer_element_move", 1, "layer_element_move() - takes two parameters"},
        {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", 0, "layer_get_all_elements() - takes one argument"},
        {"layer_get_element_type", 2, "layer_get_element_type() - takes a single parameter"},
        {"layer_get_id_at_depth", 2, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_name", 0, "layer_get_name() - takes a layer name or ID"},
        {"layer_background_alpha", 1, "layer_background_alpha() - wrong number of arguments"},
        {"layer_sprite_get_x", 0, "layer_sprite_get_x() - wrong number of arguments"},
        {"layer_tile_x", 1, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_get_visible", 0, "\"layer_tile_get_visible\"() - wrong number of arguments"},
        {"layer_tile_region", 1, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters"},
        {"layer_sequence_get_instance", 0, "layer_sequence_get_instance() - wrong number of arguments"},
        {"sequence_instance_exists", 2, "sequence_instance_exists() - wrong number of arguments"},
        {"instance_deactivate_layer", 0, "instance_deactivate_layer() - wrong number of arguments"},
    };
    // Only the number of arguments matters here, so every one is 0.0. For example
    // layer_tile_exists gets three zeros, one more than the two it accepts.
    for (const auto& c : cases)
        EXPECT_EQ(Error(c.name, std::vector<Arg>(static_cast<size_t>(c.count), 0.0)), c.message) << c.name;
    // Muting starts only after the loop, which needs the errors raised to read their messages.
    // From here on a wrong count lets the call return, so that its answer can be checked.
    testvalues::MutedErrors muted;
    EXPECT_EQ(Numbers("layer_get_id_at_depth"), std::vector<double>{-1});
    EXPECT_EQ(Number("layer_sequence_get_headdir"), 1);
    // A muted count error leaves the built-in's default.
    for (const auto& [name, answer] : {std::pair{"layer_get_x", 0.0}, {"layer_get_y", 0.0},
                                       {"layer_get_hspeed", 0.0}, {"layer_get_vspeed", 0.0},
                                       {"layer_get_shader", -1.0}, {"layer_background_get_alpha", -1.0}})
        EXPECT_EQ(Number(name), answer) << name;
}

TEST_F(LayerGeneralBuiltinsTest, MissingLayersAndElementsAnswerEachGettersDefault) {
    // The number 4321 belongs to no layer and no element. The answer is what a script would go on
    // computing with, so it depends on the getter: scales give 1, indices -1 and offsets 0. It
    // need not equal the answer after a muted count error: layer_background_get_alpha gives 0 for
    // a missing element but -1 for a missing argument.
    const struct {
        const char* name;
        double expected;
    } cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_alpha", 0},
        {"layer_background_get_sprite", -1}, {"layer_background_get_index", -1},
        {"layer_background_get_xscale", 1}, {"layer_sprite_get_xscale", 1},
        {"layer_sprite_get_index", -1},      {"layer_tile_get_xscale", 1},
        {"layer_tile_get_sprite", -1},       {"layer_sequence_get_headdir", 1},
        {"layer_sequence_get_headpos", -1},  {"layer_instance_get_instance", -4},
        {"layer_get_x", 0},                  {"layer_get_shader", -1},
        {"layer_get_visible", 0},            {"layer_exists", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.name, {4321.0}), c.expected) << c.name;
    EXPECT_EQ(Numbers("layer_get_id_at_depth", {12345.0}), std::vector<double>{-1});
    // These two misses are reported on the debug console and raise no script error, so the printed
    // text is captured instead of an error. The line feed is part of the message.
    EXPECT_EQ(DebugConsoleOutput([] { Call("layer_get_depth", {"nowhere"}); }),
              "layer_get_depth() - layer not found in current room\n");
    EXPECT_EQ(DebugConsoleOutput([] { Call("layer_get_element_type", {4321.0}); }),
              "layer_get_element_type() - can't find specified element\n");
}

TEST_F(LayerGeneralBuiltinsTest, UnnamedLayersAreNamedByTheirHexIdsAndTakeTheirPlaceByDepth) {
    // Both new layers share depth 100 with Ground (id 10). Among equal depths the newer layer goes
    // last, which gives the order 10, first, second below.
    const double first = Number("layer_create", {100.0});
    const double second = Number("layer_create", {100.0});
    char name[32];
    // The id is written in lowercase hex without padding, so a layer with the id 26 would be
    // called "_layer_1a". The cast is there because %x takes an unsigned value.
    std::snprintf(name, sizeof name, "_layer_%x", static_cast<unsigned>(first));
    EXPECT_EQ(testvalues::TextOf(*Call("layer_get_name", {first})), name);
    EXPECT_EQ(Numbers("layer_get_all"), (std::vector<double>{10, first, second}));
    EXPECT_EQ(Numbers("layer_get_id_at_depth", {100.0}), (std::vector<double>{10, first, second}));
    // An automatic layer is not listed.
    CLayerManager::AddAutomaticLayer(m_room, 100);
    // Four layers now lie at depth 100, but the answer still has three entries.
    EXPECT_EQ(Numbers("layer_get_id_at_depth", {100.0}).size(), 3u);

    // From a larger depth a layer goes before those of its new depth, from a smaller one after them.
    const double deep = Number("layer_create", {200.0, "deep"});
    // The moved layer stops at the edge of the depth 100 group nearest to where it came from.
    // Coming from 200, "deep" lands in front of layer 10; coming from 0, "shallow" lands behind
    // second.
    Call("layer_depth", {deep, 100.0});
    EXPECT_EQ(Numbers("layer_get_all"), (std::vector<double>{deep, 10, first, second}));
    const double shallow = Number("layer_create", {0.0, "shallow"});
    Call("layer_depth", {shallow, 100.0});
    EXPECT_EQ(Numbers("layer_get_all"), (std::vector<double>{deep, 10, first, second, shallow}));

    // A depth or an instance whose conversion destroys the layer: it is read before the layer is found.
    for (const char* builtin : {"layer_depth", "layer_has_instance"}) {
        SCOPED_TRACE(builtin);
        const double doomed = Number("layer_create", {0.0, "doomed"});
        // Turning this struct into a number runs the lambda, which destroys the very layer that
        // the first argument names. The id is captured by value, so the lambda depends on no local
        // of the loop.
        const RValue destroying = testvalues::ConvertingStruct([doomed] { Call("layer_destroy", {doomed}); });
        // The answer itself is not checked. What counts is that the call comes back after its
        // layer has gone and that the layer is not there afterwards.
        Held answer = CallBuiltin(builtin, {testvalues::Real(doomed), destroying});
        EXPECT_EQ(Number("layer_exists", {doomed}), 0);
        // The struct's code sits in shared state, so it is cleared before the next pass sets up
        // its own.
        testvalues::ConvertingStructCode() = nullptr;
    }
}

// A request refused (muted) while layer_create prints a number name makes no layer under another name:
// the call answers -1 and makes nothing, or makes the layer of that name.
TEST_F(LayerGeneralBuiltinsTest, ANameWhoseTextTheHeapRefusesMakesNoLayer) {
    // The layers that exist before the first run. Whatever a run adds is found by taking these ids
    // away from the list read afterwards.
    const std::vector<double> layers = Numbers("layer_get_all");
    const bool ran = heapcountdown::EachSingleRefusal([] { (void)Call("layer_create", {0.0, 5.0}); }, [&](bool) {
        std::vector<double> made = Numbers("layer_get_all");
        std::erase_if(made, [&](double id) { return std::find(layers.begin(), layers.end(), id) != layers.end(); });
        // A failed ASSERT leaves only this lambda, not the whole test, which is why the check is
        // written as a lambda that returns nothing.
        ASSERT_LE(made.size(), 1u);
        if (made.empty()) return;
        // The number 5 is looked up as the name "5", so a layer made under an empty or cut-off
        // name would not be found here and its id would not match.
        EXPECT_EQ(Number("layer_get_id", {"5"}), made[0]) << "a layer made under another name";
        // Each run has to start from the same set of layers. A "5" left behind would be counted as
        // made by the next run.
        Call("layer_destroy", {made[0]});
    });
    EXPECT_TRUE(ran);
}

TEST_F(LayerGeneralBuiltinsTest, DestroyingALayerOrItsInstancesRunsTheirDestroyEvents) {
    // A sprite element shares the layer with the two instances, to show that
    // layer_destroy_instances takes the instances only: the sprite and the layer itself must still
    // be there below.
    const double sprite = Number("layer_sprite_create", {"Ground", 0.0, 0.0, 0.0});
    Call("layer_destroy_instances", {"Ground"});
    EXPECT_EQ(SortedLog(), (std::vector<std::string>{"1:100001", "1:100002"}));
    EXPECT_EQ(Numbers("layer_get_all_elements", {"Ground"}), std::vector<double>{sprite});
    EXPECT_EQ(Number("layer_exists", {"Ground"}), 1);

    // The two entries from the first half would otherwise mix with those of layer_destroy, whose
    // log is compared unsorted and must hold one entry.
    Log().clear();
    // Ground has no instances left, so a new one is made and moved there. Its Destroy event must
    // then run as part of layer_destroy, without a call of its own.
    CInstance* made = m_room->CreateInstance(0, 0, 2);
    Call("layer_add_instance", {"Ground", static_cast<double>(made->id)});
    Call("layer_destroy", {"Ground"});
    EXPECT_EQ(Log(), std::vector<std::string>{world::Entry(1, made->id)});
    EXPECT_EQ(Number("layer_exists", {"Ground"}), 0);
}

TEST_F(LayerGeneralBuiltinsTest, DestroyEventsThatRemoveOtherElementsDoNotDerailTheWalk) {
    // The first instance's Destroy event destroys the second through its layer element.
    world::Hooks()[1] = [](CInstance* self, CInstance*) {
        // The element of 100002 leaves the layer while the built-in is still walking it. A walk
        // that had kept a pointer to that element would go on from a removed record.
        if (self->id == 100001) Instance_DestroyTarget(nullptr, nullptr, 100002, true);
    };
    Call("layer_destroy_instances", {"Ground"});
    // Exactly two entries are expected: a third would mean that 100002 was destroyed once by the
    // hook and again by the walk.
    EXPECT_EQ(SortedLog(), (std::vector<std::string>{"1:100001", "1:100002"}));
    EXPECT_EQ(Numbers("layer_get_all_elements", {"Ground"}), std::vector<double>{});
}

TEST_F(LayerGeneralBuiltinsTest, InstancesOnALayerAreFoundByIdOrByAncestorObject) {
    // The second argument is either an object index or an instance id. Object 0 matches although
    // the instance on Ground is made from a child of it.
    EXPECT_TRUE(Number("layer_has_instance", {"Ground", 0.0}));      // the child's parent
    EXPECT_TRUE(Number("layer_has_instance", {"Ground", 100001.0}));
    const double other = Number("layer_create", {50.0, "other"});
    EXPECT_FALSE(Number("layer_has_instance", {other, 100001.0}));
    EXPECT_FALSE(Number("layer_has_instance", {other, 0.0}));

    // Moved to a layer of depth 300: a new element, and the layer's depth.
    CInstance* child = CInstance::Find(100001);
    // Only the id is kept, not the element, because the move below replaces the element.
    const double before = CLayerManager::FindInstanceEntry(m_room, 100001)->id;
    const double deep = Number("layer_create", {300.0, "deep"});
    // The answer is -1 on success as well, so the result of the move has to be read from the room,
    // as the next checks do.
    EXPECT_EQ(Number("layer_add_instance", {deep, 100001.0}), -1);
    EXPECT_EQ(child->depth, 300);
    const CInstanceLayerElement* element = CLayerManager::FindInstanceEntry(m_room, 100001);
    ASSERT_NE(element, nullptr);
    // layer_add_instance gives the instance a new element, so an element id that a script saved
    // earlier no longer stands for it. layer_element_move, by contrast, keeps the id.
    EXPECT_NE(element->id, before);
    EXPECT_EQ(element->layer->id, deep);
    EXPECT_TRUE(Number("layer_has_instance", {deep, 100001.0}));
    EXPECT_EQ(Error("layer_add_instance", {deep, 123456.0}), "layer_add_instance() - could not find specified instance");
    // This getter takes the element's id, not the instance's. It answers a reference whose lower
    // 32 bits hold the instance id, which is why the 64-bit value is cut down before it is
    // compared.
    Held reference = Call("layer_instance_get_instance", {static_cast<double>(element->id)});
    EXPECT_EQ(RValue_GetKind(reference.get()), RVK_REF);
    EXPECT_EQ(static_cast<int32_t>(reference->v64), 100001);
}

TEST_F(LayerGeneralBuiltinsTest, AddingAnInstanceToItsOwnAutomaticLayerKeepsThatLayer) {
    // Current room: the instance is the only element of its automatic layer.
    CInstance* made = m_room->CreateInstance(0, 0, 2);
    CLayer* own = CLayerManager::GetLayerFromID(m_room, made->layerId);
    // The precondition of the case: the instance sits alone on an automatic layer. Taking it off
    // first and adding it again afterwards would leave that layer empty in between, at the moment
    // it is needed as the target.
    ASSERT_TRUE(own && own->automatic && own->elementCount == 1);
    const int32_t ownId = own->id;
    Call("layer_add_instance", {static_cast<double>(ownId), static_cast<double>(made->id)});
    // The pointers are compared, not just the ids, so a layer that was dropped and made anew under
    // the same id would not pass unless it got the same record.
    ASSERT_EQ(CLayerManager::GetLayerFromID(m_room, ownId), own);
    EXPECT_EQ(made->layerId, ownId);
    EXPECT_EQ(own->elementCount, 1);
    EXPECT_EQ(CLayerManager::FindInstanceEntry(m_room, made->id)->layer, own);
    Instance_DestroyTarget(nullptr, nullptr, made->id, true);
    // A new layer may receive a record that was used before, so it must begin with no elements,
    // whatever the add and the destroy above left behind.
    const double fresh = Number("layer_create", {7.0, "fresh"});
    EXPECT_EQ(Numbers("layer_get_all_elements", {fresh}), std::vector<double>{});

    // Another room: the instance id is already the only element of the target automatic layer.
    Call("layer_set_target_room", {1.0});
    CRoom* far = Room_Data(1);
    const int32_t farId = CLayerManager::AddAutomaticLayer(far, 7)->id;
    // The first call puts the id on the automatic layer, and the second is the case under test.
    // The layer must survive it and hold one element, not two.
    Call("layer_add_instance", {static_cast<double>(farId), 100001.0});
    Call("layer_add_instance", {static_cast<double>(farId), 100001.0});
    const CLayer* kept = CLayerManager::GetLayerFromID(far, farId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->elementCount, 1);
    EXPECT_EQ(CLayerManager::FindInstanceEntry(far, 100001)->layer, kept);
}

TEST_F(LayerGeneralBuiltinsTest, IdCountersAtTheEndOfTheIntRangeStartAgainPastTheIdsInUse) {
    // Both counters are global and outlive this test, so their values are kept and put back at the
    // end.
    const int32_t lastInstance = Room_InstanceIds.Last(), highestLayer = Layer_HighestDataLayerID;
    // Counting on from INT32_MAX would overflow, so the next id has to come from a restart.
    Room_InstanceIds.SetLast(INT32_MAX);
    EXPECT_EQ(m_room->CreateInstance(0, 0, 2)->id, 100003); // 100001 and 100002 are taken
    EXPECT_EQ(m_room->CreateInstance(0, 0, 2)->id, 100004);
    // Layer ids restart at 1. Ground holds 10, so 1 and 2 are free and go to "one" and "two" in
    // that order.
    Layer_HighestDataLayerID = INT32_MAX;
    Call("layer_create", {0.0, "one"});
    EXPECT_EQ(Number("layer_create", {0.0, "two"}), 2);
    EXPECT_EQ(Number("layer_get_id", {"one"}), 1);
    // The checks above are EXPECTs, which do not leave the test, so the counters are put back even
    // after a failed one.
    Room_InstanceIds.SetLast(lastInstance);
    Layer_HighestDataLayerID = highestLayer;
}

TEST_F(LayerGeneralBuiltinsTest, LayerDeactivationStopsAtTheFirstInstanceAlreadyDeactivated) {
    CInstance* child = CInstance::Find(100001);
    CInstance* loner = CInstance::Find(100002);
    // The first instance element is deactivated but not yet moved to the tail by the flush.
    const CLayer* ground = CLayerManager::GetLayerFromID(m_room, 10);
    CInstance* first = LayerElement_BoundInstance(ground->elementHead);
    // Which of the two instances heads the layer is not assumed. The test needs the first one in
    // walk order, because the walk must meet the deactivated one before the other.
    CInstance* second = first == child ? loner : child;
    first->SetDeactivated(true);
    // The walk meets the flagged instance first and stops there, so the one behind it keeps its
    // flag clear. With the first flag removed, the same call below reaches both.
    Call("instance_deactivate_layer", {"Ground"});
    EXPECT_FALSE(second->flags & INSTANCE_DEACTIVATED);
    first->SetDeactivated(false);
    EXPECT_EQ(Number("instance_deactivate_layer", {"Ground"}), 0);
    EXPECT_TRUE(first->flags & INSTANCE_DEACTIVATED);
    EXPECT_TRUE(second->flags & INSTANCE_DEACTIVATED);
    // Deactivation only sets flags. The instances change lists when the pending changes are
    // applied, so the room's counts are read after this call, and the same holds for the
    // activation below.
    Run_ApplyPendingChanges();
    EXPECT_EQ(m_room->deactivated.count, 2);
    Call("instance_activate_layer", {"Ground"});
    Run_ApplyPendingChanges();
    EXPECT_EQ(m_room->active.count, 2);
}

TEST_F(LayerGeneralBuiltinsTest, ElementsMadeInAnotherTargetRoomHaveNoRunTimeState) {
    Call("layer_set_target_room", {1.0});
    const double sprite = Number("layer_sprite_create", {"Far", 1.0, 2.0, 0.0});
    ASSERT_GE(sprite, 0);
    CRoom* far = Room_Data(1);
    const CLayerElement* element = CLayerManager::GetElementFromID(far, static_cast<int32_t>(sprite));
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(element->runtimeReady);
    // Elements are looked up room by room: the id that was just found in room 1 finds nothing in
    // the current room.
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room, static_cast<int32_t>(sprite)), nullptr);
    // An instance is known there by its id only.
    Call("layer_add_instance", {"Far", 100001.0});
    const CInstanceLayerElement* entry = CLayerManager::FindInstanceEntry(far, 100001);
    ASSERT_NE(entry, nullptr);
    // The instance 100001 lives in the current room, so the entry in room 1 must not point at it.
    // Its place on layer 10 here stays unchanged as well.
    EXPECT_EQ(entry->instance, nullptr);
    EXPECT_EQ(CLayerManager::FindInstanceEntry(m_room, 100001)->layer->id, 10); // still on Ground here
    EXPECT_EQ(Number("layer_get_element_type", {sprite}), LAYER_ELEMENT_SPRITE);
}

TEST_F(LayerGeneralBuiltinsTest, ElementsMoveBetweenLayersKeepingTheirIds) {
    const double sprite = Number("layer_sprite_create", {"Ground", 0.0, 0.0, 0.0});
    const double other = Number("layer_create", {5.0, "other"});
    EXPECT_EQ(Number("layer_element_move", {sprite, other}), -1);
    EXPECT_EQ(Number("layer_get_element_layer", {sprite}), other);
    // An instance is moved through its element's id, not its own. The move must also update the
    // layerId stored in the instance, which the next check reads.
    const double element = CLayerManager::FindInstanceEntry(m_room, 100002)->id;
    Call("layer_element_move", {element, other});
    EXPECT_EQ(CInstance::Find(100002)->layerId, other);
    EXPECT_TRUE(Number("layer_has_instance", {other, 100002.0}));
    EXPECT_EQ(DebugConsoleOutput([&] { Call("layer_element_move", {sprite, 999.0}); }),
              "layer_element_move() - can't find target layer\n");
}

// A built-in that converts a struct argument after finding its layer or element would go on with a
// record that the struct's valueOf has sent back to its pool: the arguments are converted first.
TEST_F(LayerGeneralBuiltinsTest, AStructArgumentThatRemovesTheLayerOrElementIsConvertedFirst) {
    struct Case {
        const char* name;
        bool sprite;    // the first argument is a sprite element on the layer, else the layer
        bool otherRoom; // the layer is made in the template of room 1 (the target room)
        // The script error expected from the call, or an empty text where the call must end
        // without one.
        const char* error;
    };
    const Case cases[] = {
        {"layer_add_instance", false, true,
         "layer_add_instance() - could not find specified layer in current room"},
        {"layer_has_instance", false, false, ""},
        {"layer_depth", false, false, ""},
        {"layer_tilemap_exists", false, false, ""},
        {"layer_element_move", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherRoom) Call("layer_set_target_room", {1.0});
        const double layer = Number("layer_create", {50.0, "doomed"});
        const double first = c.sprite ? Number("layer_sprite_create", {layer, 0.0, 0.0, 0.0}) : layer;
        const int32_t layerId = static_cast<int32_t>(layer), spriteId = static_cast<int32_t>(first);
        // Read after the target room was set, so that the struct's code removes the layer or
        // element from the same room in which the built-in looks for it.
        CRoom* room = CLayerManager::GetTargetRoom();
        bool ran = false;
        // The lambda captures by reference. That holds because the locals it uses live until the
        // end of this pass, and the stored code is cleared before then.
        const RValue second = testvalues::ConvertingStruct([&] {
            ran = true;
            if (c.sprite)
                CLayerManager::RemoveElement(room, spriteId, false, false);
            else
                CLayerManager::DestroyLayer(room, layerId);
        });
        EXPECT_EQ(testvalues::ErrorOf([&] {
                      CallBuiltin(c.name, {testvalues::Real(first), second});
                  }),
                  c.error);
        testvalues::ConvertingStructCode() = nullptr;
        // Without this check a built-in that never converted its second argument would pass as
        // well, since nothing would have been removed.
        EXPECT_TRUE(ran);
        // The next pass makes its layer in the current room unless it asks for room 1, so the
        // target must not carry over.
        Call("layer_reset_target_room");
    }
}

// A template room that room_assign replaces while a layer built-in works on it, from a struct argument's
// conversion or from a Destroy event that its layer walk runs, stays whole until the frame's end.
TEST_F(LayerGeneralBuiltinsTest, ATemplateReplacedWhileALayerBuiltinWorksOnItStaysWholeUntilTheFramesEnd) {
    // Registers the room built-ins, room_assign among them, which has to happen before the first
    // call by name.
    Room_InitFunctions();
    // Room 1 made from room 0: its "Ground" names the live instances 100001 and 100002.
    Call("room_assign", {1.0, 0.0});
    Call("layer_set_target_room", {1.0});
    // While layer_create converts its depth, this replaces the template of room 1, the room in
    // which the layer is being made.
    const RValue depth = testvalues::ConvertingStruct([] { Call("room_assign", {1.0, 0.0}); });
    CallBuiltin("layer_create", {depth, *testvalues::Held::Text("made").get()});
    testvalues::ConvertingStructCode() = nullptr;
    // Now the replacement happens inside the walk: each Destroy event that layer_destroy runs
    // swaps the template whose layer is being walked.
    world::Hooks()[1] = [](CInstance*, CInstance*) { Call("room_assign", {1.0, 0.0}); };
    Call("layer_destroy", {"Ground"});
    // Both instances were reached, once each, so the walk went on over the old template's elements
    // to their end.
    EXPECT_EQ(SortedLog(), (std::vector<std::string>{"1:100001", "1:100002"}));
    world::Hooks()[1] = nullptr;
    // Stands for the end of the frame, when the replaced templates are let go. It comes after the
    // last built-in that was still working on one of them.
    Room_ReleaseReplaced();
    // layer_destroy took "Ground" from a template that had been replaced. Room 1 is now the copy
    // made by the last room_assign, so its "Ground" is there again.
    EXPECT_EQ(Number("layer_exists", {"Ground"}), 1) << "the template room 1 is room 0's again";
}

} // namespace
