/*
 * Keeps one table of graphics functions that callers reach through Runner_Graphics, filled at
 * first with the simple local functions here. Runner_SetGraphics replaces it entry by entry and
 * puts the local function back wherever it is given null, so an entry can be called without a null
 * test. Apart from InitDevice, which is handed its window, the local functions that draw, present
 * or resize work from g_Window and do nothing while its handle is null.
 */
#include "runner/runner_graphics.h"

#include "base/console.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "runner/frame/frame_state.h"
#include "runner/window/window_commands.h"
#include "runner/window/window_state.h"

#include <string>

namespace {

constexpr float kClearColour[4] = {0.2f, 0.4f, 0.6f, 1.0f}; // #336699

// The stand-in presents without waiting for the display: the frame paces itself by sleeping (the
// presentation's fallback timing method).
bool InitDevice(PlatformWindow* window) {
    std::string error;
    if (!Gpu_Init(window, &error)) {
        ReleaseConsole().Output("Init Graphics failed: %s\n", error.c_str());
        return false;
    }
    Gpu_SetSwapInterval(0);
    // With a swap interval of 0 the present no longer holds the frame back, so this flag has to go
    // with it or nothing would pace the loop.
    g_RunFrame.alternateTiming[1] = true;
    return true;
}

void BeginFrame() {}

void DrawFrame() {
    if (g_Window.handle != nullptr)
        Gpu_Clear(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
}

void EndFrame(bool present) {
    if (present && g_Window.handle != nullptr) Gpu_Present(g_Window.handle);
}

// A request is cleared only once it has been applied. One for 800 x 600 made in full screen
// therefore stays stored and takes effect at the first call after the window leaves full screen; a
// half-set request such as 800 x -1 is ignored.
void ApplyPendingSize() {
    WindowState& window = g_Window;
    if (window.handle == nullptr || window.fullscreen || window.requestedWidth < 1 ||
        window.requestedHeight < 1)
        return;
    PlatformWindow_SetClientSize(window.handle, window.requestedWidth, window.requestedHeight);
    window.requestedWidth = window.requestedHeight = -1;
}

void PrepareDevice() {
    WindowState& window = g_Window;
    // Compares the window's real state with the wanted one, so repeated calls change nothing once
    // the two agree.
    if (window.handle == nullptr || PlatformWindow_IsFullScreen(window.handle) == window.fullscreen) return;
    PlatformWindow_SetFullScreen(window.handle, window.fullscreen);
    // Runs after the switch, because only then does the window have a windowed position to check.
    if (!window.fullscreen) Window_EnsureOnMonitor();
}

bool DrawSplash(int) {
    return false;
}

void ApplicationSurfaceSize(int32_t* width, int32_t* height) {
    *width = g_Window.gameWidth;
    *height = g_Window.gameHeight;
}

void BackBufferSize(int32_t* width, int32_t* height) {
    *width = g_Window.clientWidth;
    *height = g_Window.clientHeight;
}

// Leaves both matrices unwritten, so a caller must test the result before it reads them.
bool CameraMatrices(int32_t, float[16], float[16]) {
    return false;
}

constexpr RunnerGraphics kStandIns = {InitDevice,     Gpu_Shutdown,  BeginFrame,
                                      DrawFrame,      EndFrame,      ApplyPendingSize,
                                      PrepareDevice,  DrawSplash,    ApplicationSurfaceSize,
                                      BackBufferSize, CameraMatrices};

RunnerGraphics s_graphics = kStandIns;

template <typename F> F Either(F installed, F standIn) {
    return installed != nullptr ? installed : standIn;
}

} // namespace

// Null selects the default, not the entry installed before: a second call that sets only drawFrame
// also drops an endFrame from the first.
void Runner_SetGraphics(const RunnerGraphics& graphics) {
    s_graphics.initDevice = Either(graphics.initDevice, kStandIns.initDevice);
    s_graphics.shutdown = Either(graphics.shutdown, kStandIns.shutdown);
    s_graphics.beginFrame = Either(graphics.beginFrame, kStandIns.beginFrame);
    s_graphics.drawFrame = Either(graphics.drawFrame, kStandIns.drawFrame);
    s_graphics.endFrame = Either(graphics.endFrame, kStandIns.endFrame);
    s_graphics.applyPendingSize = Either(graphics.applyPendingSize, kStandIns.applyPendingSize);
    s_graphics.prepareDevice = Either(graphics.prepareDevice, kStandIns.prepareDevice);
    s_graphics.drawSplash = Either(graphics.drawSplash, kStandIns.drawSplash);
    s_graphics.applicationSurfaceSize =
        Either(graphics.applicationSurfaceSize, kStandIns.applicationSurfaceSize);
    s_graphics.backBufferSize = Either(graphics.backBufferSize, kStandIns.backBufferSize);
    s_graphics.cameraMatrices = Either(graphics.cameraMatrices, kStandIns.cameraMatrices);
}

// The reference is to the live table, so a caller that keeps it sees later installs, while a
// copied entry would go stale.
const RunnerGraphics& Runner_Graphics() {
    return s_graphics;
}
