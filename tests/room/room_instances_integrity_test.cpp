// The "instances" family as the room layer registers it: it sees the current room, the rooms kept for a
// later visit and the instances carried between rooms, and a game moving between rooms breaks no rule.
#include "base/integrity/integrity_check.h"
#include "room/room_install.h"
#include "room_world.h"

#include <string>

using world::Event;
using world::Object;

namespace {

// rm_kept (persistent) holds a thing (100001) and a persistent carrier (100002); rm_empty holds nothing.
GameInfo KeptRoomAndCarrier() {
    GameInfo game;
    game.header.lastInstanceId = 100010;
    game.header.roomOrder = {0, 1};
    ObjectInfo carrier = Object("carrier");
    carrier.persistent = true;
    game.objects = {carrier, Object("thing")};
    RoomInfo kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {Placed(1, 100001), Placed(0, 100002)};
    RoomInfo empty;
    empty.name = "rm_empty";
    game.rooms = {kept, empty};
    return game;
}

// The rules the family breaks (every family when null), one a line.
std::string Rules(const char* family = "instances") {
    std::string text;
    for (const IntegrityFault& fault : Integrity_Check(family))
        text += fault.rule + "\n";
    return text;
}

using RoomInstancesIntegrityTest = RoomWorld;

TEST_F(RoomInstancesIntegrityTest, TheFamilySeesTheCurrentAndKeptRoomsAndTheCarriedInstances) {
    Room_Install();
    ASSERT_TRUE(Load(KeptRoomAndCarrier()));
    Run_RoomStart(0, true);
    EXPECT_EQ(Rules(), "");
    CInstance* thing = InstanceMap_Find(100001);
    ASSERT_NE(thing, nullptr);

    // In rm_empty the thing waits in the kept rm_kept, and the carrier came along.
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    EXPECT_EQ(Rules(), "");
    CInstance* carrier = InstanceMap_Find(100002);
    ASSERT_NE(carrier, nullptr);
    InstanceMap_Add(thing);
    EXPECT_NE(Rules().find("the instance of a kept room's active list is in the id map"), std::string::npos);
    InstanceMap_Remove(thing);
    Run_CarriedInstances().push_back({carrier, ""});
    EXPECT_NE(Rules().find("on the current room's active list and again on the carried list"),
              std::string::npos);
    Run_CarriedInstances().clear();

    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    EXPECT_EQ(Rules(), "");
}

// A deactivated instance stays in the kept room's deactivated list, on its layer and in the id map (the
// room's next start files only its active instances again): filed exactly while on its layer.
TEST_F(RoomInstancesIntegrityTest, AKeptRoomsDeactivatedInstanceStaysFiledAndOnItsLayer) {
    Room_Install();
    ASSERT_TRUE(Load(KeptRoomAndCarrier()));
    Run_RoomStart(0, true);
    CInstance* thing = InstanceMap_Find(100001);
    ASSERT_NE(thing, nullptr);
    thing->Deactivate();
    Run_ApplyPendingChanges();

    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    EXPECT_EQ(InstanceMap_Find(100001), thing);
    EXPECT_EQ(Rules(nullptr), "");
    InstanceMap_Remove(thing);
    EXPECT_NE(Rules().find("the kept room's deactivated instance is not in the id map under its id"),
              std::string::npos);
    InstanceMap_Add(thing);
    // Filed while on no layer, the next room's start would place it on a layer of that room.
    thing->flags &= ~INSTANCE_ON_LAYER;
    EXPECT_NE(Rules().find("the kept room's deactivated instance is in the id map under its id but on no layer"),
              std::string::npos);
    thing->flags |= INSTANCE_ON_LAYER;

    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    EXPECT_EQ(Rules(nullptr), "");
    thing->Activate();
    Run_ApplyPendingChanges();
    EXPECT_EQ(Rules(nullptr), "");
}

} // namespace
