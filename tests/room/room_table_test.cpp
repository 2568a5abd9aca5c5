#include "room/room_builtins.h"
#include "room_world.h"
#include "runtime/code_function.h"
#include "runtime/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

using world::Object;

namespace {

class RoomTableTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Room_InitFunctions();
    }

    // A game of count rooms named rm_0 ... with the given order.
    static bool LoadRooms(int count, std::vector<uint32_t> order, uint8_t version = 17) {
        GameInfo game;
        game.header.bytecodeVersion = version;
        game.header.roomOrder = std::move(order);
        game.objects = {Object("thing")};
        for (int i = 0; i < count; ++i) {
            RoomInfo room;
            room.name = "rm_" + std::to_string(i);
            game.rooms.push_back(room);
        }
        return Load(game);
    }

    static RValue Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i)
            RValue_SetReal(&args[i], numbers[i]);
        RValue result{};
        result.kind = RVK_UNDEFINED;
        BuiltinByName(name)(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    static double Number(const char* name, std::vector<double> numbers) { return Call(name, numbers).val; }
};

TEST_F(RoomTableTest, TheOrderIsReadWhereTheByteCodeVersionPutsIt) {
    for (uint8_t version : {7, 9, 10, 11, 12, 13, 14, 17}) {
        Reset();
        Runner_RegisterChunkReaders();
        ASSERT_TRUE(LoadRooms(3, {2, 0, 1}, version)) << int(version);
        EXPECT_EQ(Room_OrderCount(), 3) << int(version);
        EXPECT_EQ(Room_First(), 2) << int(version);
        EXPECT_EQ(Room_Last(), 1) << int(version);
    }
}

TEST_F(RoomTableTest, NextAndPreviousFollowTheOrder) {
    ASSERT_TRUE(LoadRooms(5, {0, 3, 1, 3, 4}));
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
    ASSERT_TRUE(LoadRooms(1, {0}));
    EXPECT_EQ(Room_Next(0), -1);
    EXPECT_EQ(Room_Previous(0), -1);
    Reset();
    Runner_RegisterChunkReaders();
    ASSERT_TRUE(LoadRooms(1, {}));
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

TEST_F(RoomTableTest, AddAndDuplicateNameTheirRoomsByIndexAndInstanceAddCountsUp) {
    ASSERT_TRUE(LoadRooms(5, {0, 1, 2, 3, 4}));
    EXPECT_EQ(Number("room_add", {}), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Number("room_duplicate", {0}), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(Number("room_duplicate", {40}), -1);
    EXPECT_EQ(Room_Data(5)->definition->speed, 30);

    const int32_t last = Room_LastInstanceID;
    const RValue first = Call("room_instance_add", {5, 10.7, -3.2, 0});
    const RValue second = Call("room_instance_add", {5, 0, 0, 0});
    EXPECT_EQ(first.kind, RVK_REF);
    EXPECT_EQ(first.v64 >> 48, 0x7FF8);
    EXPECT_EQ(static_cast<int32_t>(first.v64), last + 1);
    EXPECT_EQ(static_cast<int32_t>(second.v64), last + 2);
    const RValue missing = Call("room_instance_add", {40, 0, 0, 0});
    EXPECT_EQ(missing.kind, RVK_REF);
    EXPECT_EQ(static_cast<int32_t>(missing.v64), -1);
    const RoomInstanceDefinition& added = (*Room_Data(5)->instanceDefinitions)[0];
    EXPECT_EQ(added.x, 10);
    EXPECT_EQ(added.y, -3);
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);

    // The duplicate has its own copy: adding to the source leaves it alone.
    Call("room_instance_add", {0, 1, 1, 0});
    EXPECT_EQ(Room_Data(6)->instanceDefinitions->size(), 0u);
    Call("room_instance_clear", {5});
    EXPECT_EQ(Room_Data(5)->instanceDefinitions, nullptr);
}

TEST_F(RoomTableTest, SettersChangeTemplatesAndGettersAnswerDefaultsForMissingRoomsAndViews) {
    ASSERT_TRUE(LoadRooms(2, {0, 1}));
    EXPECT_EQ(Number("room_exists", {1}), 1);
    EXPECT_EQ(Number("room_exists", {2}), 0);
    Call("room_set_width", {1, 800});
    Call("room_set_persistent", {1, 1});
    Call("room_set_background_colour", {1, 0xABCDEF, 0});
    Call("room_set_view_enabled", {1, 1});
    Call("room_set_viewport", {1, 2, 1, 10, 20, 300, 400});
    Call("room_set_viewport", {1, 8, 1, 10, 20, 300, 400});
    Call("room_set_camera", {1, 3, 7});
    Call("room_set_width", {9, 800});
    const CRoom* room = Room_Data(1);
    EXPECT_EQ(room->width, 800);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->backgroundColour, 0xABCDEFu);
    EXPECT_FALSE(room->showBackgroundColour);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_EQ(Number("room_get_camera", {1, 3}), 7);
    EXPECT_EQ(Number("room_get_camera", {1, -1}), -1);
    EXPECT_EQ(Number("room_get_camera", {9, 0}), -1);
    for (std::pair<double, std::vector<double>> c : {std::pair{2.0, std::vector<double>{1, 10, 20, 300, 400}},
                                                     std::pair{8.0, std::vector<double>{0, 0, 0, 0, 0}},
                                                     std::pair{-1.0, std::vector<double>{0, 0, 0, 0, 0}}}) {
        RValue viewport = Call("room_get_viewport", {1, c.first});
        ASSERT_EQ(viewport.kind, RVK_ARRAY);
        std::vector<double> values;
        for (int32_t i = 0; i < RefArray_GetLength(viewport.arr); ++i)
            values.push_back(RefArray_GetItem(viewport.arr, i)->val);
        EXPECT_EQ(values, c.second) << c.first;
        RValue_Free(&viewport);
    }
    RValue name = Call("room_get_name", {7});
    EXPECT_STREQ(RValue_StringOrEmpty(&name), "<undefined>");
    RValue_Free(&name);
    EXPECT_EQ(testvalues::ErrorOf([] { Call("room_assign", {0, 9}); }), "Error assigning a room.");
}

TEST_F(RoomTableTest, AnAssignedRoomTakesTheSourcesSettingsAndDefinitions) {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    game.objects = {Object("thing")};
    RoomInfo a, b;
    a.name = "rm_a";
    a.width = 1000;
    a.instances = {Placed(0, 100001)};
    b.name = "rm_b";
    game.rooms = {a, b};
    ASSERT_TRUE(Load(game));
    Call("room_assign", {1, 0});
    EXPECT_EQ(Room_Data(1)->width, 1000);
    EXPECT_EQ(Room_Data(1)->name, "rm_b");
    EXPECT_EQ(InstanceMap_Find(100001), nullptr); // made only when the room is entered
    Run_RoomStart(1, true);
    EXPECT_NE(InstanceMap_Find(100001), nullptr);
}

} // namespace
