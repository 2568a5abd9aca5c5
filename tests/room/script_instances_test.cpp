/*
 * Checks that the garbage collector keeps the layer script instance only while Room_Current is
 * set, and that layer and camera scripts run with their own instance as self. Both tests work
 * through globals, so each sets the instance pointers it used back to null at the end.
 */
#include "room/script_instances.h"

#include "instance/instances/instance.h"
#include "room/camera/camera.h"
#include "room/layers/layer_scripts.h"
#include "room/room.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc_roots.h"
#include "support/byte_code_scripts.h"
#include "support/gc_test_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace gctest;

class ScriptInstances : public World {};

std::vector<QXObjectBase*> g_Marked;

// A built-in that notes the self it runs with.
void Mark(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    g_Marked.push_back(self);
    result->kind = RVK_NUMBER;
    result->val = 1;
}

TEST_F(ScriptInstances, AreRootsWhileARoomIsCurrent) {
    GC_AddRootSource(Room_CollectRoots);
    auto* instance = new CInstance(0, 0, 100001, -1, false);
    CWeakRef* watch = Watch(instance);
    LayerScriptInstance = instance;
    CRoom room;
    Room_Current = &room;
    GC_FullCollect();
    EXPECT_TRUE(Alive(watch));

    // The instance pointer is left set on purpose: only the current room changes between the two
    // collections, so the room alone decides whether the instance is a root.
    Room_Current = nullptr;
    GC_FullCollect();
    EXPECT_FALSE(Alive(watch));
    LayerScriptInstance = nullptr;
    GC_RemoveRootSource(Room_CollectRoots);
}

TEST_F(ScriptInstances, LayerAndCameraScriptsOnByteCodeRunOnTheirInstance) {
    Function_FreeTable();
    Function_Add("mark", Mark, 0);
    ByteCodeScripts scripts({"call mark 0\n ret.v\n"});
    ASSERT_TRUE(scripts.Loaded());
    g_Marked.clear();
    RValue script{};
    script.kind = RVK_NUMBER; // script 0 by index
    Layer_RunScript(7, &script, 8, 0);
    // Nothing in this test assigns this pointer beforehand, while the camera instance below is
    // made by hand.
    ASSERT_NE(LayerScriptInstance, nullptr);
    CameraScriptInstance = new CInstance(0, 0, 0, -1, false);
    {
        CCamera camera;
        camera.beginScript = script;
        EXPECT_EQ(camera.RunBeginScript(), CameraScriptRun::Ran);
    }
    // Order matters here: the layer script ran first, then the camera's.
    EXPECT_EQ(g_Marked, (std::vector<QXObjectBase*>{LayerScriptInstance, CameraScriptInstance}));
    LayerScriptInstance = nullptr;
    CameraScriptInstance = nullptr;
    Function_FreeTable();
}

} // namespace
