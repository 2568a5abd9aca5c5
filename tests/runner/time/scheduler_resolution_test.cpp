#include "runner/time/scheduler_resolution.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include "base/time/timing.h"

namespace {

struct ResolutionScope {
    int32_t margin = g_SleepMargin;
    ~ResolutionScope() {
        Runner_SetSchedulerResolution(0);
        g_SleepMargin = margin;
    }
};

} // namespace

TEST(SchedulerResolution, LowersTheMarginWhileInForceAndRestoresIt) {
    ResolutionScope scope;
    g_SleepMargin = 10;
    const int slackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);

    Runner_SetSchedulerResolution(0); // nothing in force: nothing to undo
    EXPECT_EQ(Runner_GetSchedulerResolution(), -1);
    EXPECT_EQ(g_SleepMargin, 10);

    Runner_SetSchedulerResolution(1);
    EXPECT_EQ(Runner_GetSchedulerResolution(), 1);
    EXPECT_EQ(g_SleepMargin, 1);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);

    // A new request first undoes the old one, so the margin is taken from the original 10.
    Runner_SetSchedulerResolution(5);
    EXPECT_EQ(Runner_GetSchedulerResolution(), 5);
    EXPECT_EQ(g_SleepMargin, 5);

    Runner_SetSchedulerResolution(0);
    EXPECT_EQ(Runner_GetSchedulerResolution(), -1);
    EXPECT_EQ(g_SleepMargin, 10);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), slackBefore);
}

TEST(SchedulerResolution, MarginComparedUnsignedAndPeriodClamped) {
    ResolutionScope scope;
    struct Case {
        int32_t margin;
        int request;
        int period;
        int32_t marginInForce;
    } cases[] = {
        {0, 1, 1, 0},               // a smaller margin stays
        {-1, 3, 3, 3},              // a negative margin reads as huge
        {10, 2000000, 1000000, 10}, // above the maximum period
        {10, 20, 20, 10},
    };
    for (const Case& c : cases) {
        g_SleepMargin = c.margin;
        Runner_SetSchedulerResolution(c.request);
        EXPECT_EQ(Runner_GetSchedulerResolution(), c.period) << c.request;
        EXPECT_EQ(g_SleepMargin, c.marginInForce) << c.request;
        Runner_SetSchedulerResolution(0);
        EXPECT_EQ(g_SleepMargin, c.margin);
    }
}
