// Display resets: the window and the window frame brought to the size and mode asked for, and the window
// size a resize left pending.
#include "base/console/console.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/display/display_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/window/display_mode.h"
#include "platform/window/window.h"
#include "runtime/state/loaded_game.h"

namespace {

void SetClientSize(int width, int height) {
    if (Display_Link().setClientSize != nullptr)
        Display_Link().setClientSize(g_Display.window, width, height);
}

bool Pending() {
    return g_Display.pendingWidth > 0 && g_Display.pendingHeight > 0;
}

// The display mode asked for: full screen over the display, or a window of the pending (else the base)
// size; then the window frame, the frame target and the back buffer at the new size.
void ApplyDisplayMode() {
    DisplayState& d = g_Display;
    d.vsyncTiming.sleepTiming = false;
    if (!d.fullScreenWanted && d.storedWidth > 0) {
        if (!Pending()) d.pendingWidth = d.storedWidth, d.pendingHeight = d.storedHeight;
        d.storedWidth = d.storedHeight = -1;
    }
    const bool alreadyFullScreen = d.fullScreenWanted && d.fullScreenAchieved;
    if (!d.fullScreenWanted) {
        if (d.fullScreenAchieved) PlatformWindow_SetFullScreen(d.window, false);
        d.fullScreenAchieved = false;
        if (Pending()) d.baseWidth = d.pendingWidth, d.baseHeight = d.pendingHeight;
        d.frameTargetWidth = d.windowWidth = d.baseWidth;
        d.frameTargetHeight = d.windowHeight = d.baseHeight;
        DebugConsole().Output("Resizing window...");
        SetClientSize(d.windowWidth, d.windowHeight);
    } else if (!alreadyFullScreen) {
        if (Pending()) d.baseWidth = d.pendingWidth, d.baseHeight = d.pendingHeight;
        d.fullScreenAchieved = PlatformWindow_SetFullScreen(d.window, true);
        int width = d.windowWidth, height = d.windowHeight;
        PlatformDisplay_DesktopSize(d.window, &width, &height);
        d.frameTargetWidth = d.windowWidth = d.displayWidth = width;
        d.frameTargetHeight = d.windowHeight = d.displayHeight = height;
        DebugConsole().Output("Resizing fullscreen window...");
    }
    const int pendingWidth = d.pendingWidth, pendingHeight = d.pendingHeight;
    Display_ResizeSwapChain(d.windowWidth, d.windowHeight);
    if (alreadyFullScreen) d.pendingWidth = pendingWidth, d.pendingHeight = pendingHeight;
    Display_RecreateFrameTarget();
    GR_D3D_SetBackBufferSize(d.windowWidth, d.windowHeight);
    GR_D3D_Clear(0, 1.0f, 7);
}

} // namespace

void GR_D3D_ResetDisplay() {
    if (!GR_D3D_HasDevice()) return;
    GR_Batch_Flush();
    // Targets made from here on (the frame target first) take the anti-aliasing level.
    GR_D3D_SetMultisampleCount(g_Display.msaaLevel);
    ApplyDisplayMode();
    GR_D3D_Clear(0, 1.0f, 7);
    if (g_LoadedGame.newerLayout)
        RenderStateManager::ApplyAll();
    else
        GR_D3D_SetDefaultTargets();
}

void GR_Window_ApplyPendingSize() {
    DisplayState& d = g_Display;
    if (d.fullScreenWanted || d.fullScreenAchieved || !Pending()) return;
    SetClientSize(d.pendingWidth, d.pendingHeight);
    GR_D3D_SetBackBufferSize(d.pendingWidth, d.pendingHeight);
}
