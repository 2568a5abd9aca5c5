// What the instance layer installs for the layers below it, seen from there: a changed sprite flags the
// boxes of the current room's instances that show it, active or deactivated, and no others, and queues
// them for the collision tree.
#include "instance/collision/collision_events.h"
#include "instance/instance_install.h"
#include "instance/instances/collision_tree.h"
#include "instance_world.h"
#include "sprite/sprite_table.h"

#include <algorithm>
#include <vector>

using world::Event;
using world::Object;

namespace {

class InstanceInstallTest : public InstanceWorld {
  protected:
    void TearDown() override {
        Sprite_SetInstanceMarker(nullptr);
        InstanceWorld::TearDown();
    }
};

TEST_F(InstanceInstallTest, AChangedSpriteFlagsTheBoxesOfTheInstancesShowingIt) {
    const int32_t shown = BoxSprite(8, 8);
    const int32_t other = BoxSprite(4, 4);
    ObjectInfo object = Object("a", -1, {Event(4, 0, 1)}); // a collision event: it takes part in the tree
    object.sprite = static_cast<uint32_t>(shown);
    ASSERT_TRUE(LoadObjects({object}));
    CInstance* active = Create(0);
    CInstance* deactivated = Create(0);
    CInstance* elsewhere = Create(0);
    elsewhere->sprite_index = other;
    deactivated->Deactivate();
    Room_Current->UpdateActiveLists();
    ASSERT_TRUE(Room_Current->deactivated.Contains(deactivated));
    for (CInstance* instance : {active, deactivated, elsewhere})
        instance->ComputeBoundingBox(true);

    Collision_HandleEvents(); // empties the queues
    CInstanceLink* moved = CollisionQueues_Moved();
    ASSERT_EQ(moved->next, moved);

    Instance_Install();
    Sprite_MarkInstancesBBoxDirty(shown);
    EXPECT_TRUE(active->flags & INSTANCE_BBOX_DIRTY);
    EXPECT_TRUE(deactivated->flags & INSTANCE_BBOX_DIRTY);
    EXPECT_FALSE(elsewhere->flags & INSTANCE_BBOX_DIRTY);
    std::vector<CInstanceLink*> queued;
    for (CInstanceLink* link = moved->next; link != moved; link = link->next)
        queued.push_back(link);
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_NE(std::find(queued.begin(), queued.end(), &active->movedLink), queued.end());
    EXPECT_EQ(std::find(queued.begin(), queued.end(), &elsewhere->movedLink), queued.end());
}

} // namespace
