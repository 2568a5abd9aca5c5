/*
 * Calls the collector's script functions by name, as builtins filling an RValue result, and
 * compares their answers with the collector's own state in g_GC. The fixture builds a collector
 * world per test, Call runs a function without self or other, and Member reads a number out of the
 * statistics struct. Objects that must outlive a collection are stored in slots of the global
 * object, since a local RValue is not what keeps them here. The last test refuses memory during
 * the call and checks the owner stack after each attempt.
 */
#include "script/builtins/gc_builtins.h"

#include "runtime/registries/code_function.h"
#include "runtime/gc/gc_state.h"
#include "support/builtin_by_name.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gctest;

class GCBuiltins : public World {
  protected:
    void SetUp() override {
        World::SetUp();
        // SetUp runs before each test, so registration is skipped when the name is already in the
        // registry.
        if (Function_FindBuiltin("gc_get_stats") < 0) GC_InitFunctions();
    }

    RValue Call(const char* name, RValue* args = nullptr, int32_t argc = 0) {
        const BuiltinFunctionPtr function = BuiltinByName(name);
        RValue result = Undefined();
        function(&result, nullptr, nullptr, argc, args);
        return result;
    }

    // A missing member records a failure and answers -1, so the test goes on without reading
    // through null.
    double Member(QXObjectBase* stats, const char* name) {
        const RValue* value = stats->FindVariable(name);
        EXPECT_NE(value, nullptr) << name;
        return value != nullptr ? value->val : -1;
    }
};

TEST_F(GCBuiltins, SwitchesAndBudget) {
    RValue off{};
    off.kind = RVK_BOOL;
    Call("gc_enable", &off, 1);
    EXPECT_EQ(Call("gc_is_enabled").val, 0.0);
    off.val = 1;
    Call("gc_enable", &off, 1);
    EXPECT_EQ(Call("gc_is_enabled").val, 1.0);

    // A negative budget is clamped: -5 goes in as a number and 0 comes back as a 64-bit integer,
    // hence v64 rather than val.
    RValue budget{};
    budget.kind = RVK_NUMBER;
    budget.val = -5;
    Call("gc_target_frame_time", &budget, 1);
    const RValue answer = Call("gc_get_target_frame_time");
    EXPECT_EQ(answer.kind, static_cast<uint32_t>(RVK_INT64));
    EXPECT_EQ(answer.v64, 0);

    // gc_collect only leaves a request; the GC_Collect(-1) after it does the work, on generation
    // 3.
    Call("gc_collect");
    EXPECT_TRUE(g_GC.collectionRequested);
    GC_Collect(-1);
    EXPECT_EQ(g_GC.lastCollectedGeneration, 3);
}

TEST_F(GCBuiltins, StatsReportTheLastCollectionOfThisFrame) {
    for (int i = 0; i < 10; ++i)
        NewStruct();
    // The eleventh struct is reachable from the global object, so exactly the ten loose ones are
    // collected.
    Store(global, 1, NewStruct());
    GC_Collect(1);
    RValue stats = Call("gc_get_stats");
    ASSERT_EQ(stats.kind, static_cast<uint32_t>(RVK_OBJECT));
    Store(global, 2, stats.obj);
    EXPECT_EQ(Member(stats.obj, "objects_collected"), 10.0);
    EXPECT_GT(Member(stats.obj, "objects_touched"), 0.0);
    EXPECT_EQ(Member(stats.obj, "generation_collected"), 1.0);
    EXPECT_EQ(Member(stats.obj, "num_generations"), 5.0);
    const RValue* counts = stats.obj->FindVariable("num_objects_in_generation");
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(counts->kind, static_cast<uint32_t>(RVK_ARRAY));
    ASSERT_EQ(counts->arr->length, 5);
    EXPECT_EQ(counts->arr->items[4].val, GC_CountGeneration(4));
    EXPECT_EQ(counts->arr->items[0].val + counts->arr->items[4].val, GC_GetLiveCount())
        << "every object is new or was made while loading";

    GC_SetFrameWorkEnabled(false);
    GC_Collect(-1); // no collection completes in this frame
    GC_SetFrameWorkEnabled(true);
    RValue quiet = Call("gc_get_stats");
    for (const char* key : {"objects_touched", "objects_collected", "traversal_time"})
        EXPECT_EQ(Member(quiet.obj, key), 0.0) << key;
}

// gc_get_stats refused its memory at each request in turn, answered null or raised: the owner it pushes
// for its writes is popped, and an owner pushed before the call stays on top.
TEST_F(GCBuiltins, StatsRefusedMemoryLeaveTheOwnerStackAsItWas) {
    GC_PushOwner(global);
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // Gathered over all attempts, so that a run in which no refusal ever raised cannot pass
        // unnoticed.
        bool threw = false;
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted([&] { (void)Call("gc_get_stats"); },
                                                        [&](bool refused) {
                                                            threw = threw || refused;
                                                            EXPECT_EQ(g_GC.ownerCount, 1);
                                                            EXPECT_EQ(g_GC.ownersSkipped, 0);
                                                            EXPECT_EQ(GC_GetCurrentOwner(), global);
                                                        },
                                                        answer));
        EXPECT_TRUE(threw) << "no refusal raised";
    }
    GC_PopOwner();
}

} // namespace
