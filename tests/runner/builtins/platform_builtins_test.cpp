// The platform, display and clipboard built-ins.
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/view_area.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix_state.h"
#include "gfx/surface/app_surface.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "runner/builtins/platform_builtins.h"
#include "runner/state/window_state.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace testvalues;

namespace {

// Runs the built-ins without a graphics device, on a window size set by hand. The window, GUI and
// application surface states are globals shared with other tests, so they are copied before being
// changed and put back in TearDown.
class PlatformBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        Function_FreeTable();
        Platform_InitFunctions();
        Clipboard_InitFunctions();
        // No game is loaded here: errors are thrown with their bare message, whatever report an
        // earlier test installed.
        Code_SetErrorReporter(nullptr);
        // The copies have to be taken before the assignments below, or TearDown would restore the
        // test's own values.
        m_window = g_Window;
        m_gui = GR_Gui();
        m_surface = GR_AppSurface();
        // The expected GUI sizes below are worked out from this 1280 x 720 client area.
        g_Window.clientWidth = 1280;
        g_Window.clientHeight = 720;
        GR_Gui() = GuiState{};
        GR_AppSurface().id = kNoAppSurface;
    }
    void TearDown() override {
        Function_FreeTable();
        g_Window = m_window;
        GR_Gui() = m_gui;
        GR_AppSurface() = m_surface;
        // os_get_info leaves its map in the shared map table, so the maps are dropped after each
        // test.
        DS_FreeAll();
    }
    WindowState m_window;
    GuiState m_gui;
    AppSurfaceState m_surface;
};

// With a set size, that size is the answer; otherwise each side is the window's side over its
// scale, cut to a whole number. A scale of 2 gives 1280 / 2 = 640 and 720 / 2 = 360, and a scale
// of 3 gives 426.67, read as 426. Negative arguments go back to the full window. In the last row
// NaN gives width 0, and 720 / 1e-30 is far beyond int32, so the height stops at 2147483647.
TEST_F(PlatformBuiltins, TheGuiSizeFollowsTheSetSizeOrTheWindowOverTheScale) {
    const struct {
        const char* call;
        std::vector<double> args;
        double width, height;
    } cases[] = {
        {"display_set_gui_size", {640, 360}, 640, 360},
        {"display_set_gui_maximise", {2, 2}, 640, 360},
        {"display_set_gui_maximize", {3, 0}, 426, 720}, // a scale of 0 counts as 1
        {"display_set_gui_maximise", {-1, -1}, 1280, 720},
        {"display_set_gui_size", {-1, -1}, 1280, 720},
        {"display_set_gui_maximise", {std::nan(""), 1e-30}, 0, 2147483647}, // held in the int32 range
    };
    // The rows share one GUI state and run in order, so each also shows that its call replaces
    // what the row before it set.
    for (const auto& c : cases) {
        CallBuiltin(c.call, Reals(c.args));
        EXPECT_EQ(CallBuiltinNumber("display_get_gui_width"), c.width) << c.call << " " << c.args[0];
        EXPECT_EQ(CallBuiltinNumber("display_get_gui_height"), c.height) << c.call << " " << c.args[0];
    }
    CallBuiltin("display_set_gui_maximise", Reals({2, 2, 5, 6}));
    EXPECT_EQ(GR_Gui().xOffset, 5);
    // Without offsets the earlier 5 does not survive: the field goes to 2147483648, which is 2^31
    // and exact in a float. The negative scale is stored as 1, and maximise stays on.
    CallBuiltin("display_set_gui_maximise", Reals({-1, -1}));
    EXPECT_EQ(GR_Gui().xScale, 1);
    EXPECT_EQ(GR_Gui().xOffset, 2147483648.0f);
    EXPECT_TRUE(GR_Gui().maximise);
}

TEST_F(PlatformBuiltins, NetworkAttemptsOutsideZeroToThreeRaise) {
    EXPECT_EQ(ErrorOf([] { CallBuiltin("os_is_network_connected", Reals({4})); }),
              "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
    // With errors muted the call returns after raising, which makes its answer readable: a false
    // of boolean kind, not a number.
    MutedErrors muted;
    const Held answer = CallBuiltin("os_is_network_connected", Reals({-1}));
    EXPECT_EQ(RValue_GetKind(answer.get()), RVK_BOOL);
    EXPECT_EQ(answer.get()->val, 0);
    // Cleared so that the errors raised on purpose above cannot count against the two valid calls,
    // one without an argument and one with the upper limit 3.
    g_CodeErrorSeen = false;
    CallBuiltin("os_is_network_connected", {});
    CallBuiltin("os_is_network_connected", Reals({3}));
    EXPECT_FALSE(g_CodeErrorSeen);
}

TEST_F(PlatformBuiltins, FixedAnswersAndTheInfoMap) {
    EXPECT_EQ(TextOf(*CallBuiltin("url_get_domain", Reals({1})).get()), "localhost");
    EXPECT_EQ(CallBuiltinNumber("code_is_compiled"), 1);
    EXPECT_EQ(CallBuiltinNumber("Zorlik_GetDevice"), -1);
    EXPECT_EQ(TextOf(*CallBuiltin("extension_stubfunc_string").get()), "");
    // The argument works in reverse: 0 turns release mode on and 1 turns it off.
    CallBuiltin("kvl_release_mode", Reals({0}));
    EXPECT_TRUE(Runner_IsReleaseMode());
    CallBuiltin("kvl_release_mode", Reals({1}));
    EXPECT_FALSE(Runner_IsReleaseMode());
    // The answer is an index into DS_MapTable, not the map itself.
    const int32_t id = static_cast<int32_t>(CallBuiltinNumber("os_get_info"));
    const CDS_Map* map = DS_MapTable.Get(id);
    ASSERT_NE(map, nullptr);
    Held is64 = Held::Text("is64bit"), udid = Held::Text("udid");
    ASSERT_NE(map->Find(is64.get()), nullptr);
    EXPECT_EQ(map->Find(is64.get())->value.val, 1);
    ASSERT_NE(map->Find(udid.get()), nullptr);
    EXPECT_FALSE(TextOf(map->Find(udid.get())->value).empty());
    const Held device = CallBuiltin("window_device");
    EXPECT_EQ(RValue_GetKind(device.get()), RVK_PTR);
    EXPECT_EQ(device.get()->ptr, nullptr) << "no device before the graphics start";
}

// Memory refused anywhere in os_get_info leaves no map and answers -1; otherwise the whole map.
TEST_F(PlatformBuiltins, TheInfoMapIsWholeOrNotMadeWhenMemoryIsRefused) {
    // The lookup is done once, outside the measured callback, so that only the built-in's own work
    // runs under the refusals.
    const BuiltinFunctionPtr info = BuiltinByName("os_get_info");
    DS_FreeAll();
    (void)CallBuiltinNumber("os_get_info"); // the map table has its first slots
    DS_FreeAll();
    // Both ways of refusing are tried: an allocation that answers null and one that raises a
    // script error.
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        RValue result = Real(0);
        heapcountdown::EachRefusal([&] { info(&result, nullptr, nullptr, 0, nullptr); },
                                   [&](const heapcountdown::Run& run) {
                                       int32_t highest = 0, length = 0;
                                       const int32_t maps = DS_CountMaps(&highest, &length);
                                       // A failed run shows itself either by not completing or by
                                       // a negative result. The ending is tested first because
                                       // result is shared by the runs, so a run that was cut short
                                       // may not have written it.
                                       if (run.ending != heapcountdown::Ending::Completed || result.val < 0) {
                                           // A failure is accepted only when memory really was
                                           // refused, and then no half-filled map may remain.
                                           EXPECT_TRUE(run.refused);
                                           EXPECT_EQ(maps, 0) << run.allowed;
                                           return;
                                       }
                                       ASSERT_EQ(maps, 1) << run.allowed;
                                       EXPECT_EQ(DS_MapTable.Get(static_cast<int32_t>(result.val))->Count(), 13)
                                           << run.allowed;
                                       // Each run must start without maps, or the count of the
                                       // next one would include this map.
                                       DS_FreeAll();
                                   },
                                   answer);
    }
}

TEST_F(PlatformBuiltins, TheClipboardKeepsTextAndTheEmptyTextEmptiesIt) {
    PlatformDisplay_Count(); // starts the video system, which holds the clipboard
    // The value is copied out of a temporary Held that lives until the whole call expression ends,
    // so the text is still held while the built-in runs.
    CallBuiltin("clipboard_set_text", {Held::Text("").get()[0]});
    EXPECT_EQ(CallBuiltinNumber("clipboard_has_text"), 0);
    EXPECT_EQ(TextOf(*CallBuiltin("clipboard_get_text").get()), "");
    // Mixes UTF-8 characters of one to four bytes, so a conversion that handles only part of
    // Unicode would not return the same bytes.
    const char* text = "h\xC3\xA9llo \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    CallBuiltin("clipboard_set_text", {Held::Text(text).get()[0]});
    EXPECT_EQ(CallBuiltinNumber("clipboard_has_text"), 1);
    EXPECT_EQ(TextOf(*CallBuiltin("clipboard_get_text").get()), text);
}

// On the device: the GUI's view and visible rectangle are the GUI pass's; a GUI size set in any other
// event takes effect at the next GUI pass and leaves the view being drawn alone.
class PlatformBuiltinsOnDevice : public GfxDeviceTest {
  protected:
    // The base class goes first, and last in TearDown, so the back buffer calls run between its
    // set-up and its clean-up.
    void SetUp() override {
        GfxDeviceTest::SetUp();
        Function_FreeTable();
        Platform_InitFunctions();
        m_gui = GR_Gui();
        m_surface = GR_AppSurface();
        GR_D3D_GetBackBufferSize(&m_backWidth, &m_backHeight);
        GR_D3D_SetBackBufferSize(kWidth, kHeight);
        GR_Gui() = GuiState{};
        GR_AppSurface().id = kNoAppSurface;
    }
    void TearDown() override {
        Function_FreeTable();
        GR_Gui() = m_gui;
        GR_AppSurface() = m_surface;
        GR_D3D_SetBackBufferSize(m_backWidth, m_backHeight);
        GfxDeviceTest::TearDown();
    }
    GuiState m_gui;
    AppSurfaceState m_surface;
    int m_backWidth = 0, m_backHeight = 0;
};

// The room's view matrix and cull rectangle are recorded first. Both GUI calls must leave them
// untouched outside the pass; once inGuiPass is set, the same kind of call changes them at once.
TEST_F(PlatformBuiltinsOnDevice, TheGuiSizeReachesTheViewOnlyDuringTheGuiPass) {
    GR_SetViewArea(10, 20, 32, 24, 0);
    Matrix4 roomView;
    GR_Matrix_Get(MATRIX_VIEW, &roomView);
    const CullRect roomCull = GR_View_GetCullRect();
    for (const char* call : {"display_set_gui_size", "display_set_gui_maximise"}) {
        CallBuiltin(call, Reals({2, 2}));
        Matrix4 view;
        GR_Matrix_Get(MATRIX_VIEW, &view);
        // The bytes are compared exactly, since the matrix must not have been written or
        // recomputed to a nearby value.
        EXPECT_EQ(std::memcmp(&view, &roomView, sizeof view), 0) << call;
        const CullRect cull = GR_View_GetCullRect();
        EXPECT_EQ(cull.left, roomCull.left) << call;
        EXPECT_EQ(cull.bottom, roomCull.bottom) << call;
    }

    // Set by hand in place of a real GUI pass; TearDown puts the saved GUI state back, flag
    // included.
    GR_Gui().inGuiPass = true;
    CallBuiltin("display_set_gui_size", Reals({32, 24}));
    Matrix4 view;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    EXPECT_FLOAT_EQ(view.m[0], 2) << "a 32 x 24 GUI over the 64 x 48 window";
    const CullRect cull = GR_View_GetCullRect();
    EXPECT_EQ(cull.left, 0);
    EXPECT_EQ(cull.top, 0);
    // The visible rectangle is now the GUI's 32 x 24 from the origin, no longer the area at 10, 20
    // set at the start.
    EXPECT_EQ(cull.right, 32);
    EXPECT_EQ(cull.bottom, 24);
}

// While the device is up, the device handle that extensions are given is the drawing context's, and
// os_get_info names the same one.
TEST_F(PlatformBuiltinsOnDevice, TheDeviceHandleIsTheDrawingContexts) {
    Clipboard_InitFunctions();
    const Held device = CallBuiltin("window_device");
    ASSERT_EQ(RValue_GetKind(device.get()), RVK_PTR);
    EXPECT_NE(device.get()->ptr, nullptr);
    EXPECT_EQ(device.get()->ptr, Gpu_ContextHandle());
    const CDS_Map* map = DS_MapTable.Get(static_cast<int32_t>(CallBuiltinNumber("os_get_info")));
    ASSERT_NE(map, nullptr);
    Held key = Held::Text("video_d3d11_device");
    ASSERT_NE(map->Find(key.get()), nullptr);
    EXPECT_EQ(map->Find(key.get())->value.ptr, device.get()->ptr);
    // This fixture's TearDown does not free maps, so the test drops the one it made.
    DS_FreeAll();
}

} // namespace
