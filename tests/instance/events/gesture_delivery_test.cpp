// The gestures' delivery through the instances: the listed instances get the instance event, every
// instance of an object with it the global one, with the map as event_data; instances made during the
// delivery miss it; an event whose map was refused reaches no one; a map that a script replaced is not
// destroyed.
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "instance/events/gesture_delivery.h"
#include "instance/instance_world.h"
#include "runtime/state/event_data.h"

#include <string>
#include <vector>

using world::Event;
using world::Object;

namespace {

class GestureDeliveryTest : public InstanceWorld {
  protected:
    void TearDown() override {
        DS_FreeAll();
        InstanceWorld::TearDown();
    }
};

TEST_F(GestureDeliveryTest, TheInstanceAndGlobalEventsReachOnlyInstancesThatExistedBefore) {
    // Object 0: tap (code 1) and global tap (code 2); object 1: global tap only (code 3).
    ASSERT_TRUE(LoadObjects({Object("touched", -1, {Event(13, 0, 1), Event(13, 64, 2)}),
                             Object("watcher", -1, {Event(13, 64, 3)})}));
    CInstance* first = Create(0);
    CInstance* second = Create(0);
    CInstance* watcher = Create(1);
    std::vector<int32_t> seenData;
    Hook(1) = [&](CInstance*, CInstance*) {
        seenData.push_back(g_EventDataMap);
        Create(0); // made during the delivery: gets neither event
    };
    const GestureLink link = Instance_GestureLink();
    EXPECT_EQ(link.objectsWithGestures(), 2);
    uint64_t serial = 0;
    const GesturePair pairs[] = {{"gesture", 4}, {"posX", 10}};
    const int32_t map = link.makeMap(pairs, 2, &serial);
    const int32_t ids[] = {first->id, -1, 999999};
    link.deliver(GESTURE_TAP, map, ids, 3);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + std::to_string(first->id), "2:" + std::to_string(first->id),
                                               "2:" + std::to_string(second->id),
                                               "3:" + std::to_string(watcher->id)}));
    EXPECT_EQ(seenData, std::vector<int32_t>{map});
    EXPECT_EQ(g_EventDataMap, -1);
}

// A map that memory refused with null is -1: the event runs no handler, neither the instance's nor the
// global one, since each would find no event_data.
TEST_F(GestureDeliveryTest, AnEventWhoseMapWasRefusedRunsNoHandler) {
    ASSERT_TRUE(LoadObjects({Object("touched", -1, {Event(13, 0, 1), Event(13, 64, 2)})}));
    CInstance* touched = Create(0);
    const int32_t ids[] = {touched->id};
    Instance_GestureLink().deliver(GESTURE_TAP, -1, ids, 1);
    EXPECT_TRUE(Log().empty()) << Log().front();
}

TEST_F(GestureDeliveryTest, AMapReplacedByAScriptIsLeftToIt) {
    const GestureLink link = Instance_GestureLink();
    uint64_t serial = 0;
    const GesturePair pair = {"gesture", 1};
    const int32_t map = link.makeMap(&pair, 1, &serial);
    DS_DestroyMap(map);
    const int32_t scripts = DsMap_CreateFromPairs(1, "mine", 1.0, static_cast<const char*>(nullptr));
    ASSERT_EQ(scripts, map);
    link.destroyMap(map, serial);
    EXPECT_NE(DS_MapTable.Get(scripts), nullptr);
    uint64_t second = 0;
    const int32_t other = link.makeMap(&pair, 1, &second);
    link.destroyMap(other, second);
    EXPECT_EQ(DS_MapTable.Get(other), nullptr);
}

} // namespace
