// The window procedure fed with window messages, as the platform layer translates them from the
// window system.
#include "runner/window/window_proc.h"

#include "base/threads/thread.h"
#include "input/input_world.h"
#include "input/keyboard_string.h"
#include "loader/game_options.h"
#include "platform/window/window.h"
#include "runner/state/pause.h"
#include "runner/state/runner_state.h"
#include "runner/state/window_state.h"
#include "runner/window/message_pump.h"

#include <string>

namespace {

class WindowProcTest : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        Thread_RecordMainThread(); // the message pump runs on the main thread only
        g_Window = WindowState{};
        g_Options.bits = 0;
    }
    void TearDown() override {
        if (g_Window.handle != nullptr) PlatformWindow_Close(g_Window.handle);
        g_Window = WindowState{};
        g_Options.bits = 0;
        Runner_ProcessMessages(); // a quit request left by a close
        Runner_Running = false;
        Runner_QuitSeen = false;
        Pause_CheckEvent();
        Pause_CheckEvent();
        InputWorld::TearDown();
    }

    static WindowEvent Key(bool down, int key, int sideKey = 0, int modifiers = 0) {
        WindowEvent event;
        event.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
        event.key = key;
        event.sideKey = sideKey;
        event.modifiers = modifiers;
        return event;
    }
    static WindowEvent Button(bool down, int button) {
        WindowEvent event;
        event.kind = down ? WindowEventKind::MouseDown : WindowEventKind::MouseUp;
        event.button = button;
        return event;
    }
    static WindowEvent Pointer(WindowEventKind kind, unsigned pointer, int x, int y) {
        WindowEvent event;
        event.kind = kind;
        event.pointer = pointer;
        event.x = x;
        event.y = y;
        return event;
    }
    static WindowEvent Text(const char* text) {
        WindowEvent event;
        event.kind = WindowEventKind::Text;
        std::snprintf(event.text, sizeof event.text, "%s", text);
        return event;
    }
};

} // namespace

// Control and Alt come as the shared key and then their side; the step sees both.
TEST_F(WindowProcTest, RightControlGivesSeventeenThenItsSide) {
    Window_Proc(Key(true, 17, 0xA3, WINDOW_MOD_CONTROL));
    EXPECT_EQ(g_IOPending.lastKey, 0xA3);
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Pressed), (std::vector<int>{17, 0xA3}));
    Window_Proc(Key(false, 17, 0xA3));
    Window_Proc(Key(true, 18, 0xA4, WINDOW_MOD_ALT));
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Released), (std::vector<int>{17, 0xA3}));
    EXPECT_EQ(Keys(IO_Key_Down), (std::vector<int>{18, 0xA4}));
}

TEST_F(WindowProcTest, AltReturnTogglesFullScreenOnlyWithOptionBitNine) {
    Window_Proc(Key(true, 13, 0, WINDOW_MOD_ALT));
    EXPECT_FALSE(g_Window.fullscreen);
    EXPECT_EQ(g_Window.changeCountdown, 0);

    g_Options.bits = OPTION_ALT_ENTER_FULLSCREEN;
    WindowEvent repeat = Key(true, 13, 0, WINDOW_MOD_ALT);
    repeat.repeat = true;
    Window_Proc(repeat);
    EXPECT_FALSE(g_Window.fullscreen);
    Window_Proc(Key(true, 13, 0, WINDOW_MOD_ALT));
    EXPECT_TRUE(g_Window.fullscreen);
    EXPECT_EQ(g_Window.changeCountdown, 10);
    Window_Proc(Key(true, 13, 0, WINDOW_MOD_ALT));
    EXPECT_FALSE(g_Window.fullscreen);

    // Return without Alt is a key and its character.
    Window_Proc(Key(true, 13));
    EXPECT_FALSE(g_Window.fullscreen);
    IO_StartStep();
    EXPECT_EQ(IO_GetLastChar(), 13u);
}

// Alt+F4 is not input: the window closes, which ends the game with 254 on the release console.
TEST_F(WindowProcTest, AltF4ClosesTheWindow) {
    Runner_Running = true;
    testing::internal::CaptureStdout();
    Window_Proc(Key(true, 0x73, 0, WINDOW_MOD_ALT));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "###game_end###254\n");
    EXPECT_TRUE(Runner_ProcessMessages());
    EXPECT_FALSE(Runner_Running);
    IO_StartStep();
    EXPECT_TRUE(Keys(IO_Key_Pressed).empty());

    Window_Proc(Key(true, 0x73)); // F4 alone is a key
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Pressed), std::vector<int>{0x73});
}

// Typed text arrives as code points; Backspace, Tab, Return and Escape type their characters too.
TEST_F(WindowProcTest, TextAndEditingKeysTypeCharacters) {
    Window_Proc(Text("ab\xC3\xA9"));
    Window_Proc(Key(true, 8));
    Window_Proc(Text("\xE2\x82\xAC"));
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), "ab\xE2\x82\xAC");
    EXPECT_EQ(IO_GetLastChar(), 0x20ACu);
    Window_Proc(Key(true, 27));
    IO_StartStep();
    EXPECT_EQ(IO_GetLastChar(), 27u);
}

TEST_F(WindowProcTest, TheMouseStaysCapturedWhileAnyButtonIsHeld) {
    Window_Proc(Button(true, 1));
    Window_Proc(Button(true, 2));
    EXPECT_EQ(g_Window.captureCount, 2);
    Window_Proc(Button(false, 1));
    EXPECT_EQ(g_Window.captureCount, 1);
    Window_Proc(Button(false, 2));
    EXPECT_EQ(g_Window.captureCount, 0);
    Window_Proc(Button(false, 3)); // a release without a press
    EXPECT_EQ(g_Window.captureCount, 0);
    // Both clicks came and went before a step: held in the first, released in the next.
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(Buttons(IO_Button_Released, 0), (std::vector<int>{3}));
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Released, 0), (std::vector<int>{1, 2}));
}

// Fingers take the first free records; the first ten also drive the touch devices; a finger that
// finds every record in use is not tracked.
TEST_F(WindowProcTest, FingersFillTheTouchTable) {
    for (unsigned finger = 1; finger <= IO_TOUCH_POINT_COUNT + 1; ++finger)
        Window_Proc(Pointer(WindowEventKind::PointerDown, finger, static_cast<int>(finger), 7));
    for (int i = 0; i < IO_TOUCH_POINT_COUNT; ++i) {
        EXPECT_EQ(g_IOTouchPoints[i].state, IO_TOUCH_WENT_DOWN) << i;
        EXPECT_EQ(g_IOTouchPoints[i].pointerId, static_cast<unsigned>(i + 1)) << i;
    }
    for (int device = 0; device < IO_DEVICE_COUNT; ++device)
        EXPECT_EQ(g_IOPending.touchDown[device], 1u) << device;
    EXPECT_EQ(IO_GetDeviceX(9), 10);

    Window_Proc(Pointer(WindowEventKind::PointerMove, 11, 50, 60));
    EXPECT_EQ(g_IOTouchPoints[10].state, IO_TOUCH_MOVED);
    EXPECT_EQ(g_IOTouchPoints[10].x, 50);
    EXPECT_EQ(IO_GetDeviceX(9), 10); // the eleventh finger is not a touch device

    Window_Proc(Pointer(WindowEventKind::PointerUp, 3, 5, 6));
    EXPECT_EQ(g_IOTouchPoints[2].state, 0u);
    EXPECT_EQ(g_IOTouchPoints[2].pointerId, 0u);
    EXPECT_EQ(g_IOPending.touchDown[2], 0u);
    // The freed record is the first free one again.
    Window_Proc(Pointer(WindowEventKind::PointerDown, 500, 1, 1));
    EXPECT_EQ(g_IOTouchPoints[2].pointerId, 500u);
}

// Losing the focus clears the keyboard and registers the pause event for exactly one step.
TEST_F(WindowProcTest, LosingTheFocusPausesOneStep) {
    Window_Proc(Key(true, 'A'));
    WindowEvent lost;
    lost.kind = WindowEventKind::FocusLost;
    Window_Proc(lost);
    EXPECT_FALSE(g_Window.focus);
    IO_StartStep();
    EXPECT_TRUE(Keys(IO_Key_Down).empty());
    Pause_CheckEvent();
    EXPECT_TRUE(Pause_IsPaused());
    Pause_CheckEvent();
    EXPECT_FALSE(Pause_IsPaused());
}

// A resize leaves its size for the graphics and a display change in 10 frames, unless the game is full
// screen. One that comes while a change counts down is a sizing operation (a drag) going on: its end
// starts the change again with the size the window has then.
TEST_F(WindowProcTest, AResizeStartsADisplayChange) {
    std::string error;
    g_Window.handle = PlatformWindow_Open("proc test", 320, 240, &error);
    ASSERT_NE(g_Window.handle, nullptr) << error;
    WindowEvent resized;
    resized.kind = WindowEventKind::Resized;
    resized.width = 400;
    resized.height = 300;
    Window_Proc(resized);
    EXPECT_TRUE(g_Window.resized);
    EXPECT_EQ(g_Window.pendingWidth, 400);
    EXPECT_EQ(g_Window.pendingHeight, 300);
    EXPECT_EQ(g_Window.changeCountdown, 10);
    EXPECT_EQ(g_Window.clientWidth, 400);

    g_Window.changeCountdown = 3;
    g_Window.resized = false;
    resized.width = 500;
    Window_Proc(resized);
    EXPECT_EQ(g_Window.pendingWidth, 400);
    EXPECT_EQ(g_Window.changeCountdown, 3);
    EXPECT_TRUE(g_Window.sizing);
    resized.width = 520;
    Window_Proc(resized);
    EXPECT_TRUE(Window_EndSizing());
    EXPECT_FALSE(g_Window.sizing);
    EXPECT_TRUE(g_Window.resized);
    EXPECT_EQ(g_Window.pendingWidth, 520);
    EXPECT_EQ(g_Window.pendingHeight, 300);
    EXPECT_EQ(g_Window.changeCountdown, 10);
    EXPECT_FALSE(Window_EndSizing()) << "no sizing operation runs";

    g_Window.changeCountdown = 0;
    g_Window.fullscreen = true;
    resized.width = 640;
    Window_Proc(resized);
    EXPECT_EQ(g_Window.pendingWidth, 520);
    EXPECT_EQ(g_Window.changeCountdown, 0);
}
