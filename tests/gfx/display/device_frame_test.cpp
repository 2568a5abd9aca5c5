// The device frame on an offscreen window: start-up, frames drawn into the frame target and copied onto
// the window frame, display resets after a resize, and the reports of failed device calls.
#include "gfx/display/device_frame.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/device/device.h"
#include "gfx/device/readback.h"
#include "gfx/device/texture_stages.h"
#include "gfx/display/display_state.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/primitives.h"
#include "gfx/gfx_device.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/gpu/gpu.h"
#include "platform/window/display_mode.h"
#include "platform/window/window.h"
#include "runtime/state/runner_settings.h"
#include "storage/show_message.h"
#include "support/console_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int s_countdown = 0;
int s_clientWidth = 0, s_clientHeight = 0;

class DeviceFrameTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override {
        std::string error;
        window_ = PlatformWindow_Open("frame test", kWidth, kHeight, &error);
        ASSERT_NE(window_, nullptr) << error;
        s_countdown = 0;
        s_clientWidth = s_clientHeight = 0;
        DisplayFrameLink link;
        link.targetFrameRate = [] { return 1000; }; // frames never wait long
        link.displayResetCountdown = [] { return s_countdown; };
        link.setClientSize = [](PlatformWindow*, int width, int height) {
            s_clientWidth = width, s_clientHeight = height;
        };
        GR_D3D_SetFrameLink(link);
        GR_D3D_SetFrameTargetSize(96, 64);
        ASSERT_TRUE(GR_D3D_Init(window_, kWidth, kHeight, 0));
        GR_Draw_SetColour(0xffffff);
        GR_Draw_SetAlpha(1.0f);
    }
    void TearDown() override {
        GR_AppSurface() = AppSurfaceState{};
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        GR_D3D_SetFrameLink(DisplayFrameLink{});
        if (window_ != nullptr) PlatformWindow_Close(window_);
    }

    Picture ReadWindow() {
        Picture picture;
        Gpu_ReadFrame(window_, &picture.width, &picture.height, &picture.rgba);
        return picture;
    }

    // One frame as the runner runs it, with the display-reset countdown of the window procedure.
    void RunFrame() {
        if (s_countdown > 1) {
            GR_Window_ApplyPendingSize();
            --s_countdown;
        } else if (s_countdown == 1) {
            GR_D3D_ResetDisplay();
            s_countdown = 0;
        }
        ASSERT_TRUE(Start_Frame());
        GR_Clear(0xff000000);
        ASSERT_TRUE(End_Frame(true));
    }

    PlatformWindow* window_ = nullptr;
};

// A frame clears and draws into the frame target; the present copies its back-buffer-sized corner onto
// the window frame pixel for pixel.
TEST_F(DeviceFrameTest, FramesBeginClearDrawAndPresent) {
    int width = 0, height = 0;
    GR_D3D_GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(GR_D3D_GetFrameTargetWidth(), 96);
    const int64_t frames = GR_D3D_FrameCount();
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(GR_D3D_RenderTargetColour(0), GR_D3D_ScreenTexture());
    GR_Clear(0xff0000ff);
    GR_Draw_Rectangle(9, 9, 19, 14, false);
    GR_Draw_Rectangle(60, 44, 62, 46, false);
    GR_D3D_BlitFrameTarget();
    const Picture picture = ReadWindow();
    ASSERT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.At(5, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture.At(10, 10), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(picture.At(19, 14), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(picture.At(22, 17), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture.At(62, 46), (Rgba{255, 255, 255, 255})) << "the corner is copied, not scaled";
    EXPECT_EQ(picture.At(63, 47), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(GR_D3D_RenderTargetColour(0), GR_D3D_ScreenTexture()) << "the copy puts the target back";
    EXPECT_TRUE(End_Frame(true));
    EXPECT_EQ(GR_D3D_FrameCount(), frames + 1);
    EXPECT_TRUE(End_Frame(false)) << "a frame not begun still ends";
}

// An application surface of the given size as an earlier frame made it: red, with a white square in its
// top-left corner.
int MakeAppSurface(int width, int height) {
    AppSurfaceState& app = GR_AppSurface();
    app.id = GR_Surface_Create(width, height, -1, 6);
    app.width = app.requestedWidth = width;
    app.height = app.requestedHeight = height;
    EXPECT_TRUE(GR_Surface_PushTarget(0, app.id));
    GR_Clear(0xff0000ff);
    GR_Draw_Rectangle(0, 0, 4, 4, false);
    GR_Surface_PopTarget();
    return app.id;
}

// The frame goes straight into the window frame only when the present's copy would map one to one and the
// application surface, drawn at the frame's end, covers every pixel; otherwise the copy still happens.
TEST_F(DeviceFrameTest, TheFrameSkipsTheFrameTargetOnlyWhenTheApplicationSurfaceCoversTheWindow) {
    struct Case {
        const char* what;
        int surfaceWidth, surfaceHeight;
        void (*change)(AppSurfaceState&);
        int backBufferWidth;
        bool intoWindow;
    };
    const Case cases[] = {
        {"the surface stretched over the window", 32, 32, [](AppSurfaceState&) {}, kWidth, true},
        {"the surface at the window's size", kWidth, kHeight, [](AppSurfaceState&) {}, kWidth, true},
        {"the window scaled from the back buffer", kWidth, kHeight, [](AppSurfaceState&) {}, 32, false},
        {"the surface switched off", kWidth, kHeight, [](AppSurfaceState& a) { a.enabled = false; }, kWidth,
         false},
        {"the surface drawn by the game", kWidth, kHeight, [](AppSurfaceState& a) { a.autoDraw = false; },
         kWidth, false},
        {"kept aspect, the same aspect", 32, 24, [](AppSurfaceState& a) { a.keepAspect = true; }, kWidth,
         true},
        {"kept aspect, letterboxed", 32, 32, [](AppSurfaceState& a) { a.keepAspect = true; }, kWidth, false},
        {"kept aspect, resized to a letterbox this frame", kWidth, kHeight,
         [](AppSurfaceState& a) {
             a.keepAspect = true;
             a.pendingResize = true;
             a.pendingWidth = a.pendingHeight = 40;
         },
         kWidth, false},
        {"kept aspect, switched on again at another size", kWidth, kHeight,
         [](AppSurfaceState& a) {
             a.keepAspect = true;
             a.enabledLastFrame = false;
             a.requestedWidth = 10;
         },
         kWidth, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GR_D3D_SetBackBufferSize(c.backBufferWidth, kHeight);
        MakeAppSurface(c.surfaceWidth, c.surfaceHeight);
        c.change(GR_AppSurface());
        ASSERT_TRUE(Start_Frame());
        EXPECT_EQ(Display_FrameInWindow(), c.intoWindow);
        EXPECT_EQ(GR_D3D_RenderTargetColour(0), c.intoWindow ? nullptr : GR_D3D_ScreenTexture());
        ASSERT_TRUE(End_Frame(true));
        GR_Surface_Free(GR_AppSurface().id, true);
        GR_AppSurface() = AppSurfaceState{};
    }
    ASSERT_TRUE(Start_Frame());
    EXPECT_FALSE(Display_FrameInWindow()) << "no application surface made yet";
    EXPECT_TRUE(End_Frame(true));
}

// The same frame drawn through the frame target and straight into the window shows the same pixels: the
// application surface stretched over the window, a rectangle over it, and before it a frame-target
// drawing that the surface covers.
TEST_F(DeviceFrameTest, AFrameDrawnIntoTheWindowShowsWhatTheCopyWouldHaveShown) {
    const int id = MakeAppSurface(32, 24);
    auto frame = [&](bool intoWindow) {
        GR_AppSurface().autoDraw = intoWindow; // a frame the game draws itself keeps the frame target
        EXPECT_TRUE(Start_Frame());
        EXPECT_EQ(Display_FrameInWindow(), intoWindow);
        GR_Clear(0xff00ff00);
        GR_AppSurface_Draw(id, 0, 0, kWidth, kHeight, false, true);
        GR_Draw_Rectangle(20, 10, 29, 13, false);
        if (intoWindow)
            GR_Batch_Flush();
        else
            GR_D3D_BlitFrameTarget();
        const Picture picture = ReadWindow();
        EXPECT_TRUE(End_Frame(true));
        return picture;
    };
    const Picture copied = frame(false), direct = frame(true);
    ASSERT_EQ(direct.width, kWidth);
    EXPECT_EQ(direct.At(2, 2), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(direct.At(15, 30), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(direct.At(25, 12), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(direct.At(63, 47), (Rgba{255, 0, 0, 255})) << "the surface covers the green clear";
    EXPECT_EQ(direct.rgba, copied.rgba);
}

// A screen read of a frame drawn into the window reads the window frame, and from then on frames keep the
// frame target, which still holds the frame between frames.
TEST_F(DeviceFrameTest, AScreenReadSendsLaterFramesThroughTheFrameTarget) {
    const int id = MakeAppSurface(kWidth, kHeight);
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(Display_FrameInWindow());
    GR_AppSurface_Draw(id, 0, 0, kWidth, kHeight, false, true);
    int format = 0;
    uint8_t* pixels = GR_Screen_ReadPixels(-1, 1, 3, 1, &format);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(format, 6);
    const uint8_t expected[] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + sizeof expected),
              std::vector<uint8_t>(expected, expected + sizeof expected))
        << "the window's pixels, and zero left of the window";
    MemoryManager_Free(pixels);
    ASSERT_TRUE(End_Frame(true));
    ASSERT_TRUE(Start_Frame());
    EXPECT_FALSE(Display_FrameInWindow());
    EXPECT_EQ(GR_D3D_RenderTargetColour(0), GR_D3D_ScreenTexture());
    EXPECT_TRUE(End_Frame(true));
}

// The window procedure leaves the new client size pending with a countdown of 10: the back buffer takes
// it at once, the window frame and the frame target only at the display reset ten frames later.
TEST_F(DeviceFrameTest, AResizeIsAppliedAfterTenFrames) {
    GR_D3D_SetPendingWindowSize(80, 60);
    s_countdown = 10;
    for (int frame = 1; frame <= 9; ++frame) {
        RunFrame();
        int width = 0, height = 0;
        GR_D3D_GetWindowSize(&width, &height);
        EXPECT_EQ(width, kWidth) << "frame " << frame;
        GR_D3D_GetBackBufferSize(&width, &height);
        EXPECT_EQ(width, 80) << "frame " << frame;
    }
    EXPECT_EQ(s_clientWidth, 80);
    RunFrame();
    int width = 0, height = 0;
    GR_D3D_GetWindowSize(&width, &height);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 60);
    EXPECT_EQ(GR_D3D_GetFrameTargetWidth(), 80);
    EXPECT_EQ(GR_D3D_ScreenTexture()->width, 80);
    EXPECT_EQ(GR_D3D_GetDeviceState().backBufferHeight, 60);
    RunFrame();
}

int s_pumps = 0;

// A window opened hidden shows at the first present, the messages pumped ten times then (once for a
// borderless window, window flag 0x4000); later presents pump nothing.
TEST_F(DeviceFrameTest, TheWindowShowsAtTheFirstPresent) {
    Graphics_Shutdown();
    PlatformWindow_Close(window_);
    window_ = nullptr;
    for (const uint32_t flags : {0u, 0x4000u}) {
        SCOPED_TRACE(flags);
        std::string error;
        PlatformWindowPlacement placement;
        placement.hidden = true;
        window_ = PlatformWindow_Open("frame test", kWidth, kHeight, &error, placement);
        ASSERT_NE(window_, nullptr) << error;
        DisplayFrameLink link = Display_Link();
        link.pumpMessages = [] { ++s_pumps; };
        GR_D3D_SetFrameLink(link);
        s_pumps = 0;
        ASSERT_TRUE(GR_D3D_Init(window_, kWidth, kHeight, flags));
        auto shown = [] { return (SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_SHOWN) != 0; };
        EXPECT_FALSE(shown());
        RunFrame();
        EXPECT_TRUE(shown());
        EXPECT_EQ(s_pumps, flags == 0 ? 10 : 1);
        RunFrame();
        EXPECT_EQ(s_pumps, flags == 0 ? 10 : 1);
        Graphics_Shutdown();
        PlatformWindow_Close(window_);
        window_ = nullptr;
    }
}

// A display reset frees every surface. A window whose size does not change keeps its place and the frame
// target keeps its size; a new size is centred on the window's display.
TEST_F(DeviceFrameTest, ADisplayResetFreesTheSurfacesAndCentresOnlyANewSize) {
    const int surface = GR_Surface_Create(16, 16, -1, 6);
    ASSERT_TRUE(GR_Surface_Exists(surface));
    PlatformWindow_SetClientPosition(window_, 10, 20);
    s_countdown = 1;
    std::string printed = DebugConsoleOutput([&] { RunFrame(); });
    EXPECT_FALSE(GR_Surface_Exists(surface));
    EXPECT_EQ(printed.find("Resizing window"), std::string::npos) << printed;
    EXPECT_EQ(GR_D3D_GetFrameTargetWidth(), 96) << "the frame target keeps its size";
    int x = 0, y = 0;
    PlatformWindow_GetClientPosition(window_, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    GR_D3D_SetPendingWindowSize(80, 60);
    s_countdown = 1;
    printed = DebugConsoleOutput([&] { RunFrame(); });
    EXPECT_NE(printed.find("Resizing window...\n"), std::string::npos) << printed;
    EXPECT_EQ(GR_D3D_GetFrameTargetWidth(), 80);
    PlatformRect bounds{};
    ASSERT_TRUE(PlatformDisplay_GetBounds(std::max(PlatformDisplay_OfWindow(window_), 0), &bounds));
    int top = 0, left = 0, bottom = 0, right = 0;
    PlatformWindow_GetFrame(window_, &top, &left, &bottom, &right);
    PlatformWindow_GetClientPosition(window_, &x, &y);
    EXPECT_EQ(x, bounds.left + (bounds.right - bounds.left - (80 + left + right)) / 2 + left);
    EXPECT_EQ(y, bounds.top + (bounds.bottom - bounds.top - (60 + top + bottom)) / 2 + top);
}

// Going full screen logs the resize only when the window does not keep its place: a new size was
// pending. A switch with nothing pending keeps the window where it is and says nothing.
TEST_F(DeviceFrameTest, GoingFullScreenLogsTheResizeOnlyForANewSize) {
    GR_D3D_SetPendingWindowSize(80, 60);
    g_Display.fullScreenWanted = true;
    s_countdown = 1;
    std::string printed = DebugConsoleOutput([&] { RunFrame(); });
    EXPECT_NE(printed.find("Resizing fullscreen window...\n"), std::string::npos) << printed;

    g_Display.fullScreenWanted = false;
    s_countdown = 1;
    RunFrame();
    g_Display.fullScreenWanted = true;
    s_countdown = 1;
    printed = DebugConsoleOutput([&] { RunFrame(); });
    EXPECT_EQ(printed.find("Resizing fullscreen"), std::string::npos) << printed;
    g_Display.fullScreenWanted = false;
    s_countdown = 1;
    RunFrame();
}

// display_reset keeps only a level that is one of the offered counts: a level that merely shares a bit
// with them (3, 6) becomes 0.
TEST_F(DeviceFrameTest, OnlyAnOfferedAntiAliasingLevelIsKept) {
    const int levels = GR_D3D_GetDeviceState().multisampleLevels;
    ASSERT_TRUE((levels & 2) && (levels & 4)) << "the software renderer offers 2 and 4 samples";
    const struct {
        int level, kept;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 4}, {6, 0}, {32, 0}, {-4, 0}};
    for (const auto& c : cases) {
        GR_D3D_SetAntialias(c.level);
        EXPECT_EQ(g_Display.msaaLevel, c.kept) << c.level;
    }
    GR_D3D_SetAntialias(0);
}

// display_reset keeps an anti-aliasing level that is one of the counts the device offers; the
// reset makes the frame target with that many samples, so the edges of a frame come out partly covered on
// the window, and a reset to level 0 makes them hard again.
TEST_F(DeviceFrameTest, AnOfferedAntiAliasingLevelMultisamplesTheFrameFromTheNextReset) {
    const int levels = GR_D3D_GetDeviceState().multisampleLevels;
    GR_D3D_SetAntialias(levels == 0 ? 4 : 0);
    s_countdown = 1;
    RunFrame();
    EXPECT_EQ(GR_D3D_GetDeviceState().multisampleCount, 0);
    ASSERT_NE(levels, 0) << "the software renderer the tests run on offers multisampled targets";
    for (int level : {1, 32}) { // levels that share no count with the offered ones
        GR_D3D_SetAntialias(level);
        s_countdown = 1;
        RunFrame();
        EXPECT_EQ(GR_D3D_GetDeviceState().multisampleCount, 0) << level;
    }

    auto partlyCoveredAfterReset = [&](int level) {
        GR_D3D_SetAntialias(level);
        s_countdown = 1;
        RunFrame();
        EXPECT_TRUE(Start_Frame());
        GR_Clear(0xff000000);
        GR_Draw_Triangle(0, 0, 40, 0, 0, 40, false);
        GR_D3D_BlitFrameTarget();
        const Picture picture = ReadWindow();
        EXPECT_TRUE(End_Frame(true));
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                count += picture.At(x, y)[0] > 0 && picture.At(x, y)[0] < 255;
        return count;
    };
    const int lowest = levels & -levels;
    EXPECT_GT(partlyCoveredAfterReset(lowest), 0);
    EXPECT_EQ(GR_D3D_GetDeviceState().multisampleCount, lowest);
    EXPECT_EQ(GR_D3D_ScreenTexture()->views->desc.samples, lowest);
    EXPECT_EQ(partlyCoveredAfterReset(0), 0);
    EXPECT_EQ(GR_D3D_ScreenTexture()->views->desc.samples, 0);
}

// After the device ends, the last frame drawn into the window no longer sends screen reads to the window,
// which closes next.
TEST_F(DeviceFrameTest, NoFrameWithoutADevice) {
    MakeAppSurface(kWidth, kHeight);
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(true));
    ASSERT_TRUE(Display_FrameInWindow());
    Graphics_Shutdown();
    EXPECT_FALSE(Display_FrameInWindow());
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
}

// A game that ends with a surface set as the target more than once: shut-down takes every target off
// before it frees the surfaces, so none refuses to be freed.
TEST_F(DeviceFrameTest, ShutDownFreesSurfacesStillSetAsTargets) {
    const int id = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    EXPECT_NO_THROW(Graphics_Shutdown());
    EXPECT_FALSE(GR_Surface_Exists(id));
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

std::vector<std::string> g_checkBoxes;

// A failed call is shown once, on the release console and in a message box (none when headless); a
// device removed for that reason goes to the debug console only, and keeps later failures quiet.
TEST(DeviceCheck, FailedCallsAreReportedOnceAndNeverStopTheGame) {
    const PlatformMessageBox savedBox = g_PlatformMessageBox;
    g_PlatformMessageBox = [](const char*, const char* text, const char* const*, int) {
        g_checkBoxes.emplace_back(text);
        return 0;
    };
    const bool savedHeadless = g_RunnerSettings.headless;
    // The consoles' own output, whatever an earlier test of the program muted.
    auto logged = [](TConsole& console, auto&& f) {
        const bool available = console.IsAvailable();
        console.SetAvailable(true);
        testing::internal::CaptureStdout();
        f();
        console.SetAvailable(available);
        return testing::internal::GetCapturedStdout();
    };
    const std::string text =
        "Win32 function failed: HRESULT: 0x80004005\n\nCall: CreateThing at line 12 in file thing.cpp";
    g_RunnerSettings.headless = false;
    EXPECT_EQ(logged(ReleaseConsole(),
                     [] {
                         GR_D3D_CheckResult(kDeviceFailed, "CreateThing", "/src/gfx/thing.cpp", 12);
                         GR_D3D_CheckResult(kDeviceFailed, "CreateThing", "/src/gfx/thing.cpp", 12);
                         GR_D3D_CheckResult(0, "Fine", "fine.cpp", 1);
                     }),
              text + "\n");
    EXPECT_EQ(g_checkBoxes, std::vector<std::string>{text});
    g_RunnerSettings.headless = true;
    logged(ReleaseConsole(), [] { GR_D3D_CheckResult(kDeviceFailed, "Headless", "thing.cpp", 13); });
    EXPECT_EQ(g_checkBoxes.size(), 1u) << "no box when headless";
    g_RunnerSettings.headless = false;
    EXPECT_FALSE(GR_D3D_DeviceLost());
    const std::string lost = logged(DebugConsole(), [] {
        GR_D3D_CheckResult(kDeviceRemoved, "Present", "C:\\\\src\\\\frame.cpp", 7);
        GR_D3D_CheckResult(kDeviceFailed, "Other", "other.cpp", 3);
    });
    EXPECT_EQ(
        lost,
        "Win32 function failed: HRESULT: 0x887a0005\n\nCall: Present at line 7 in file frame.cpp\nDevice "
        "lost - reason: 0x887a0005\n\n");
    EXPECT_EQ(g_checkBoxes.size(), 1u);
    EXPECT_TRUE(GR_D3D_DeviceLost());
    GR_D3D_ClearDeviceLost();
    g_RunnerSettings.headless = savedHeadless;
    g_PlatformMessageBox = savedBox;
}

} // namespace
