// The hardware threads a process may run on follow its CPU affinity.
#include "platform/system/platform_thread.h"

#include <gtest/gtest.h>

#include <sched.h>

// With pid 0 both calls act on the calling thread, so the starting mask is read first and put back
// at the end.
TEST(PlatformThread, UsableHardwareThreadsFollowTheAffinity) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(PlatformThread_UsableHardwareThreads(), CPU_COUNT(&all));
    int first = 0;
    // Processor 0 may be outside the mask, so the lowest allowed one is looked up.
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(PlatformThread_UsableHardwareThreads(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
