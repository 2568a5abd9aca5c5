// The window built-ins on the main window.
#include "runner/builtins/window_builtins.h"

#include "platform/window/window.h"
#include "platform/window/window_sdl.h"
#include "runner/state/window_state.h"
#include "runner/window/window_commands.h"
#include "runner/window/window_create.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WindowBuiltinsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Window_InitFunctions(); }
    void SetUp() override {
        g_Window = WindowState{};
        std::string error;
        g_Window.handle = PlatformWindow_Open("builtins test", 320, 240, &error);
        ASSERT_NE(g_Window.handle, nullptr) << error;
        PlatformWindow_GetClientSize(g_Window.handle, &g_Window.clientWidth, &g_Window.clientHeight);
    }
    void TearDown() override {
        Window_Destroy();
        g_Window = WindowState{};
    }
};

} // namespace

TEST_F(WindowBuiltinsTest, ValuesAreKeptAsGiven) {
    CallBuiltin("window_set_cursor", Reals({-20}));
    EXPECT_EQ(CallBuiltinNumber("window_get_cursor"), -20);
    CallBuiltin("window_set_colour", Reals({0xFF8040}));
    EXPECT_EQ(CallBuiltinNumber("window_get_color"), 0xFF8040);
    EXPECT_EQ(g_Window.colour, 0xFFFF8040u);
    testvalues::Held caption = testvalues::Held::Text("Hornclash \xE2\x80\x93 level 1");
    CallBuiltin("window_set_caption", {*caption});
    EXPECT_STREQ(RValue_StringOrEmpty(CallBuiltin("window_get_caption").get()),
                 "Hornclash \xE2\x80\x93 level 1");
    EXPECT_EQ(CallBuiltinNumber("window_get_visible"), 1);
    EXPECT_EQ(CallBuiltinNumber("window_get_width"), 320);
    EXPECT_EQ(CallBuiltinNumber("window_get_height"), 240);
}

// A size below 1 is ignored; the current size is only recorded; another size is applied at once and
// counts a display change down.
// A caption whose copy is refused, raised or answered with null, leaves the caption it replaces.
TEST_F(WindowBuiltinsTest, ACaptionRefusedMemoryLeavesTheOldOne) {
    Window_SetCaption("old");
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::ScriptError, heapcountdown::Answer::Null})
        heapcountdown::EachRefusal([] { Window_SetCaption("new"); },
                                   [](const heapcountdown::Run& run) {
                                       EXPECT_STREQ(g_Window.caption, run.refused ? "old" : "new");
                                       Window_SetCaption("old");
                                   },
                                   answer);
}

TEST_F(WindowBuiltinsTest, SizeRequests) {
    CallBuiltin("window_set_size", Reals({0, 100}));
    EXPECT_EQ(g_Window.requestedWidth, -1);
    CallBuiltin("window_set_size", Reals({320, 240}));
    EXPECT_EQ(g_Window.requestedWidth, 320);
    EXPECT_FALSE(g_Window.changed);
    EXPECT_EQ(g_Window.changeCountdown, 0);
    CallBuiltin("window_set_size", Reals({400, 300}));
    EXPECT_TRUE(g_Window.changed);
    EXPECT_EQ(g_Window.changeCountdown, 10);
    EXPECT_EQ(g_Window.requestedWidth, 400);

    CallBuiltin("window_set_fullscreen", Reals({1}));
    EXPECT_EQ(CallBuiltinNumber("window_get_fullscreen"), 1);
    g_Window.changed = false;
    CallBuiltin("window_set_size", Reals({500, 300})); // ignored while full screen
    EXPECT_FALSE(g_Window.changed);
}

// A rectangle that misses every display: eight numbers per display, the first four 0, then the
// display's own rectangle.
TEST_F(WindowBuiltinsTest, VisibleRectsListEveryDisplay) {
    const PlatformRect display = [] {
        PlatformRect rect{};
        EXPECT_TRUE(PlatformDisplay_GetBounds(0, &rect));
        return rect;
    }();
    testvalues::Held away =
        CallBuiltin("window_get_visible_rects", Reals({-100000, -100000, -99000, -99000}));
    ASSERT_EQ(RValue_GetKind(away.get()), RVK_ARRAY);
    const int32_t length = RefArray_GetLength(away.get()->arr);
    ASSERT_EQ(length, 8 * PlatformDisplay_Count());
    const double expected[8] = {
        0, 0, 0, 0, double(display.left), double(display.top), double(display.right), double(display.bottom)};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(RefArray_GetItem(away.get()->arr, i)->val, expected[i]) << i;

    testvalues::Held inside = CallBuiltin("window_get_visible_rects", Reals({10, 20, 30, 40}));
    const double clipped[4] = {10, 20, 30, 40};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(RefArray_GetItem(inside.get()->arr, i)->val, clipped[i]) << i;
}

// The flag setters reach the window system's window; window_default asks for the game's base size.
// The offscreen driver keeps only the shown flag (it has no frame, stacking or resizing of its own), so
// the other three are checked where a desktop driver runs the test.
TEST_F(WindowBuiltinsTest, FlagsReachTheWindowAndDefaultRestoresTheBaseSize) {
    SDL_Window* window = g_Window.handle->sdlWindow;
    const bool desktop = std::string(SDL_GetCurrentVideoDriver()) != "offscreen";
    struct Case {
        const char* name;
        uint32_t flag;
        bool setMeansFlag; // true: the flag is on while the setting is on
        bool everyDriver;
    };
    const Case cases[] = {{"window_set_visible", SDL_WINDOW_HIDDEN, false, true},
                          {"window_set_showborder", SDL_WINDOW_BORDERLESS, false, false},
                          {"window_set_stayontop", SDL_WINDOW_ALWAYS_ON_TOP, true, false},
                          {"window_set_sizeable", SDL_WINDOW_RESIZABLE, true, false}};
    for (const Case& c : cases)
        for (double on : {1.0, 0.0, 1.0}) {
            if (!c.everyDriver && !desktop) continue;
            CallBuiltin(c.name, Reals({on}));
            const bool flagged = (SDL_GetWindowFlags(window) & c.flag) != 0;
            EXPECT_EQ(flagged, c.setMeansFlag == (on != 0)) << c.name << "(" << on << ")";
        }
    const uint32_t before = SDL_GetWindowFlags(window);
    CallBuiltin("window_set_showicons", Reals({0}));
    EXPECT_EQ(SDL_GetWindowFlags(window), before);

    g_Window.baseWidth = 200;
    g_Window.baseHeight = 150;
    CallBuiltin("window_default");
    EXPECT_EQ(g_Window.requestedWidth, 200);
    EXPECT_EQ(g_Window.requestedHeight, 150);
}

// Centring and keeping the window on a display read the displays as they are at the call, not the list
// made when the window was created.
TEST_F(WindowBuiltinsTest, CentringAndKeepingOnADisplayReadTheDisplaysAnew) {
    PlatformRect bounds{};
    ASSERT_TRUE(PlatformDisplay_GetBounds(0, &bounds));
    g_Window.monitorCount = 1; // a display since gone
    g_Window.monitors[0] = WindowMonitor{5000, 5000, 5640, 5480};
    CallBuiltin("window_center");
    int top = 0, left = 0, bottom = 0, right = 0;
    PlatformWindow_GetFrame(g_Window.handle, &top, &left, &bottom, &right);
    int x = 0, y = 0;
    PlatformWindow_GetClientPosition(g_Window.handle, &x, &y);
    EXPECT_EQ(x, bounds.left + (bounds.right - bounds.left - (320 + left + right)) / 2 + left);
    EXPECT_EQ(y, bounds.top + (bounds.bottom - bounds.top - (240 + top + bottom)) / 2 + top);

    g_Window.monitors[0] = WindowMonitor{5000, 5000, 5640, 5480};
    PlatformWindow_SetClientPosition(g_Window.handle, bounds.right + 100, bounds.top + 10);
    Window_EnsureOnMonitor();
    PlatformWindow_GetClientPosition(g_Window.handle, &x, &y);
    EXPECT_EQ(x, bounds.right - 320);
    EXPECT_EQ(y, bounds.top + 10);
}
