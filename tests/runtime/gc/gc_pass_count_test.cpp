// The collector's counts of passes and steps at the end of the int range: a generation's statistics
// compare pass indices of the 32-bit gc frame by their difference, and steps count in 64 bits.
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

// A game that makes no objects never runs a young collection: its steps count on.
TEST_F(GcPassCount, StepsWithoutAYoungCollectionCountPastTheIntRange) {
    g_GC.madeSinceYoung = 0;
    g_GC.nextTarget = 0;
    g_GC.stepsSinceYoung = INT32_MAX;
    GC_Collect(-1);
    EXPECT_EQ(g_GC.stepsSinceYoung, int64_t{INT32_MAX} + 1);
}

} // namespace
