/*
 * Tests the table of room templates: the play order read from the game data, the templates that
 * are added, duplicated or assigned while the game runs, and the built-ins that read and change
 * them. A test first loads a small game, mostly through LoadRooms, then calls the Room_ functions
 * directly or the built-ins by name and looks at the result through Room_Data. The tables are
 * global, so a test that loads a second game must call Reset and register the chunk readers again
 * first. The memory tests repeat one call with a request refused at a different place each time
 * and compare the table with what it was before the call.
 */
#include "base/memory/memory_manager_control.h"
#include "gfx/surface/app_surface.h"
#include "room/camera/camera_manager.h"
#include "room/builtins/room_builtins.h"
#include "room/room_table.h"
#include "room_world.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <functional>
#include <new>

using world::Object;

namespace {

class RoomTableTest : public RoomWorld {
  protected:
    // The base class empties the tables and registers the chunk readers before the room functions
    // are set up. Tests that call Reset midway repeat only the reader registration, not
    // Room_InitFunctions.
    void SetUp() override {
        RoomWorld::SetUp();
        Room_InitFunctions();
    }

    // A game of count rooms named rm_0 ... with the given order, each with views cameras.
    static bool LoadRooms(int count, std::vector<uint32_t> order, uint8_t version = 17, int views = 0) {
        GameInfo game;
        game.header.bytecodeVersion = version;
        // The entries are room indexes. They need not cover the rooms: tests pass an order with a
        // repeated room, one that leaves a room out and an empty one.
        game.header.roomOrder = std::move(order);
        // The only object, so index 0 is the object that the instance tests place.
        game.objects = {Object("thing")};
        for (int i = 0; i < count; ++i) {
            RoomInfo room;
            room.name = "rm_" + std::to_string(i);
            RoomViewInfo view;
            view.visible = true;
            // With the default of 0 the room is written without views; otherwise it gets identical
            // visible ones.
            room.views.assign(static_cast<size_t>(views), view);
            game.rooms.push_back(room);
        }
        return Load(game);
    }

    // Counts the occupied camera slots. Empty slots may lie between occupied ones, so the whole
    // range is walked, and each comparison adds 0 or 1.
    static int32_t Cameras() {
        int32_t count = 0;
        for (int32_t slot = 0; slot < CCameraManager::SlotCount(); ++slot)
            count += CCameraManager::SlotCamera(slot) != nullptr;
        return count;
    }
};

TEST_F(RoomTableTest, TheOrderIsReadWhereTheByteCodeVersionPutsIt) {
    // The order 2, 0, 1 starts and ends differently from the index order 0, 1, 2, so rooms merely
    // taken by index would give 0 and 2 instead of the expected 2 and 1.
    for (uint8_t version : {7, 9, 10, 11, 12, 13, 14, 17}) {
        // Reset also resets the loader, so the readers are registered after it, in the same
        // sequence as in SetUp.
        Reset();
        Runner_RegisterChunkReaders();
        ASSERT_TRUE(LoadRooms(3, {2, 0, 1}, version)) << int(version);
        EXPECT_EQ(Room_OrderCount(), 3) << int(version);
        EXPECT_EQ(Room_First(), 2) << int(version);
        EXPECT_EQ(Room_Last(), 1) << int(version);
    }
}

TEST_F(RoomTableTest, NextAndPreviousFollowTheOrder) {
    // Positions 0 to 4 hold rooms 0, 3, 1, 3 and 4; room 2 exists but has no position.
    ASSERT_TRUE(LoadRooms(5, {0, 3, 1, 3, 4}));
    // For room 3, next looks past position 3 and finds 4, while previous looks before position 1
    // and finds 0. Room 0 has nothing before it and room 4 nothing after it; they get the answers
    // of a room outside the order, position 3 for previous and position 1 for next, which both
    // hold room 3.
    struct Case {
        int32_t room, next, previous;
    };
    // 3 appears twice: next uses its last occurrence, previous its first. A room outside the order
    // gives the second and the second-to-last entries.
    for (Case c : {Case{0, 3, 3}, Case{3, 4, 0}, Case{1, 3, 3}, Case{2, 3, 3}, Case{4, 3, 3}})
        EXPECT_EQ((std::pair{Room_Next(c.room), Room_Previous(c.room)}), (std::pair{c.next, c.previous}))
            << c.room;
    Reset();
    Runner_RegisterChunkReaders();
    // An order of one entry has neither a second nor a second-to-last entry to fall back on, so
    // both directions answer -1.
    ASSERT_TRUE(LoadRooms(1, {0}));
    EXPECT_EQ(Room_Next(0), -1);
    EXPECT_EQ(Room_Previous(0), -1);
    Reset();
    Runner_RegisterChunkReaders();
    // The room exists, but first and last come from the order, which is empty here.
    ASSERT_TRUE(LoadRooms(1, {}));
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

// A room whose memory is refused at any request on its way into the tables, the refusal raised, leaves
// the tables and the cameras as they were and keeps no block.
TEST_F(RoomTableTest, ARoomRefusedMemoryLeavesTheTablesAsTheyWere) {
    // Two views per room, so that copying a room has cameras to clone and a failed copy has
    // cameras to give back.
    ASSERT_TRUE(LoadRooms(2, {0, 1}, 17, 2));
    const std::function<void()> calls[] = {[] { Room_Add(); }, [] { Room_Duplicate(0); },
                                           [] { (void)Room_Assign(1, 0); }};
    // What a first call makes once and keeps (the collector's owner stack, which a cloned camera's
    // scripts are stored under) is made first.
    for (const std::function<void()>& call : calls)
        call();
    // From here a refused request raises a script error instead of answering null. It is set after
    // the unrestricted first calls.
    MemoryManager_SetOutOfMemoryHandler(heapcountdown::RaiseOutOfMemory);
    for (size_t c = 0; c < std::size(calls); ++c)
        for (int64_t allowed = 0;; ++allowed) {
            const int32_t rooms = Room_Number();
            // Kept as a pointer: a failed assign must leave the very same template in slot 1, not
            // an equal copy.
            const CRoom* assigned = Room_Data(1);
            const int32_t cameras = Cameras();
            const int64_t held = MemoryManager_ThreadBlocksHeld();
            const uint64_t start = MemoryManager_ThreadAllocationCount();
            // Lets this many requests through and refuses after that, so successive rounds fail
            // one request later each time.
            MemoryManager_SetThreadHeapCountdown(allowed);
            try {
                calls[c]();
            } catch (const QXKVLException&) {
            }
            // Switched off before the checks, which may themselves need memory.
            MemoryManager_SetThreadHeapCountdown(-1);
            // The call stayed within its allowance, so nothing was refused and it ran to its end.
            // If a call needs 12 requests, the rounds allowing 0 to 11 are checked below and the
            // round allowing 12 ends the loop.
            if (MemoryManager_ThreadAllocationCount() - start <= static_cast<uint64_t>(allowed)) break;
            ASSERT_EQ(Room_Number(), rooms) << c << " at request " << allowed;
            // The index just past the end must still have no room behind it, which would show a
            // name stored ahead of the count.
            EXPECT_STREQ(Room_GetName(rooms), "<undefined>") << c << " at request " << allowed;
            EXPECT_EQ(Room_Data(1), assigned) << c << " at request " << allowed;
            EXPECT_EQ(Cameras(), cameras) << c << " at request " << allowed;
            EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << c << " at request " << allowed;
        }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    // Two loaded rooms, two from the unrestricted add and duplicate, and two from the rounds that
    // completed. Assign replaces a template and adds none.
    EXPECT_EQ(Room_Number(), 6);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
}

// Each single request of an added room refused, not raised: the room is not added, or it is added whole,
// its layer maps able to take entries.
TEST_F(RoomTableTest, ARoomWithOneRefusalIsAddedWholeOrNotAtAll) {
    ASSERT_TRUE(LoadRooms(2, {0, 1}, 17, 2));
    Room_Add();
    int32_t rooms = Room_Number();
    const bool ran = heapcountdown::EachSingleRefusal(
        [&] {
            // Taken anew in each run, because a run that succeeds makes the table longer. It is
            // also the index the added room will have.
            rooms = Room_Number();
            try {
                Room_Add();
            } catch (const std::bad_alloc&) {
            }
        },
        [&](bool) {
            // An unchanged count is the "not at all" outcome; otherwise the new room must pass the
            // checks below.
            if (Room_Number() == rooms) return;
            const CRoom* added = Room_Data(rooms);
            ASSERT_NE(added, nullptr);
            // A map with capacity 0 has no place for an entry, so a refusal while the maps were
            // being made would show here.
            EXPECT_GT(added->layers.layerMap.Capacity(), 0);
            EXPECT_GT(added->layers.elementMap.Capacity(), 0);
            EXPECT_GT(added->layers.instanceMap.Capacity(), 0);
        });
    EXPECT_TRUE(ran);
}

// A template with layers and sprite elements, duplicated with each single request refused (answered
// with null), or raising from each request on: the duplicate is not added, or it is added whole, every
// layer and element found by its id, and its maps take new layers, elements and instances.
TEST_F(RoomTableTest, ADuplicateRefusedMemoryIsAddedWholeOrNotAtAll) {
    ASSERT_TRUE(LoadRooms(1, {0}));
    CRoom* source = Room_Data(0);
    std::vector<int32_t> layers, elements;
    // Two layers with two sprite elements each. Their ids are recorded because the duplicate keeps
    // them, so the same ids are looked up in the copy.
    for (int32_t depth : {10, 20}) {
        CLayer* layer = CLayerManager::AddLayer(source, depth, nullptr);
        layers.push_back(layer->id);
        for (int i = 0; i < 2; ++i)
            elements.push_back(CLayerManager::AddNewElement(source, layer, Layer_Pools().sprites.Take(), false));
    }
    int32_t rooms = Room_Number();
    auto duplicate = [&] {
        rooms = Room_Number();
        Room_Duplicate(0);
    };
    auto check = [&](bool threw) {
        if (Room_Number() == rooms) return;
        // A call that raised must not have added the room as well.
        EXPECT_FALSE(threw);
        CRoom* added = Room_Data(rooms);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->layers.count, 2);
        for (int32_t id : layers)
            EXPECT_NE(CLayerManager::GetLayerFromID(added, id), nullptr) << "layer " << id;
        for (int32_t id : elements)
            EXPECT_NE(CLayerManager::GetElementFromID(added, id), nullptr) << "element " << id;
        // Comes last because it puts a third layer into the duplicate, which would upset the count
        // of 2 above. The template itself is not touched, so the next run copies the same content.
        ExpectTakesLayersAndElements(added, 100500);
    };
    // The first pass answers a single request with null, the second raises a script error from a
    // request onwards. Both share the table, which keeps the duplicates that succeeded.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(duplicate, check));
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(duplicate, check, heapcountdown::Answer::ScriptError));
}

TEST_F(RoomTableTest, AddAndDuplicateNameTheirRoomsByIndexAndInstanceAddCountsUp) {
    ASSERT_TRUE(LoadRooms(5, {0, 1, 2, 3, 4}));
    EXPECT_EQ(CallBuiltinNumber("room_add"), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(CallBuiltinNumber("room_duplicate", Reals({0})), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    // There is no room 40 to copy, so the answer is -1 instead of an index.
    EXPECT_EQ(CallBuiltinNumber("room_duplicate", Reals({40})), -1);
    EXPECT_EQ(Room_Data(5)->definition->speed, 30);

    // Ids continue from the last one given out, so the expected ids are relative to it.
    const int32_t last = Room_InstanceIds.Last();
    testvalues::Held firstHeld = CallBuiltin("room_instance_add", Reals({5, 10.7, -3.2, 0}));
    testvalues::Held secondHeld = CallBuiltin("room_instance_add", Reals({5, 0, 0, 0}));
    const RValue& first = *firstHeld.get();
    const RValue& second = *secondHeld.get();
    EXPECT_EQ(first.kind, RVK_REF);
    // The reference carries 0x7FF8 in its top 16 bits and the instance id in its low 32 bits,
    // which the casts below extract.
    EXPECT_EQ(first.v64 >> 48, 0x7FF8);
    EXPECT_EQ(static_cast<int32_t>(first.v64), last + 1);
    EXPECT_EQ(static_cast<int32_t>(second.v64), last + 2);
    // A missing room still yields a reference, with id -1, so the caller gets the same kind of
    // value either way.
    testvalues::Held missingHeld = CallBuiltin("room_instance_add", Reals({40, 0, 0, 0}));
    const RValue& missing = *missingHeld.get();
    EXPECT_EQ(missing.kind, RVK_REF);
    EXPECT_EQ(static_cast<int32_t>(missing.v64), -1);
    // Positions are cut towards zero: 10.7 becomes 10 and -3.2 becomes -3, where rounding down
    // would give -4.
    const RoomInstanceDefinition& added = (*Room_Data(5)->instanceDefinitions)[0];
    EXPECT_EQ(added.x, 10);
    EXPECT_EQ(added.y, -3);
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);

    // The duplicate has its own copy: adding to the source leaves it alone.
    CallBuiltin("room_instance_add", Reals({0, 1, 1, 0}));
    EXPECT_EQ(Room_Data(6)->instanceDefinitions->size(), 0u);
    CallBuiltin("room_instance_clear", Reals({5}));
    // Clearing drops the list itself, unlike room 6 above, whose list exists but is empty. Code
    // that reads the definitions must therefore expect a null pointer.
    EXPECT_EQ(Room_Data(5)->instanceDefinitions, nullptr);
}

// room_instance_add at each refusal of the memory its longer list takes: the list and the last instance
// id stay as they were, or both take the new definition.
TEST_F(RoomTableTest, ARefusedInstanceAddKeepsTheListAndTheLastId) {
    ASSERT_TRUE(LoadRooms(2, {0, 1}));
    CRoom* room = Room_Data(1);
    // One definition is present from the start, so a failed add has something to preserve and a
    // last id to compare with.
    room->AddInstanceDefinition(3, 4, 0);
    heapcountdown::EachRefusal(
        [&] { room->AddInstanceDefinition(5, 6, 0); },
        [&](const heapcountdown::Run& run) {
            const size_t count = room->instanceDefinitions->size();
            if (run.ending == heapcountdown::Ending::Completed) {
                ASSERT_EQ(count, 2u);
                EXPECT_EQ(room->instanceDefinitions->back().id, Room_InstanceIds.Last());
            } else {
                // The last id must still be that of the remaining definition; an id taken before
                // the refusal would leave Last one ahead.
                ASSERT_EQ(count, 1u);
                EXPECT_EQ(room->instanceDefinitions->back().id, Room_InstanceIds.Last()) << "no id burnt";
            }
            // Back to one definition for the next run.
            auto one = std::make_shared<RoomInstanceDefinitions>(1, room->instanceDefinitions->front());
            // The first definition is copied into the new list before the old list is let go by
            // this assignment.
            room->instanceDefinitions = std::move(one);
            // Without this, the last id would stay ahead after a completed run, and the comparison
            // after the next refused run would fail.
            Room_InstanceIds.SetLast(room->instanceDefinitions->front().id);
        });
}

TEST_F(RoomTableTest, SettersChangeTemplatesAndGettersAnswerDefaultsForMissingRoomsAndViews) {
    ASSERT_TRUE(LoadRooms(2, {0, 1}));
    EXPECT_EQ(CallBuiltinNumber("room_exists", Reals({1})), 1);
    EXPECT_EQ(CallBuiltinNumber("room_exists", Reals({2})), 0);
    CallBuiltin("room_set_width", Reals({1, 800}));
    CallBuiltin("room_set_persistent", Reals({1, 1}));
    // The final 0 is the flag that shows the colour: the colour is stored although showing it is
    // turned off.
    CallBuiltin("room_set_background_colour", Reals({1, 0xABCDEF, 0}));
    CallBuiltin("room_set_view_enabled", Reals({1, 1}));
    // The rooms were loaded without views, yet views 2 and 3 of the template can be set.
    CallBuiltin("room_set_viewport", Reals({1, 2, 1, 10, 20, 300, 400}));
    // View 8 is out of range and room 9 below does not exist; both calls are ignored without an
    // error.
    CallBuiltin("room_set_viewport", Reals({1, 8, 1, 10, 20, 300, 400}));
    CallBuiltin("room_set_camera", Reals({1, 3, 7}));
    CallBuiltin("room_set_width", Reals({9, 800}));
    const CRoom* room = Room_Data(1);
    EXPECT_EQ(room->width, 800);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->backgroundColour, 0xABCDEFu);
    EXPECT_FALSE(room->showBackgroundColour);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_EQ(CallBuiltinNumber("room_get_camera", Reals({1, 3})), 7);
    EXPECT_EQ(CallBuiltinNumber("room_get_camera", Reals({1, -1})), -1);
    EXPECT_EQ(CallBuiltinNumber("room_get_camera", Reals({9, 0})), -1);
    // The array holds the five values in the sequence room_set_viewport took them. A view outside
    // the range gives five zeros, not an empty array.
    for (std::pair<double, std::vector<double>> c : {std::pair{2.0, std::vector<double>{1, 10, 20, 300, 400}},
                                                     std::pair{8.0, std::vector<double>{0, 0, 0, 0, 0}},
                                                     std::pair{-1.0, std::vector<double>{0, 0, 0, 0, 0}}}) {
        testvalues::Held viewport = CallBuiltin("room_get_viewport", Reals({1, c.first}));
        ASSERT_EQ(viewport.get()->kind, RVK_ARRAY);
        std::vector<double> values;
        for (int32_t i = 0; i < RefArray_GetLength(viewport.get()->arr); ++i)
            values.push_back(RefArray_GetItem(viewport.get()->arr, i)->val);
        EXPECT_EQ(values, c.second) << c.first;
    }
    testvalues::Held name = CallBuiltin("room_get_name", Reals({7}));
    EXPECT_STREQ(RValue_StringOrEmpty(name.get()), "<undefined>");
    // Unlike the getters, assigning from a missing room raises an error: room 0 exists, the source
    // 9 does not.
    EXPECT_EQ(testvalues::ErrorOf([] {
                  CallBuiltin("room_assign", Reals({0, 9}));
              }),
              "Error assigning a room.");
}

TEST_F(RoomTableTest, FreeingTheTemplatesBeforeALoadPutsTheGuiSettingsBack) {
    ASSERT_TRUE(LoadRooms(2, {0, 1}));
    // A reference to the shared settings, so the reads after the call see what it put back.
    GuiState& gui = GR_Gui();
    gui.width = 320;
    gui.height = 200;
    gui.maximise = true;
    gui.xScale = gui.yScale = 2;
    gui.xOffset = gui.yOffset = 8;
    Room_FreeResources();
    EXPECT_EQ(Room_Number(), 0);
    EXPECT_EQ(Room_OrderCount(), 0);
    // A freshly constructed state supplies the expected values, so the test follows any change to
    // the defaults.
    const GuiState start;
    EXPECT_EQ((std::pair{gui.width, gui.height}), (std::pair{start.width, start.height}));
    EXPECT_EQ(gui.maximise, start.maximise);
    EXPECT_EQ((std::pair{gui.xScale, gui.yScale}), (std::pair{start.xScale, start.yScale}));
    EXPECT_EQ((std::pair{gui.xOffset, gui.yOffset}), (std::pair{start.xOffset, start.yOffset}));
}

TEST_F(RoomTableTest, AnAssignedRoomTakesTheSourcesSettingsAndDefinitions) {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    game.objects = {Object("thing")};
    RoomInfo a, b;
    a.name = "rm_a";
    a.width = 1000;
    // Only rm_a places this instance, so finding it after entering room 1 proves that the
    // definitions were taken over.
    a.instances = {Placed(0, 100001)};
    b.name = "rm_b";
    game.rooms = {a, b};
    ASSERT_TRUE(Load(game));
    // The first argument is the room that changes, the second its source. The target keeps its own
    // name.
    CallBuiltin("room_assign", Reals({1, 0}));
    EXPECT_EQ(Room_Data(1)->width, 1000);
    EXPECT_EQ(Room_Data(1)->name, "rm_b");
    EXPECT_EQ(InstanceMap_Find(100001), nullptr); // made only when the room is entered
    Run_RoomStart(1, true);
    EXPECT_NE(InstanceMap_Find(100001), nullptr);
}

// A struct argument whose conversion assigns the room a setter was given: the setter reads its arguments
// before it takes the room, so its value lands in the new template; the replaced one is deleted at the
// frame's end.
TEST_F(RoomTableTest, ASetterWhoseArgumentAssignsItsRoomSetsTheNewTemplate) {
    ASSERT_TRUE(LoadRooms(2, {0, 1}));
    // Gives room 0 a size by which a template assigned from it can be recognised.
    CallBuiltin("room_set_width", Reals({0, 640}));
    CallBuiltin("room_set_height", Reals({0, 480}));
    // Converting this struct to a number runs the assignment and yields 0. A call with several
    // such arguments replaces the template several times.
    const RValue assign = testvalues::ConvertingStruct([] { CallBuiltin("room_assign", Reals({1, 0})); });
    const RValue one = testvalues::Real(1), zero = testvalues::Real(0);
    const struct {
        const char* name;
        std::vector<RValue> args;
    } setters[] = {
        {"room_set_width", {one, assign}},
        {"room_set_height", {one, assign}},
        {"room_set_caption", {one, assign}},
        {"room_set_persistent", {one, assign}},
        {"room_set_background_colour", {one, assign, assign}},
        {"room_set_view_enabled", {one, assign}},
        {"room_set_viewport", {one, zero, assign, assign, assign, assign, assign}},
        {"room_set_camera", {one, zero, assign}},
        {"room_instance_add", {one, assign, assign, zero}},
        {"room_get_viewport", {one, assign}},
        {"room_get_camera", {one, assign}},
    };
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.name);
        const CRoom* before = Room_Data(1);
        CallBuiltin(setter.name, setter.args);
        // Comparing addresses is reliable because replaced templates stay allocated until
        // Room_ReleaseReplaced, so a new one cannot reuse the address of the old.
        EXPECT_NE(Room_Data(1), before) << "the argument assigned the room";
    }
    // The 0 that room_set_width stored went with its template when the next setter's argument
    // assigned the room again.
    EXPECT_EQ(Room_Data(1)->width, 640) << "the last template made from room 0";
    // The conversion makes a template of height 480, then the setter writes 0 into it. Had the
    // setter taken the room first, the 0 would have gone into the replaced template and the height
    // would read 480.
    CallBuiltin("room_set_height", {one, assign});
    EXPECT_EQ(Room_Data(1)->height, 0) << "the value landed in the new template, made with room 0's 480";
    // No frame ends in this test, so the replaced templates are released by hand.
    Room_ReleaseReplaced();
    testvalues::ConvertingStructCode() = nullptr;
}

} // namespace
