/*
 * Holds the table of functions through which the runner reaches its graphics, filled at first with
 * defaults that wrap the device, room and window code. Runner_SetGraphics replaces the entries one
 * by one, with a default for each null, so callers of Runner_Graphics find no null entry. The
 * display link works in the other direction: it lets the present read the frame's pacing and the
 * window's state, sleep and pump messages.
 */
#include "runner/window/runner_graphics.h"

#include "debug/debug_overlay_draw.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/surface/app_surface.h"
#include "loader/general_header.h"
#include "platform/window/window.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/frame/render_frame.h"
#include "runner/links/debug_overlay_link.h"
#include "runner/state/frame_state.h"
#include "runner/state/window_state.h"
#include "runner/time/frame_clock.h"
#include "runner/time/pacing.h"
#include "runner/window/message_pump.h"
#include "runner/window/splash_draw.h"
#include "runner/window/window_commands.h"

namespace {

bool InitDevice(PlatformWindow* window) {
    int width = 0, height = 0;
    PlatformWindow_GetClientSize(window, &width, &height);
    // The device takes the window's client size at this moment. On failure the timing bar is left
    // alone, so it is set up only after the device succeeds.
    if (!GR_D3D_Init(window, width, height, g_GeneralHeader.windowFlags)) return false;
    DebugOverlay_InitTimingBar();
    return true;
}

void BeginFrame() {
    Start_Frame();
    Runner_StartOverlayFrame();
}

// The overlay draws into the frame before its batch is flushed and presented.
void EndFrame(bool present) {
    Runner_DrawDebugOverlay();
    End_Frame(present);
}

// Without a device there is no back buffer to size (and the window the graphics knew may be gone).
void ApplyPendingSize() {
    if (GR_D3D_HasDevice()) GR_Window_ApplyPendingSize();
}

void DrawFrame() {
    if (GR_D3D_HasDevice()) Render_Frame();
}

// The display reset; a window back from full screen is kept on a display.
void PrepareDevice() {
    // This must be worked out before the reset, which may change the window's state. The platform
    // window still being full screen while g_Window.fullscreen is already false marks the way back
    // to a window; afterwards the two could agree and the move onto a monitor would be skipped.
    const bool leavingFullScreen =
        g_Window.handle != nullptr && PlatformWindow_IsFullScreen(g_Window.handle) && !g_Window.fullscreen;
    GR_D3D_ResetDisplay();
    if (leavingFullScreen) Window_EnsureOnMonitor();
}

// The application surface's size once the frame has sized it, else the game's.
void ApplicationSurfaceSize(int32_t* width, int32_t* height) {
    const AppSurfaceState& app = GR_AppSurface();
    // Both sides must be positive, so width and height come from the same source: a surface of 0 x
    // 720 answers the game's size for both.
    const bool sized = app.width > 0 && app.height > 0;
    *width = sized ? app.width : g_Window.gameWidth;
    *height = sized ? app.height : g_Window.gameHeight;
}

void BackBufferSize(int32_t* width, int32_t* height) {
    GR_D3D_GetBackBufferSize(width, height);
}

bool CameraMatrices(int32_t cameraId, float viewProjection[16], float inverse[16]) {
    CCamera* camera = CCameraManager::GetCamera(cameraId);
    // An unknown id leaves both output arrays untouched, so the caller must check the answer
    // before using them.
    if (camera == nullptr) return false;
    // The rebuild has to come before the copy, or a camera changed since its last build would hand
    // out its old matrices.
    camera->RebuildIfDirty();
    for (int i = 0; i < 16; ++i) {
        viewProjection[i] = camera->GetViewProjMat().m[i];
        inverse[i] = camera->GetInvViewProjMat().m[i];
    }
    return true;
}

// The entries are positional and must follow the member order of RunnerGraphics. Several share a
// signature, such as the two size functions, so swapping those would still compile.
constexpr RunnerGraphics kDefaults = {InitDevice,
                                      Graphics_Shutdown,
                                      BeginFrame,
                                      DrawFrame,
                                      EndFrame,
                                      ApplyPendingSize,
                                      PrepareDevice,
                                      Splash_Draw,
                                      ApplicationSurfaceSize,
                                      BackBufferSize,
                                      GR_D3D_GetRefreshRate,
                                      GR_D3D_SleepTimingFallback,
                                      CameraMatrices};

RunnerGraphics s_graphics = kDefaults;

// F is deduced from both arguments, so an installed function and its default must have the same
// type.
template <typename F> F Either(F installed, F fallback) {
    return installed != nullptr ? installed : fallback;
}

} // namespace

// The fallback is the default and not the entry installed before, so a table of nulls undoes every
// earlier replacement.
void Runner_SetGraphics(const RunnerGraphics& graphics) {
    s_graphics.initDevice = Either(graphics.initDevice, kDefaults.initDevice);
    s_graphics.shutdown = Either(graphics.shutdown, kDefaults.shutdown);
    s_graphics.beginFrame = Either(graphics.beginFrame, kDefaults.beginFrame);
    s_graphics.drawFrame = Either(graphics.drawFrame, kDefaults.drawFrame);
    s_graphics.endFrame = Either(graphics.endFrame, kDefaults.endFrame);
    s_graphics.applyPendingSize = Either(graphics.applyPendingSize, kDefaults.applyPendingSize);
    s_graphics.prepareDevice = Either(graphics.prepareDevice, kDefaults.prepareDevice);
    s_graphics.drawSplash = Either(graphics.drawSplash, kDefaults.drawSplash);
    s_graphics.applicationSurfaceSize =
        Either(graphics.applicationSurfaceSize, kDefaults.applicationSurfaceSize);
    s_graphics.backBufferSize = Either(graphics.backBufferSize, kDefaults.backBufferSize);
    s_graphics.refreshRate = Either(graphics.refreshRate, kDefaults.refreshRate);
    s_graphics.sleepTimingFallback = Either(graphics.sleepTimingFallback, kDefaults.sleepTimingFallback);
    s_graphics.cameraMatrices = Either(graphics.cameraMatrices, kDefaults.cameraMatrices);
}

// The reference is to the live table: one that is kept shows the entries of a later
// Runner_SetGraphics.
const RunnerGraphics& Runner_Graphics() {
    return s_graphics;
}

// The lambdas capture nothing and read the globals when called, so a link built once follows later
// changes of rate, interval and countdown.
DisplayFrameLink Runner_DisplayFrameLink() {
    DisplayFrameLink link;
    link.targetFrameRate = [] { return static_cast<int>(g_RunFrame.targetRate); };
    link.swapInterval = [] { return static_cast<int>(g_RunFrame.swapInterval); };
    link.sleepTimingChosen = [] { return g_RunFrame.sleepTimingChosen; };
    link.displayResetCountdown = [] { return static_cast<int>(g_Window.changeCountdown); };
    // The argument is evaluated first, so the deferred deletes are drained before the sleep
    // starts, and the sleep gets the time that the drain returns.
    link.sleepWithin = [](int64_t micros) { Run_Clock().sleep(Run_DrainDeferredDeletes(micros), true); };
    link.setClientSize = [](PlatformWindow* window, int width, int height) {
        if (window != nullptr) PlatformWindow_SetClientSize(window, width, height);
    };
    link.windowActive = [](PlatformWindow* window) {
        // A null window counts as inactive, and the test keeps it from reaching the platform call.
        return window != nullptr && PlatformWindow_HasFocus(window);
    };
    // The answer can be dropped because a quit found here is also recorded in Runner_Running and
    // Runner_QuitSeen.
    link.pumpMessages = [] { Runner_ProcessMessages(); };
    return link;
}
