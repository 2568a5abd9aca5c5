#include "runtime/gc/gc.h"

#include <gtest/gtest.h>

#include <new>

#include "runtime/gc/gc_state.h"

#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

namespace {

TEST(GCOwnerStack, TopIsTheCurrentHolder) {
    RefDynamicArrayOfRValue outer, inner;
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
    GC_PushOwner(&outer);
    GC_PushOwner(&inner);
    GC_PushOwner(&inner);
    EXPECT_EQ(GC_GetCurrentOwner(), &inner);
    GC_PopOwners(2);
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);
    GC_PopOwners(5);
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
    GC_PopOwner();
    GC_PushOwner(&outer);
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);
    GC_PopOwner();

    g_GCEnabled = false;
    GC_PushOwner(&outer);
    g_GCEnabled = true;
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
    GC_PopOwner();
}

// A push the collector was off for pushed nothing: its pop pops nothing, and pushes inside the pair push
// nothing either. A push whose stack cannot grow fails as the refusal (std::bad_alloc) with the stack as
// it was: the writes meant for its owner must not go on under the owner below, whose write barrier would
// miss an old owner's new young value (the young collection then frees what the old one holds).
TEST(GCOwnerStack, APushWithoutRoomFailsAndOneWithTheCollectorOffPushesNothing) {
    RefDynamicArrayOfRValue outer, refused, inner;
    GC_PushOwner(&outer);
    while (g_GC.ownerCount < g_GC.ownerCapacity)
        GC_PushOwner(&outer);
    const int32_t depth = g_GC.ownerCount;
    {
        ScopedHeapFailure failing;
        EXPECT_THROW(GC_PushOwner(&refused), std::bad_alloc);
        EXPECT_THROW(GCOwnerScope scope(&refused), std::bad_alloc);
    }
    EXPECT_EQ(g_GC.ownerCount, depth);
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);

    g_GCEnabled = false;
    GC_PushOwner(&refused);
    g_GCEnabled = true;
    GC_PushOwner(&inner);
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);
    GC_PopOwner();
    GC_PopOwner();
    EXPECT_EQ(g_GC.ownerCount, depth);
    {
        g_GCEnabled = false;
        GCOwnerScope scope(&refused);
        g_GCEnabled = true;
        GC_PushOwner(&refused); // a push that nobody pops
    }
    EXPECT_EQ(g_GC.ownerCount, depth);
    GC_PopOwners(depth);
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
}

void RaiseError(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Code_RaiseErrorText("native failure");
}

// A native method that raises a script error must not leave its self on the stack: the next value
// copy would use a holder that may be gone.
TEST(GCOwnerStack, AScriptErrorInANativeMethodLeavesTheStackAsItWas) {
    RefDynamicArrayOfRValue outer;
    GC_PushOwner(&outer);
    CScriptRef method;
    method.nativeEntry = RaiseError;
    RefDynamicArrayOfRValue self;
    RValue result{};
    EXPECT_EQ(
        testvalues::ErrorOf([&] { Script_CallFunctionObject(&self, &self, &result, &method, 0, nullptr); }),
        "native failure");
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);

    {
        GCOwnerScope scope(&self);
        GC_PushOwner(&self); // a push that nobody pops
    }
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);
    GC_PopOwner();
}

} // namespace
