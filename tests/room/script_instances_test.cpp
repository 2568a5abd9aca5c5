#include "room/script_instances.h"

#include "instance/instances/instance.h"
#include "room/room.h"
#include "runtime/values/gc_roots.h"
#include "support/gc_test_world.h"

#include <gtest/gtest.h>

namespace {

using namespace gctest;

class ScriptInstances : public World {};

TEST_F(ScriptInstances, AreRootsWhileARoomIsCurrent) {
    GC_AddRootSource(Room_CollectRoots);
    auto* instance = new CInstance(0, 0, 100001, -1, false);
    CWeakRef* watch = Watch(instance);
    LayerScriptInstance = instance;
    CRoom room;
    Room_Current = &room;
    GC_FullCollect();
    EXPECT_TRUE(Alive(watch));

    Room_Current = nullptr;
    GC_FullCollect();
    EXPECT_FALSE(Alive(watch));
    LayerScriptInstance = nullptr;
    GC_RemoveRootSource(Room_CollectRoots);
}

} // namespace
