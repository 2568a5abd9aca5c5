#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

// Tests run on the offscreen driver, where a message box must never be attempted: it would wait for
// a person on a real display.
TEST(WindowDialogs, NoMessageBoxWithoutAScreen) {
    const char* buttons[] = {"OK"};
    EXPECT_EQ(PlatformWindow_ShowMessageBox("t", "text", buttons, 1), -2);
    std::string error;
    PlatformWindow* window = PlatformWindow_Open("dialogs", 64, 64, &error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_EQ(PlatformWindow_ShowMessageBox("t", "text", buttons, 1), -2);

    ASSERT_TRUE(PlatformWindow_SetClipboardText("copied\r\ntext"));
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, "copied\r\ntext");
    SDL_free(held);
    PlatformWindow_Close(window);
}
