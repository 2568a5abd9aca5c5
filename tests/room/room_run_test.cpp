#include "instance/instances/instance_commands.h"
#include "instance/instances/run_pending.h"
#include "instance/saving/managed_mode.h"
#include "room/layers/layer_manager.h"
#include "room_world.h"
#include "runner/errors/error_report.h"
#include "runtime/errors/kvl_exception.h"
#include "support/heap_countdown.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using world::Entry;
using world::Event;
using world::Object;

namespace {

// Two rooms: rm_first (not persistent) holds two things and the persistent controller; rm_second
// (persistent) holds one thing. Codes: controller Create 1, Room Start 2, Room End 3, Game Start 4;
// thing Create 5, PreCreate 6, Room Start 7; instance codes 10-12, room codes 13 and 14.
GameInfo TwoRooms() {
    GameInfo game;
    game.header.lastInstanceId = 100010;
    game.header.roomOrder = {0, 1};
    ObjectInfo controller =
        Object("ctrl", -1, {Event(0, 0, 1), Event(7, 4, 2), Event(7, 5, 3), Event(7, 2, 4)});
    controller.persistent = true;
    game.objects = {controller, Object("thing", -1, {Event(0, 0, 5), Event(14, 0, 6), Event(7, 4, 7)})};
    RoomInfo first;
    first.name = "rm_first";
    first.creationCode = 13;
    RoomInstanceInfo a = Placed(1, 100001);
    a.creationCode = 10;
    a.preCreateCode = 11;
    RoomInstanceInfo c = Placed(1, 100003);
    c.creationCode = 12;
    first.instances = {a, Placed(0, 100002), c, Placed(-1, 100009)};
    RoomInfo second;
    second.name = "rm_second";
    second.persistent = true;
    second.creationCode = 14;
    second.instances = {Placed(1, 100004)};
    game.rooms = {first, second};
    return game;
}

using RoomRunTest = RoomWorld;

TEST_F(RoomRunTest, TheFirstRoomStartsWithItsCreationOrderAndCreationCode) {
    ASSERT_TRUE(Load(TwoRooms()));
    EXPECT_EQ(Room_Number(), 2);
    EXPECT_STREQ(Room_GetName(1), "rm_second");
    Run_RoomStart(Room_First(), true);
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"6:100001", "11:100001", "5:100001", "10:100001", "1:100002",
                                               "6:100003", "5:100003", "12:100003", "4:100002", "13:-1",
                                               "7:100001", "2:100002", "7:100003"}));
    // Definitions keep their ids and do not move the counter; the negative object was skipped.
    EXPECT_EQ(Run_GetCurrentRoom()->active.count, 3);
    EXPECT_EQ(InstanceMap_Find(100009), nullptr);
    CInstance* made = Command_CreateInstance(1, 0, 0, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 100011);
    for (CInstance* i = Run_GetCurrentRoom()->active.head; i; i = i->roomNext)
        EXPECT_TRUE(i->flags & INSTANCE_CREATED);
}

TEST_F(RoomRunTest, AnErrorInACreationCodeNamesTheObjectOfItsInstance) {
    GameInfo game;
    game.header.roomOrder = {0};
    game.objects = {Object("obj_first"), Object("obj_second")};
    RoomInfo room;
    RoomInstanceInfo second = Placed(1, 100001);
    second.preCreateCode = 10;
    second.creationCode = 11;
    RoomInstanceInfo first = Placed(0, 100002);
    first.creationCode = 12;
    room.instances = {second, first};
    game.rooms = {room};
    ASSERT_TRUE(Load(game));
    std::vector<std::string> reports;
    for (int code : {10, 11, 12})
        world::Hooks()[code] = [&reports](CInstance*, CInstance*) {
            reports.push_back(Error_FormatText(Error_CurrentLocation(), "boom"));
        };
    Run_RoomStart(0, true);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "ERROR in\naction number 1\nof PreCreate Event\nfor object obj_second:\n\n\nboom",
                           "ERROR in\naction number 1\nof Create Event\nfor object obj_second:\n\n\nboom",
                           "ERROR in\naction number 1\nof Create Event\nfor object obj_first:\n\n\nboom"}));
}

TEST_F(RoomRunTest, PersistentInstancesAndRoomsSurviveRoomChanges) {
    ASSERT_TRUE(Load(TwoRooms()));
    Run_RoomStart(Room_First(), true);
    CInstance* controller = InstanceMap_Find(100002);
    ASSERT_NE(controller, nullptr);

    // rm_first -> rm_second: the controller comes along without a second Create.
    Log().clear();
    Run_RoomEnd(false);
    EXPECT_EQ(Run_GetRoomState(0), nullptr); // not persistent: released
    EXPECT_EQ(InstanceMap_Find(100001), nullptr);
    Run_RoomStart(Room_Next(0), false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"3:100002", "6:100004", "5:100004", "14:-1", "7:100004",
                                               "2:100002"}));
    EXPECT_EQ(InstanceMap_Find(100002), controller);
    EXPECT_TRUE(Run_GetCurrentRoom()->active.Contains(controller));
    CInstance* second = InstanceMap_Find(100004);
    CInstance* madeHere = Command_CreateInstance(1, 5, 5, 0);

    // rm_second -> rm_first: rm_first is built again, without a second controller.
    Log().clear();
    Run_RoomEnd(false);
    ASSERT_NE(Run_GetRoomState(1), nullptr);
    EXPECT_EQ(InstanceMap_Find(100004), nullptr); // kept by the room, out of the map meanwhile
    Run_RoomStart(0, false);
    EXPECT_EQ(Run_GetCurrentRoom()->active.count, 3);
    int32_t controllers = 0;
    for (CInstance* i = Run_GetCurrentRoom()->active.head; i; i = i->roomNext)
        if (i->id == 100002) ++controllers;
    EXPECT_EQ(controllers, 1);
    EXPECT_EQ(InstanceMap_Find(100002), controller);

    // Back to the persistent rm_second: its instances are the same, with no Create and no creation code.
    Run_RoomEnd(false);
    Log().clear();
    Run_RoomStart(1, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"7:100004", Entry(7, madeHere->id), "2:100002"}));
    EXPECT_EQ(InstanceMap_Find(100004), second);
    EXPECT_EQ(InstanceMap_Find(madeHere->id), madeHere);
    EXPECT_EQ(Object_Get(1)->ownInstances.count, 2);
}

TEST_F(RoomRunTest, ACarriedInstanceMeetingItsOwnIdInAKeptRoomHandsOverItsStateOnce) {
    ASSERT_TRUE(Load(TwoRooms()));
    Run_RoomStart(1, true); // rm_second is persistent and keeps thing 100004
    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    // A persistent instance of rm_first that happens to carry the id rm_second holds.
    CInstance* carried = InstanceMap_Find(100002);
    ASSERT_NE(carried, nullptr);
    InstanceMap_Remove(carried);
    carried->id = 100004;
    carried->SetPosition(77, 5);
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    CInstance* kept = InstanceMap_Find(100004);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->x, 77);
    EXPECT_EQ(kept->object_index, 0);
    EXPECT_TRUE(kept->flags & INSTANCE_CARRIED_COPIED);
    EXPECT_EQ(Run_GetCurrentRoom()->active.count, 1);
    EXPECT_TRUE(Run_CarriedInstances().empty());
}

// Each instance a room places is kept by the root set: one the set has no room for is not made (the
// room's making fails) rather than made unkept, for the collector to free while the room holds it.
TEST_F(RoomRunTest, APlacedInstanceTheRootSetCannotTakeIsNotMade) {
    ASSERT_TRUE(Load(TwoRooms()));
    // At the edge again for each run: a run whose refusal came after the set grew leaves it room.
    std::optional<gctest::RootSetEdge> edge;
    edge.emplace();
    std::unique_ptr<CRoom> room;
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            room = std::make_unique<CRoom>();
            Run_SetCurrentRoom(room.get());
            room->CreateFromResource(*Room_Data(0), false, true);
        },
        [&](bool) {
            if (!room) return; // the room record itself was refused
            for (CInstance* instance = room->active.head; instance; instance = instance->roomNext)
                EXPECT_NE(GC_GetRootContainer()->kept->Find(instance), nullptr) << "instance " << instance->id;
            Run_SetCurrentRoom(nullptr);
            room.reset();
            edge.reset();
            edge.emplace();
        });
    EXPECT_TRUE(finished);
}

TEST_F(RoomRunTest, GameEndRunsRoomEndGameEndAndCleanUpOfThePersistentOnes) {
    GameInfo game = TwoRooms();
    game.objects[0].events.push_back(Event(7, 3, 20));
    game.objects[0].events.push_back(Event(12, 0, 21));
    game.objects[1].events.push_back(Event(12, 0, 22));
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    Log().clear();
    Run_PendingRoomAction = -100;
    Run_RoomEnd(true);
    // Room End and Game End run although the game is ending; Clean Up for the persistent one, then
    // for the others as the room is released.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"3:100002", "20:100002", "21:100002", "22:100001", "22:100003"}));
    EXPECT_EQ(Run_PendingRoomAction, -100);
    EXPECT_EQ(Run_GetCurrentRoom(), nullptr);
    EXPECT_EQ(Run_CarriedInstances().size(), 1u);
}

// An instance of a managed object made while the managed write guard is raised (a rollback session's
// draw or destroy event): the refusal is raised before anything links the instance, so that a caught
// error leaves nothing of it in the room, in its object's lists or in the id map.
TEST_F(RoomRunTest, AManagedInstanceRefusedByTheWriteGuardIsNotInTheRoom) {
    GameInfo game = TwoRooms();
    ObjectInfo managed = Object("managed", -1, {Event(0, 0, 30)});
    managed.managed = true;
    game.objects.push_back(managed);
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    CLayer* layer = CLayerManager::AddLayer(room, 0, "L");
    const int32_t active = room->active.count;
    const int32_t next = Room_InstanceIds.Peek();
    Log().clear();
    ++g_ManagedWriteGuard.count;
    const std::pair<const char*, std::function<void()>> makers[] = {
        {"at a depth", [&] { room->AddInstanceAtDepth(0, 0, 0, 2); }},
        {"on a layer", [&] { (void)room->AddInstanceOnLayer(0, 0, layer, 2); }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        EXPECT_THROW(make(), QXKVLException);
        EXPECT_EQ(room->active.count, active);
        EXPECT_EQ(Object_Get(2)->ownInstances.count, 0);
        EXPECT_EQ(layer->elementCount, 0);
        for (int32_t id = next; id < Room_InstanceIds.Peek(); ++id)
            EXPECT_EQ(InstanceMap_Find(id), nullptr) << id;
    }
    --g_ManagedWriteGuard.count;
    EXPECT_TRUE(Log().empty());
}

} // namespace
