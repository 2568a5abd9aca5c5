// Display resets: the window and the window frame brought to the size and mode asked for, and the window
// size a resize left pending.
#include "base/console/console.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/display/display_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/surface/surface.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/window/display_mode.h"
#include "platform/window/window.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>

namespace {

void SetClientSize(int width, int height) {
    if (Display_Link().setClientSize != nullptr)
        Display_Link().setClientSize(g_Display.window, width, height);
}

bool Pending() {
    return g_Display.pendingWidth > 0 && g_Display.pendingHeight > 0;
}

// The window's outer frame centred on its display, its client area of the window size.
void CentreOnDisplay(const DisplayState& d) {
    PlatformRect bounds{};
    if (d.window == nullptr ||
        !PlatformDisplay_GetBounds(std::max(PlatformDisplay_OfWindow(d.window), 0), &bounds))
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    PlatformWindow_GetFrame(d.window, &top, &left, &bottom, &right);
    const int outerWidth = d.windowWidth + left + right, outerHeight = d.windowHeight + top + bottom;
    PlatformWindow_SetClientPosition(d.window,
                                     bounds.left + (bounds.right - bounds.left - outerWidth) / 2 + left,
                                     bounds.top + (bounds.bottom - bounds.top - outerHeight) / 2 + top);
}

// The display mode asked for: full screen over the display, or a window of the pending (else the base)
// size; then the window frame, the frame target and the back buffer at the new size. A window whose size
// does not change (or one already full screen) keeps its place, and the frame target its size; a new
// size becomes the frame target's and is centred on the window's display.
void ApplyDisplayMode() {
    DisplayState& d = g_Display;
    d.vsyncTiming.sleepTiming = false;
    if (!d.fullScreenWanted && d.storedWidth > 0) {
        if (!Pending()) d.pendingWidth = d.storedWidth, d.pendingHeight = d.storedHeight;
        d.storedWidth = d.storedHeight = -1;
    }
    const bool alreadyFullScreen = d.fullScreenWanted && d.fullScreenAchieved;
    const bool newSize = !alreadyFullScreen && Pending() &&
                         (d.pendingWidth != d.windowWidth || d.pendingHeight != d.windowHeight);
    if (!d.fullScreenWanted) {
        const bool leavingFullScreen = d.fullScreenAchieved;
        if (leavingFullScreen) PlatformWindow_SetFullScreen(d.window, false);
        d.fullScreenAchieved = false;
        if (Pending()) d.baseWidth = d.pendingWidth, d.baseHeight = d.pendingHeight;
        if (newSize || leavingFullScreen) {
            d.frameTargetWidth = d.windowWidth = d.baseWidth;
            d.frameTargetHeight = d.windowHeight = d.baseHeight;
        }
        SetClientSize(d.windowWidth, d.windowHeight);
        if (newSize) {
            DebugConsole().Output("Resizing window...\n");
            CentreOnDisplay(d);
        }
    } else if (!alreadyFullScreen) {
        if (Pending()) d.baseWidth = d.pendingWidth, d.baseHeight = d.pendingHeight;
        d.fullScreenAchieved = PlatformWindow_SetFullScreen(d.window, true);
        int width = d.windowWidth, height = d.windowHeight;
        PlatformDisplay_DesktopSize(d.window, &width, &height);
        d.frameTargetWidth = d.windowWidth = d.displayWidth = width;
        d.frameTargetHeight = d.windowHeight = d.displayHeight = height;
        if (newSize) DebugConsole().Output("Resizing fullscreen window...\n");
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
    // Surfaces do not outlive a display reset: the game makes them again (surface_exists tells it).
    GR_Surface_FreeAll();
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
