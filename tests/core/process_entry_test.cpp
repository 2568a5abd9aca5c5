/*
 * Runs the program's entry point inside the test process with standard output captured, once
 * headless and once with a window that a quit event queued beforehand closes again.
 */
#include "core/process_entry.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProcessEntry, HeadlessExitsAtOnce) {
    char name[] = "hornclash";
    char headless[] = "-headless";
    char* argv[] = {name, headless, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Process_Main(2, argv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A quit request waiting in the event queue ends the loop after its first frame.
TEST(ProcessEntry, OpensTheWindowAndRunsUntilClosed) {
    // The event subsystem must be running before the push, because SDL has no active queue until
    // then.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();

    char name[] = "hornclash";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Process_Main(1, argv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Create Window\nInit Graphics\n");
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace
