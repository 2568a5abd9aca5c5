/*
 * Checks the window's life cycle: opening at a given size, switching full screen on and off,
 * closing and opening again. Open answers null and fills the error text on failure, and just one
 * window can be open at a time, so each test must close what it opened.
 */
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlatformWindow, OpensOneWindowOfTheAskedSize) {
    std::string error;
    PlatformWindow* window = PlatformWindow_Open("window test", 200, 100, &error);
    ASSERT_NE(window, nullptr) << error;
    int width = 0, height = 0;
    PlatformWindow_GetClientSize(window, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);

    // Window-system events are process-wide: a second window would steal the first one's events.
    EXPECT_EQ(PlatformWindow_Open("second", 10, 10, &error), nullptr);
    // The same string was passed to the first Open, which succeeded, so the refusal has to supply
    // the text.
    EXPECT_FALSE(error.empty());

    EXPECT_FALSE(PlatformWindow_IsFullScreen(window));
    ASSERT_TRUE(PlatformWindow_SetFullScreen(window, true));
    EXPECT_TRUE(PlatformWindow_IsFullScreen(window));
    ASSERT_TRUE(PlatformWindow_SetFullScreen(window, false));
    EXPECT_FALSE(PlatformWindow_IsFullScreen(window));
    PlatformWindow_Close(window);

    // Closing frees the place for the next window.
    window = PlatformWindow_Open("again", 10, 10, &error);
    EXPECT_NE(window, nullptr) << error;
    PlatformWindow_Close(window);
}

// One zero side is enough for refusal, even with a valid height of 100.
TEST(PlatformWindow, RefusesAnEmptySize) {
    std::string error;
    EXPECT_EQ(PlatformWindow_Open("bad", 0, 100, &error), nullptr);
    EXPECT_NE(error.find("not positive"), std::string::npos) << error;
}

} // namespace
