// A rollback session on a whole writer-made game: a managed player object, made by the session on
// the room's "Instances" layer, moves by its player's input in its Step event. The engine's frame is
// stood in for by a link that runs the room's Step events.
#include "rollback/builtins/rollback_builtins.h"
#include "rollback/rollback_context.h"
#include "rollback/rollback_frame_step.h"

#include "input/input_access.h"
#include "input/input_messages.h"
#include "input/input_step.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/run_pending.h"
#include "instance/saving/managed_mode.h"
#include "room/room_world.h"
#include "runtime/gc/gc_thread.h"
#include "support/builtin_by_name.h"
#include "support/collector_root.h"
#include "support/fake_run_frame.h"
#include "support/heap_failure.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using world::Event;
using world::Object;

namespace {

constexpr int32_t kRightKey = 39;
constexpr int32_t kLeftKey = 37;
void InstallFrame() {
    RollbackRunLink link;
    link.inputStep = [] {
        IO_StartStep();
        return true;
    };
    link.step = [] {
        Event_PerformAll(EVENT_STEP, 0);
        Run_ApplyPendingChanges();
    };
    // The draw part purges the room, as the frame's end-of-frame clean-up does.
    link.drawAndScroll = [] {
        if (CRoom* room = Run_GetCurrentRoom()) room->Clean(false);
    };
    FakeRunFrame::Install(link);
}

// Objects: 0 "player" (managed; Step runs code 1), 1 "crate" (managed; Destroy runs code 2). One room
// with an "Instances" layer holding crate 100001.
constexpr int32_t kCrate = 100001;
GameInfo PlayerGame() {
    GameInfo game;
    game.header.roomOrder = {0};
    game.header.lastInstanceId = 100001;
    ObjectInfo player = Object("player", -1, {Event(EVENT_STEP, 0, 1)});
    player.managed = true;
    ObjectInfo crate = Object("crate", -1, {Event(EVENT_DESTROY, 0, 2)});
    crate.managed = true;
    game.objects = {player, crate};
    RoomInfo room;
    room.name = "rm_arena";
    room.version = 2;
    RoomInstanceInfo placed;
    placed.objectIndex = 1;
    placed.id = kCrate;
    room.instances = {placed};
    RoomLayerInfo instances;
    instances.id = 1;
    instances.type = ROOM_LAYER_INSTANCES;
    instances.name = "Instances";
    instances.instances = {kCrate};
    room.layers = {instances};
    game.rooms = {room};
    return game;
}

class RollbackGameTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        GC_SetThreadSetting(false);
        testroots::InstallCollectorRoot();
        if (Function_FindBuiltin("rollback_create_game") < 0) Rollback_RegisterFunctions();
        Rollback_ResetSession();
        Rollback_Context() = RollbackContext{};
        IO_Init();
        IO_StartStep();
        InstallFrame();
        ASSERT_TRUE(Load(PlayerGame()));
        // The player moves by its own input: right minus left, one pixel a frame.
        world::Hooks()[1] = [](CInstance* self, CInstance*) {
            testvalues::Held input;
            BuiltinByName("rollback_get_input")(input.get(), self, nullptr, 0, nullptr);
            ASSERT_EQ(RValue_GetKind(input.get()), RVK_OBJECT);
            const double right = input->obj->FindVariable("right")->val;
            const double left = input->obj->FindVariable("left")->val;
            self->x += static_cast<float>(right - left);
        };
        Run_RoomStart(Room_First(), true);
    }
    void TearDown() override {
        Rollback_ResetSession();
        Rollback_Context() = RollbackContext{};
        Instance_SetManagedMode(false);
        Run_IncludeManagedInstances();
        FakeRunFrame::Remove();
        IO_Clear();
        RoomWorld::TearDown();
        testroots::RemoveCollectorRoot();
        GC_StopThread();
    }

    static void Frame() {
        ASSERT_NE(FakeRunFrame::FrameHook(), nullptr);
        FakeRunFrame::FrameHook()();
    }
    static CInstance* PlayerInstance(int32_t player) {
        const auto found = Rollback_Context().playerInstances.find(player);
        return found == Rollback_Context().playerInstances.end() ? nullptr : CInstance::Find(found->second);
    }
};

TEST_F(RollbackGameTest, ASyncTestSessionMovesTheManagedPlayerByItsInputWithoutAMismatch) {
    CallBuiltin("rollback_define_player", {testvalues::Real(0)});
    CallBuiltin("rollback_create_game", {testvalues::Real(2)});
    testing::internal::CaptureStderr();
    std::vector<float> xs;
    for (int frame = 0; frame < 120; ++frame) {
        if (frame == 10) IO_OnKeyDown(kRightKey, 0, false);
        if (frame == 40) IO_OnKeyUp(kRightKey, 0);
        if (frame == 60) IO_OnKeyDown(kLeftKey, 0, false);
        if (frame == 70) IO_OnKeyUp(kLeftKey, 0);
        Frame();
        if (CInstance* local = PlayerInstance(0)) xs.push_back(local->x);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // every re-simulated frame gave the same state
    ASSERT_TRUE(Rollback_Context().running);
    ASSERT_EQ(Rollback_Context().playerInstances.size(), 2u);
    CInstance* local = PlayerInstance(0);
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->flags & INSTANCE_MANAGED);
    EXPECT_EQ(local->x, 30 - 10); // thirty frames right, ten left
    EXPECT_EQ(xs.back(), local->x);
    // The other player's instance is driven by the sync test's random input, and exists as well.
    EXPECT_NE(PlayerInstance(1), nullptr);
}

TEST_F(RollbackGameTest, ACrateDestroyedInASyncTestStaysUntilItsFrameIsConfirmed) {
    // The players' step destroys the crate on frame 20 (the second player finds it marked already).
    constexpr uint64_t kDestroyFrame = 20;
    world::Hooks()[1] = [](CInstance* self, CInstance*) {
        if (Rollback_Context().currentFrame == kDestroyFrame) Instance_DestroyTarget(self, self, kCrate, true, false);
    };
    CallBuiltin("rollback_define_player", {testvalues::Real(0)});
    CallBuiltin("rollback_create_game", {testvalues::Real(2)});
    testing::internal::CaptureStderr();
    const CInstance* crate = InstanceMap_Find(kCrate);
    ASSERT_NE(crate, nullptr);
    int64_t purgedAfter = -1;
    for (int frame = 0; frame < 40; ++frame) {
        const uint64_t simulated = Rollback_Context().currentFrame;
        Frame();
        const CInstance* found = InstanceMap_Find(kCrate);
        if (found == nullptr) {
            if (purgedAfter < 0) purgedAfter = static_cast<int64_t>(simulated);
            continue;
        }
        // Until it goes, the crate is the same instance: the rollback to the frame before the
        // destruction found it in the room and did not make another.
        EXPECT_EQ(found, crate) << simulated;
        if (simulated >= kDestroyFrame) {
            EXPECT_TRUE(found->flags & INSTANCE_MARKED) << simulated;
            EXPECT_EQ(found->destroyFrame, static_cast<int64_t>(kDestroyFrame));
            EXPECT_LE(Run_GetConfirmedFrame(), found->destroyFrame) << simulated;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The sync test re-simulated frame 20 from the state before it, in which the crate still lived; it
    // went once a frame after its stamp was confirmed, with one Destroy event.
    EXPECT_EQ(purgedAfter, static_cast<int64_t>(kDestroyFrame) + 1);
    EXPECT_GT(Run_GetConfirmedFrame(), static_cast<int64_t>(kDestroyFrame));
    EXPECT_EQ(std::count(Log().begin(), Log().end(), world::Entry(2, kCrate)), 1);
}

// Joining and leaving rebuild the collision tree; a heap that refuses the new tree ends in the
// out-of-memory answer with the old tree, its mask and the managed mode kept, and the next try goes through.
TEST_F(RollbackGameTest, JoiningOrLeavingOnAFailingHeapAnswersOutOfMemoryAndKeepsTheCollisionTree) {
    // As in the game, small blocks come from the pools: the tree's node block is what meets the failing heap.
    MemoryManager_Enable();
    const auto refusedOnAFailingHeap = [](const char* name) {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        try {
            CallBuiltin(name);
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    };
    const auto managed = [] { return (CollisionTree_ExclusionMask & INSTANCE_MANAGED) != 0; };
    for (const bool joined : {false, true}) {
        const char* name = joined ? "rollback_leave_game" : "rollback_join_game";
        const CollisionRTree* tree = CollisionTree_Get();
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(refusedOnAFailingHeap(name)) << name;
        EXPECT_EQ(CollisionTree_Get(), tree) << name;
        EXPECT_EQ(managed(), joined) << name;
        EXPECT_EQ(g_ManagedInstanceMode, joined) << name;
        CallBuiltin(name);
        EXPECT_NE(CollisionTree_Get(), nullptr) << name;
        EXPECT_EQ(managed(), !joined) << name;
        EXPECT_EQ(g_ManagedInstanceMode, !joined) << name;
    }
}

} // namespace
