/*
 * Answers where the main window is on the desktop and reads or moves the desktop pointer. Refresh
 * rate and desktop size first ask PlatformDisplay_OfWindow, and turn its -1 into their own
 * fallback, 0 or false.
 */
#include "platform/window/display_mode.h"

#include "platform/window/window_sdl.h"

float PlatformDisplay_RefreshRate(const PlatformWindow* window) {
    const int display = PlatformDisplay_OfWindow(window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
    // SDL gives 0 for an unspecified rate, so callers must check before dividing by it.
    return mode.refresh_rate > 0 ? static_cast<float>(mode.refresh_rate) : 0.0f;
}

int PlatformDisplay_OfWindow(const PlatformWindow* window) {
    if (window == nullptr || window->sdlWindow == nullptr) return -1;
    const int display = SDL_GetWindowDisplayIndex(window->sdlWindow);
    return display >= 0 ? display : -1;
}

bool PlatformDisplay_DesktopSize(const PlatformWindow* window, int* width, int* height) {
    const int display = PlatformDisplay_OfWindow(window);
    SDL_Rect bounds{};
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        return false;
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

void PlatformMouse_GetDesktopPosition(int* x, int* y) {
    SDL_GetGlobalMouseState(x, y);
}

void PlatformMouse_SetDesktopPosition(int x, int y) {
    SDL_WarpMouseGlobal(x, y);
}
