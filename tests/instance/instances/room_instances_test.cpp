/*
 * Checks how a room gives up its instances: through the purge of dead ones and through unmapping
 * managed ones during rollback. The tests build a small world with scripted objects, set flags and
 * frame counters by hand, then call the room. Results are read from the event log, the list counts
 * and lookup by id. The frame counters are process-wide, so the purge test puts them back at its
 * end.
 */
#include "instance/collision/collision_events.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_commands.h"

using world::Entry;
using world::Event;
using world::Object;

namespace {

using RoomInstancesTest = InstanceWorld;

TEST_F(RoomInstancesTest, ThePurgeFreesDeadInstancesOfBothListsAndRunsDueDeferredDestructions) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(1, 0, 1), Event(12, 0, 2)})}));
    CInstance* deactivatedDead = Create(0);
    CInstance* withDestroy = Create(0);
    CInstance* cleanUpOnly = Create(0);
    CInstance* later = Create(0);
    CInstance* keeper = Create(0);
    deactivatedDead->Deactivate();
    Run_ApplyPendingChanges();
    Instance_Destroy(deactivatedDead);
    // Drops whatever the destroy above logged, so the comparison below holds only what Clean runs.
    Log().clear();
    // The purge limit is the confirmed frame, not the current one.
    Run_FrameNumber = 12;
    Run_SetConfirmedFrame(10);
    const auto mark = [](CInstance* instance, int64_t frame, uint32_t extra) {
        instance->flags |= INSTANCE_MARKED | extra;
        instance->destroyFrame = frame;
        ++Room_MarkedCount;
    };
    mark(withDestroy, 9, INSTANCE_MARKED_DESTROY_EVENT);
    mark(cleanUpOnly, 9, 0);
    mark(later, 10, 0);
    // The ids are copied first because Clean frees instances, whose fields can't be read
    // afterwards.
    const int32_t laterId = later->id, withDestroyId = withDestroy->id, cleanUpId = cleanUpOnly->id;
    m_room->Clean(false);
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(1, withDestroyId), Entry(2, withDestroyId),
                                               Entry(2, cleanUpId)}));
    EXPECT_EQ(m_room->deactivated.count, 0);
    // Five were created: one was deactivated and two had frame 9, below the limit of 10. The one
    // marked at exactly 10 stays with the keeper.
    EXPECT_EQ(m_room->active.count, 2);
    EXPECT_EQ(Room_MarkedCount, 1);
    EXPECT_EQ(CInstance::Find(laterId), later);
    // With the use-current-frame flag the limit is the next frame.
    m_room->Clean(true);
    EXPECT_EQ(CInstance::Find(laterId), nullptr);
    EXPECT_EQ(m_room->active.head, keeper);
    Run_FrameNumber = 0;
    Run_SetConfirmedFrame(0);
}

TEST_F(RoomInstancesTest, ManagedInstancesAreTakenOutAndCollideOutsideTheTreeDuringRollback) {
    const int32_t sprite = BoxSprite(16, 16);
    std::vector<ObjectInfo> objects = {Object("player", -1, {Event(4, 1, 1)}), Object("wall")};
    objects[0].managed = true;
    for (ObjectInfo& object : objects)
        object.sprite = static_cast<uint32_t>(sprite);
    ASSERT_TRUE(LoadObjects(objects));
    Collision_RollbackActive = true;
    CInstance* player = Create(0, 0, 0);
    // The 16 x 16 boxes at (0, 0) and (8, 8) overlap, so the player's collision event has a
    // partner.
    CInstance* wall = Create(1, 8, 8);
    EXPECT_TRUE(player->flags & INSTANCE_MANAGED);
    EXPECT_FALSE(player->flags & INSTANCE_IN_COLLISION_TREE);
    Collision_HandleEvents();
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(1, player->id)}));

    player->SetPersistent(true);
    m_room->UnmapManagedInstances();
    EXPECT_EQ(m_room->active.count, 1);
    EXPECT_EQ(m_room->active.head, wall);
}

} // namespace
