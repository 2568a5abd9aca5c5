#include "base/time/timing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Timing, ClockStartsNearZeroAndNeverGoesBack) {
    Timing_Init();
    const int64_t first = Timing_GetMicroseconds();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000000);
    int64_t last = first;
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = Timing_GetMicroseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

// Both forms must last at least the request, also when the margin exceeds it (spin only), when
// it is 0 (timer only) or negative.
TEST(Timing, SleepsLastAtLeastTheRequest) {
    Timing_Init();
    const int32_t savedMargin = g_SleepMargin;
    struct Case {
        int64_t request;
        bool precise;
        int32_t margin;
    };
    for (const Case& c : {Case{3000, false, 10}, Case{12000, true, 10}, Case{3000, true, 10},
                          Case{4000, true, 0}, Case{2500, true, -3}}) {
        g_SleepMargin = c.margin;
        const int64_t start = Timing_GetMicroseconds();
        Timing_SleepMicroseconds(c.request, c.precise);
        EXPECT_GE(Timing_GetMicroseconds() - start, c.request)
            << c.request << " µs, precise " << c.precise << ", margin " << c.margin;
    }
    g_SleepMargin = savedMargin;
}

// The timer part of a precise sleep is the request less the margin in whole milliseconds; a margin
// below 0 counts as 0, so the timer never outlasts the request (-2147483648 would be some 24 days).
TEST(Timing, ThePreciseSleepsTimerNeverOutlastsTheRequest) {
    const int32_t savedMargin = g_SleepMargin;
    const struct {
        int32_t margin;
        int64_t request;
        int64_t timer;
    } rows[] = {
        {10, 12000, 2000},   {10, 12999, 2000}, {20, 12000, 0},         {0, 12500, 12000},
        {-3, 12000, 12000},  {-1000, 900, 0},   {-1000, 3000000, 3000000},
        {INT32_MIN, 16667, 16000},
    };
    for (const auto& row : rows) {
        g_SleepMargin = row.margin;
        EXPECT_EQ(Timing_PreciseTimerWait(row.request), row.timer) << row.margin << " ms, " << row.request << " µs";
    }
    g_SleepMargin = savedMargin;
}

} // namespace
