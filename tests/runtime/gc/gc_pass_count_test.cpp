// A generation's statistics compare pass indices of the 32-bit gc frame: passes one after the other
// stay so when the count passes the end of the int range.
#include "runtime/gc/gc.h"

#include "support/gc_test_world.h"

#include "runtime/gc/gc_state.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class GcPassCount : public gctest::World {};

TEST_F(GcPassCount, ConsecutivePassesStayConsecutivePastTheEndOfTheIntRange) {
    g_GC.gcFrame = INT32_MAX - 1;
    GC_Collect(0);
    GC_Collect(0);
    ASSERT_EQ(g_GC.gcFrame, 0x80000000u);
    const int reference = g_GC.generations[0].referenceGeneration;
    GC_Collect(0);
    GC_Collect(0);
    EXPECT_EQ(g_GC.generations[0].referenceGeneration, reference);
}

} // namespace
