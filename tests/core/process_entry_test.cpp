#include "core/process_entry.h"

#include <gtest/gtest.h>

TEST(ProcessEntry, HeadlessExitsAtOnce) {
    char name[] = "hornclash";
    char headless[] = "-headless";
    char* argv[] = {name, headless, nullptr};
    EXPECT_EQ(Process_Main(2, argv), 0);
}
