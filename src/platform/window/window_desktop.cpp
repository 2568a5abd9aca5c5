// The desktop around the main window: its displays, and the pointer shapes.
#include "platform/window/window_sdl.h"

namespace {

// One per PlatformCursor, in its order; the shapes SDL lacks (up arrow, help) fall back to the arrow.
constexpr SDL_SystemCursor kSystemCursors[] = {
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,
    SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,
};
// Bounds the index in PlatformWindow_SetCursor. A new PlatformCursor value needs an entry at the
// same place in the table, or it is ignored there or shows the wrong shape.
constexpr int kCursorCount = static_cast<int>(sizeof kSystemCursors / sizeof kSystemCursors[0]);

// Filled on first use of each shape.
SDL_Cursor* g_cursors[kCursorCount] = {};

} // namespace

void PlatformWindow_SetCursor(PlatformCursor cursor) {
    const int index = static_cast<int>(cursor);
    if (index < 0 || index >= kCursorCount || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // Hiding leaves the current shape alone. The table's entry for None is never used, but keeps
    // the later ones in step.
    if (cursor == PlatformCursor::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // If SDL cannot make the shape, the previous one stays and the next call tries again.
    if (g_cursors[index] == nullptr) g_cursors[index] = SDL_CreateSystemCursor(kSystemCursors[index]);
    if (g_cursors[index] != nullptr) SDL_SetCursor(g_cursors[index]);
    SDL_ShowCursor(SDL_ENABLE);
}

int PlatformDisplay_Count() {
    std::string error;
    // The reason for a failure is dropped; callers see just 0 displays.
    if (!PlatformWindow_StartVideo(&error)) return 0;
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

bool PlatformDisplay_GetBounds(int index, PlatformRect* bounds) {
    // Right and bottom lie one past the last pixel: a 1280x1024 display at (1920, 0) gives 1920,
    // 0, 3200, 1024.
    SDL_Rect rect{};
    if (index < 0 || index >= PlatformDisplay_Count() || SDL_GetDisplayBounds(index, &rect) != 0)
        return false;
    *bounds = PlatformRect{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
    return true;
}
