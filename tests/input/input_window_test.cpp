// Real window-system events, from SDL's queue through the window's event records into the message
// handlers as the window procedure hands them on, and the keyboard as the window system sees it.
#include "input/builtins/input_builtins.h"
#include "input/input_messages.h"
#include "input/keyboard_string.h"
#include "input_world.h"
#include "platform/window/platform_keyboard.h"
#include "platform/window/window.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"

#include <SDL.h>

#include <string>

namespace {

// Tests queue SDL events, or inject keys through the window layer, and follow them to the values a
// game step reads. Pump moves the queue into the IO_On handlers, and IO_StartStep then turns the
// collected messages into the per-step state that Keys and Buttons list. The order push, pump,
// step matters: several tests leave out the pump or the step on purpose, to tell the window
// system's live keyboard from the state of the last step.
class InputWindow : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        std::string error;
        window_ = PlatformWindow_Open("input test", 320, 240, &error);
        ASSERT_NE(window_, nullptr) << error;
        // Opening a window can queue events of its own, such as a focus change. They are drained
        // first and the state is reset after them, so that nothing from the opening reaches a
        // test.
        Pump();
        InputWorld::Reset();
    }
    void TearDown() override {
        PlatformWindow_Close(window_);
        InputWorld::TearDown();
    }

    // Hands every queued event to the handlers, as the window procedure does. feedKeys false: the
    // window system sees the keys, the handlers do not.
    int Pump(bool feedKeys = true) {
        PlatformWindow_PumpEvents(window_);
        WindowEvent event;
        int count = 0;
        bool handled = false;
        while (PlatformWindow_NextEvent(window_, &event)) {
            ++count;
            switch (event.kind) {
            case WindowEventKind::KeyDown:
            case WindowEventKind::KeyUp: {
                if (!feedKeys) break;
                const bool down = event.kind == WindowEventKind::KeyDown;
                // Control and Alt come with their side; Shift's sides are the step's to find.
                for (const int key : {event.key, event.key == 16 ? 0 : event.sideKey}) {
                    if (key == 0) continue;
                    if (down)
                        IO_OnKeyDown(key, event.modifiers, event.repeat);
                    else
                        IO_OnKeyUp(key, event.modifiers);
                }
                break;
            }
            case WindowEventKind::Text:
                // Text goes on byte by byte. The cast keeps bytes from 0x80 up from becoming
                // negative where char is signed.
                for (const char* c = event.text; *c != 0; ++c)
                    IO_OnChar(static_cast<unsigned char>(*c));
                break;
            case WindowEventKind::MouseMove:
                IO_OnMouseMove(event.x, event.y);
                break;
            case WindowEventKind::MouseDown:
                IO_OnMouseDown(event.button, event.x, event.y);
                break;
            case WindowEventKind::MouseUp:
                IO_OnMouseUp(event.button, event.x, event.y);
                break;
            case WindowEventKind::MouseWheel:
                if (event.wheel > 0)
                    IO_OnWheelUp(event.wheel, &handled);
                else
                    IO_OnWheelDown(event.wheel, &handled);
                break;
            // Either focus change drops the held keys and the buttons of device 0, since a release
            // made while another window has the focus may not arrive here and the key would stay
            // down.
            case WindowEventKind::FocusGained:
            case WindowEventKind::FocusLost:
                IO_ClearKeyboard();
                IO_Mouse_ClearDevice(0);
                break;
            default:
                break;
            }
        }
        // The count takes in events that were skipped or not fed to the handlers, so 0 means that
        // the window had nothing queued. The injection and num lock tests depend on that.
        return count;
    }

    // The event is zeroed first, so the modifiers and the repeat flag are 0 unless a test builds
    // its own event. SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped
    // it, hence the comparison with 1. A failed assertion leaves this helper but not the calling
    // test.
    static void PushKey(bool down, SDL_Keycode key) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushButton(bool down, Uint8 button, int x, int y) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The copy is cut to the size of the event's text field and stays terminated, so a long
        // string would arrive shortened.
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    PlatformWindow* window_ = nullptr;
};

TEST_F(InputWindow, EscapeIsKeyPress27AndALeftClickPressesButtonOne) {
    PushKey(true, SDLK_ESCAPE);
    PushButton(true, SDL_BUTTON_LEFT, 100, 50);
    Pump();
    // The handlers only collect. The pressed and down flags read below appear once the step has
    // run.
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Pressed), std::vector<int>{27});
    EXPECT_EQ(IO_GetKey(), 27);
    EXPECT_EQ(Buttons(IO_Button_Pressed, 0), std::vector<int>{1});
    EXPECT_EQ(Buttons(IO_Button_Down, 0), std::vector<int>{1});
    EXPECT_EQ(IO_GetMouseButton(0), 1);

    PushKey(false, SDLK_ESCAPE);
    PushButton(false, SDL_BUTTON_LEFT, 100, 50);
    Pump();
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Released), std::vector<int>{27});
    EXPECT_EQ(Buttons(IO_Button_Released, 0), std::vector<int>{1});
    EXPECT_EQ(Keys(IO_Key_Down), std::vector<int>{});
}

TEST_F(InputWindow, TypedTextBuildsTheKeyboardString) {
    PushText("he");
    PushText("llo");
    PushKey(true, SDLK_a); // keys type nothing by themselves
    Pump();
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), "hello");
    // The last character is the final one of the second text event, which shows that the two
    // events were joined in order. The A key pushed after them changes neither value.
    EXPECT_EQ(IO_GetLastChar(), static_cast<uint32_t>('o'));
}

TEST_F(InputWindow, ShiftSidesFollowTheKeyboardWhileShiftIsHeld) {
    PushKey(true, SDLK_LSHIFT);
    Pump();
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), (std::vector<int>{16, 160}));
    EXPECT_EQ(Keys(IO_Key_Pressed), (std::vector<int>{16, 160}));
    // A step without new messages clears the pressed edge of 16 and 160 but keeps both held.
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), (std::vector<int>{16, 160}));
    EXPECT_EQ(Keys(IO_Key_Pressed), std::vector<int>{});
    // Both changes fall between two steps. Code 16 therefore counts as released and pressed in the
    // same step and is still down at its end, while the sides split: 160 is released and 161 is
    // pressed.
    PushKey(false, SDLK_LSHIFT);
    PushKey(true, SDLK_RSHIFT);
    Pump();
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), (std::vector<int>{16, 161}));
    EXPECT_EQ(Keys(IO_Key_Pressed), (std::vector<int>{16, 161}));
    EXPECT_EQ(Keys(IO_Key_Released), (std::vector<int>{16, 160}));
    PushKey(false, SDLK_RSHIFT);
    Pump();
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Released), (std::vector<int>{16, 161}));

    // Without the Shift message the side key is never held, however the keyboard stands.
    PushKey(true, SDLK_LSHIFT);
    // The window layer records the left Shift key, yet the handlers get no message for 16, so the
    // next step has no reason to look for a side.
    Pump(false);
    EXPECT_TRUE(PlatformKeyboard_IsKeyDown(160));
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), std::vector<int>{});
}

TEST_F(InputWindow, KeyboardStateIsThePresentOneAndLostWithTheFocus) {
    PushKey(true, SDLK_a);
    PushKey(true, SDLK_RCTRL);
    Pump();
    // These checks ask the window layer, which is up to date as soon as the events are pumped.
    // Right Control shows under the shared code 17 and its own 163, but not under the left key's
    // 162. Codes outside 0 to 255 read as not down.
    EXPECT_TRUE(PlatformKeyboard_IsKeyDown('A'));
    EXPECT_TRUE(PlatformKeyboard_IsKeyDown(17));
    EXPECT_TRUE(PlatformKeyboard_IsKeyDown(163));
    EXPECT_FALSE(PlatformKeyboard_IsKeyDown(162));
    EXPECT_FALSE(IO_Key_Down('A')) << "the step has not run";
    EXPECT_FALSE(PlatformKeyboard_IsKeyDown(-1));
    EXPECT_FALSE(PlatformKeyboard_IsKeyDown(256));

    IO_StartStep();
    // Keys scans the codes upward, so 'A', which is 65, stands between 17 and 163.
    EXPECT_EQ(Keys(IO_Key_Down), (std::vector<int>{17, 'A', 163}));
    // No key-up is pushed here. The loss of focus alone has to empty both the window layer's
    // keyboard and, through Pump, the input state.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    Pump();
    EXPECT_FALSE(PlatformKeyboard_IsKeyDown('A'));
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), std::vector<int>{});
}

TEST_F(InputWindow, InjectedSharedKeysGoAsTheirLeftKeys) {
    // An injected key travels through the event queue like a real one, so it needs the pump before
    // it shows. The refused codes further down must queue nothing, which the final Pump confirms
    // by returning 0.
    EXPECT_TRUE(PlatformKeyboard_InjectKey(17, true));
    Pump();
    EXPECT_TRUE(PlatformKeyboard_IsKeyDown(162));
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), (std::vector<int>{17, 162}));
    EXPECT_FALSE(PlatformKeyboard_InjectKey(0, true)) << "no key of the window system";
    EXPECT_FALSE(PlatformKeyboard_InjectKey(255, true));
    EXPECT_EQ(Pump(), 0);
}

// The built-ins that go to the keyboard itself rather than to the step's state.
TEST_F(InputWindow, DirectChecksNumLockAndSimulatedKeys) {
    // The built-in table outlives a single test, so the functions are registered just when the
    // lookup does not find them.
    if (Function_FindBuiltin("keyboard_check_direct") < 0) IO_InitFunctions();
    // One argument is passed in every call, even to keyboard_get_numlock, which then receives 0.
    // The number is copied out before the temporary result is destroyed.
    const auto call = [](const char* name, double arg = 0) {
        return CallBuiltin(name, Reals({arg})).get()->val;
    };
    PushKey(true, SDLK_F5);
    Pump();
    EXPECT_EQ(call("keyboard_check_direct", 116), 1) << "before any step";
    EXPECT_EQ(call("keyboard_check", 116), 0);
    // Code 1 asks for any key: it is 1 while F5 (116) is held and 0 after the release, though no
    // step has run.
    EXPECT_EQ(call("keyboard_check_direct", 1), 1);
    EXPECT_EQ(call("keyboard_check_direct", 117), 0);
    PushKey(false, SDLK_F5);
    Pump();
    EXPECT_EQ(call("keyboard_check_direct", 1), 0);

    // A simulated key shows only after the next pump and step.
    call("keyboard_key_press", 256 + 'G'); // the low 8 bits
    IO_StartStep();
    EXPECT_EQ(call("keyboard_check_pressed", 'G'), 0);
    Pump();
    IO_StartStep();
    EXPECT_EQ(call("keyboard_check_pressed", 'G'), 1);
    call("keyboard_key_release", 'G');
    Pump();
    IO_StartStep();
    EXPECT_EQ(call("keyboard_check_released", 'G'), 1);

    // Num lock is pressed and released only when it differs from the wish.
    for (const double wish : {1.0, 0.0}) {
        call("keyboard_set_numlock", wish);
        EXPECT_EQ(Pump(), 2) << "one press and one release";
        EXPECT_EQ(call("keyboard_get_numlock"), wish);
        call("keyboard_set_numlock", wish);
        EXPECT_EQ(Pump(), 0) << "already as wished";
    }
    // Toggled on but held down does not count as on.
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = SDLK_NUMLOCKCLEAR;
        // The event's modifier says that the lock is on in both rounds, so the answer differs
        // through the key being held or let go.
        event.key.keysym.mod = KMOD_NUM;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        Pump();
        EXPECT_EQ(call("keyboard_get_numlock"), down ? 0 : 1);
    }
}

} // namespace
