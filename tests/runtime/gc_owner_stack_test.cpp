/*
 * Exercises the collector's owner stack through nested, repeated, excess and disabled pushes and
 * pops.
 */
#include "runtime/gc.h"

#include <gtest/gtest.h>

#include "runtime/ref_array.h"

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
    // Only one owner remains, so the surplus pops must stop at empty for the next push to land on
    // top.
    GC_PopOwners(5);
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
    GC_PopOwner();
    GC_PushOwner(&outer);
    EXPECT_EQ(GC_GetCurrentOwner(), &outer);
    GC_PopOwner();

    g_GCEnabled = false;
    // A push made while the collector is disabled records nothing, so it needs no matching pop.
    GC_PushOwner(&outer);
    g_GCEnabled = true;
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
}

} // namespace
