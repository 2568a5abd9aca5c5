// Synthetic SDL events go in through SDL's own queue and come out of the window's engine event queue.
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture that gives each test a fresh window with an empty event queue. A test pushes SDL events
// in a fixed order, then calls Drain once for the lot and compares the result index by index.
class WindowEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        window_ = PlatformWindow_Open("events test", 320, 240, &error);
        ASSERT_NE(window_, nullptr) << error;
        Drain(); // what the window system sent on its own when the window appeared
    }
    void TearDown() override { PlatformWindow_Close(window_); }

    // Pumping moves what SDL holds into the window's queue, and the loop then pops until NextEvent
    // answers false. The result is in arrival order and nothing is left for the next call.
    std::vector<WindowEvent> Drain() {
        PlatformWindow_PumpEvents(window_);
        std::vector<WindowEvent> events;
        WindowEvent event;
        while (PlatformWindow_NextEvent(window_, &event))
            events.push_back(event);
        return events;
    }
    // SDL_PushEvent copies the event into its queue, so callers may reuse their local one. It
    // answers 1 only when the event was queued: 0 means a filter dropped it, a negative value an
    // error.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // The keysym's mod field stays zero, so the modifiers a test expects can only come from the
    // order of the key presses and releases, not from the event itself.
    static void PushKey(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        Push(event);
    }
    static void PushWindow(Uint8 what, int data1 = 0, int data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.data1 = data1;
        event.window.data2 = data2;
        Push(event);
    }

    PlatformWindow* window_ = nullptr;
};

TEST_F(WindowEventsTest, KeysBecomeVirtualKeyNumbers) {
    // sideKey tells left from right for Shift, Ctrl and Alt, which share one key number per pair;
    // it is 0 for the other keys here.
    struct Case {
        SDL_Keycode sdl;
        int key;
        int sideKey;
    };
    // Letters map to their upper-case character and F keys count up from 112, so F4 is 112 + 3 =
    // 115. F12 and F13 are both listed because SDL's own codes are not consecutive there, while
    // the engine's are. Return and keypad Enter share 13.
    const Case cases[] = {
        {SDLK_a, 'A', 0},         {SDLK_z, 'Z', 0},       {SDLK_0, '0', 0},        {SDLK_9, '9', 0},
        {SDLK_F1, 112, 0},        {SDLK_F4, 115, 0},      {SDLK_F12, 123, 0},      {SDLK_F13, 124, 0},
        {SDLK_ESCAPE, 27, 0},     {SDLK_RETURN, 13, 0},   {SDLK_KP_ENTER, 13, 0},  {SDLK_SPACE, 32, 0},
        {SDLK_LEFT, 37, 0},       {SDLK_DOWN, 40, 0},     {SDLK_KP_5, 101, 0},     {SDLK_KP_DIVIDE, 111, 0},
        {SDLK_SEMICOLON, 186, 0}, {SDLK_QUOTE, 222, 0},   {SDLK_LSHIFT, 16, 0xA0}, {SDLK_RSHIFT, 16, 0xA1},
        {SDLK_LCTRL, 17, 0xA2},   {SDLK_RCTRL, 17, 0xA3}, {SDLK_LALT, 18, 0xA4},   {SDLK_RALT, 18, 0xA5},
    };
    for (const Case& c : cases) {
        // Each press is paired with its release, so a modifier from one case is not still held in
        // the next.
        PushKey(SDL_KEYDOWN, c.sdl);
        PushKey(SDL_KEYUP, c.sdl);
        std::vector<WindowEvent> events = Drain();
        ASSERT_EQ(events.size(), 2u) << SDL_GetKeyName(c.sdl);
        EXPECT_EQ(events[0].kind, WindowEventKind::KeyDown);
        EXPECT_EQ(events[1].kind, WindowEventKind::KeyUp);
        for (const WindowEvent& event : events) {
            EXPECT_EQ(event.key, c.key) << SDL_GetKeyName(c.sdl);
            EXPECT_EQ(event.sideKey, c.sideKey) << SDL_GetKeyName(c.sdl);
        }
    }
    // A key the engine has no number for is not reported.
    PushKey(SDL_KEYDOWN, SDLK_AUDIOPLAY);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowEventsTest, ModifiersAndRepeatAreKeptFromEvents) {
    PushKey(SDL_KEYDOWN, SDLK_LCTRL);
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushKey(SDL_KEYDOWN, SDLK_a, 1);
    PushKey(SDL_KEYDOWN, SDLK_RSHIFT);
    PushKey(SDL_KEYDOWN, SDLK_LSHIFT);
    PushKey(SDL_KEYUP, SDLK_RSHIFT); // the left one still holds Shift
    PushKey(SDL_KEYUP, SDLK_LCTRL);
    PushKey(SDL_KEYDOWN, SDLK_RALT);
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST); // releases elsewhere go unseen: nothing stays held
    PushKey(SDL_KEYDOWN, SDLK_b);
    std::vector<WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 10u);
    // Ctrl counts 4, Alt 2 and Shift 1, and a modifier key's own event already includes its
    // change. Ctrl down gives 4, adding Shift gives 5, releasing Ctrl leaves 1, and right Alt
    // makes it 3.
    const int expected[] = {4, 4, 4, 5, 5, 5, 1, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(events[i].modifiers, expected[i]) << "event " << i;
    EXPECT_FALSE(events[1].repeat);
    EXPECT_TRUE(events[2].repeat);
    EXPECT_EQ(events[8].kind, WindowEventKind::FocusLost);
    // Shift and Alt were still down before the focus was lost, so without the reset this press
    // would report 3.
    EXPECT_EQ(events[9].modifiers, 0);
}

TEST_F(WindowEventsTest, MouseEventsCarryPositionButtonAndWheel) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 20;
    Push(event);
    // The event is a union, so it is cleared before it changes type; otherwise the motion values
    // would be read as button fields.
    event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.x = 11;
    event.button.y = 21;
    Push(event);
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -2;
    Push(event);
    // The event is reused with its other wheel fields kept. A flipped direction reverses the sign,
    // so 1 must arrive as -1.
    event.wheel.y = 1;
    event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Push(event);
    event.wheel.y = 0; // sideways only
    event.wheel.x = 3;
    Push(event);
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (Uint8 button : buttons) {
        event = {};
        event.type = SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.x = 5;
        event.button.y = 6;
        Push(event);
    }

    std::vector<WindowEvent> events = Drain();
    // Nine events went in and eight come out, as the sideways scroll yields none. The releases
    // therefore start at index 4.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].kind, WindowEventKind::MouseMove);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, 20);
    EXPECT_EQ(events[1].kind, WindowEventKind::MouseDown);
    EXPECT_EQ(events[1].button, 2);
    EXPECT_EQ(events[1].x, 11);
    EXPECT_EQ(events[1].y, 21);
    EXPECT_EQ(events[2].kind, WindowEventKind::MouseWheel);
    EXPECT_EQ(events[2].wheel, -2);
    EXPECT_EQ(events[2].x, 11); // the wheel is reported where the mouse was last seen
    EXPECT_EQ(events[2].y, 21);
    EXPECT_EQ(events[3].wheel, -1);
    // SDL numbers middle 2 and right 3, while the engine has right as 2 and middle as 3. Left, X1
    // and X2 keep 1, 4 and 5.
    const int engineButtons[] = {1, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[4 + i].kind, WindowEventKind::MouseUp);
        EXPECT_EQ(events[4 + i].button, engineButtons[i]);
        EXPECT_EQ(events[4 + i].x, 5);
        EXPECT_EQ(events[4 + i].y, 6);
    }
}

TEST_F(WindowEventsTest, TextFocusResizeAndCloseArriveInOrder) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strcpy(event.text.text, "\xC3\xA9!"); // "é!"
    Push(event);
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200);
    PushWindow(SDL_WINDOWEVENT_MOVED, 5, 5); // not an engine event
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindow(SDL_WINDOWEVENT_CLOSE);
    event = {};
    event.type = SDL_QUIT;
    Push(event);

    std::vector<WindowEvent> events = Drain();
    // Seven events were pushed; the move is dropped, so the indexes after the resize shift down by
    // one.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, WindowEventKind::Text);
    EXPECT_STREQ(events[0].text, "\xC3\xA9!");
    EXPECT_EQ(events[1].kind, WindowEventKind::FocusGained);
    EXPECT_EQ(events[2].kind, WindowEventKind::Resized);
    EXPECT_EQ(events[2].width, 300);
    EXPECT_EQ(events[2].height, 200);
    EXPECT_EQ(events[3].kind, WindowEventKind::FocusLost);
    EXPECT_EQ(events[4].kind, WindowEventKind::Close);
    // A quit request for the whole application arrives as the same kind as closing the window.
    EXPECT_EQ(events[5].kind, WindowEventKind::Close);
}

} // namespace
