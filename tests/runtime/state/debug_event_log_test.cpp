// The debugger's event log: texts cut at 511 characters and no more than 4,096 events held.
#include "runtime/state/debug_event_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DebugEventLog, TextsAreCutAndTheLogStopsTakingEventsWhenFull) {
    // The log is shared by the whole process, so events left by earlier code would upset the
    // counts and positions below.
    Debug_TakeEvents();
    const std::string long_text(600, 'x');
    Debug_LogEvent(2, "Room switch from %s to %s", "rm_a", "rm_b");
    Debug_LogEvent(1, "%s", long_text.c_str());
    ASSERT_EQ(Debug_Events().size(), 2u);
    EXPECT_EQ(Debug_Events()[0].category, 2);
    EXPECT_EQ(Debug_Events()[0].text, "Room switch from rm_a to rm_b");
    EXPECT_EQ(Debug_Events()[1].text, long_text.substr(0, 511));

    // Two events are already held, so i equals the position its event would take. The last one
    // kept is 4095, and ids 4096 to 4999 are dropped.
    for (int i = 2; i < 5000; ++i)
        Debug_LogEvent(4, "Free surface (id %i)", i);
    EXPECT_EQ(Debug_Events().size(), 4096u);
    EXPECT_EQ(Debug_Events().back().text, "Free surface (id 4095)");
    EXPECT_EQ(Debug_TakeEvents().size(), 4096u);
    EXPECT_TRUE(Debug_Events().empty());
}

} // namespace
