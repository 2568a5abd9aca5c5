/*
 * Holds the one window record and hands out copies of its fields.
 */
#include "runner/state/window_state.h"

WindowState g_Window;

void Window_InitModule() {
    // Only the view mapping starts afresh here; the handle, sizes, caption and colour keep their
    // values.
    for (ViewMouseRecord& record : g_Window.views)
        record = ViewMouseRecord{};
    g_Window.usedViewCount = 0;
    g_Window.portScaleX = g_Window.portScaleY = 1;
}

bool Window_GetFullscreen() {
    return g_Window.fullscreen;
}

int32_t Window_GetClientWidth() {
    return g_Window.clientWidth;
}

int32_t Window_GetClientHeight() {
    return g_Window.clientHeight;
}

uint32_t Window_GetColour() {
    return g_Window.colour;
}

int32_t Window_GetGameWidth() {
    return g_Window.gameWidth;
}

int32_t Window_GetGameHeight() {
    return g_Window.gameHeight;
}
