#include "runtime/gc/gc.h"

#include <gtest/gtest.h>

#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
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
