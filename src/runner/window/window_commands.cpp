/*
 * Carries out window requests from the game: move, size, full screen, caption, pointer shape and
 * frame flags. Each request works on the shared g_Window state and passes what it accepts to the
 * platform layer, while size and full-screen changes go through the graphics code as well. Moves
 * pass one common gate, and size and full-screen requests share a countdown and must not undo each
 * other's. Display rectangles are read afresh for centring and for bringing a stray window back,
 * so neither relies on an older list.
 */
#include "runner/window/window_commands.h"

#include "base/memory/memory_manager.h"
#include "gfx/display/device_frame.h"
#include "loader/game_options.h"
#include "platform/window/window.h"
#include "runner/state/runner_options.h"
#include "runner/state/window_state.h"
#include "runner/window/runner_graphics.h"
#include "runtime/values/compiled_code.h"

#include <cstdint>
#include <limits>

namespace {

// Start value of changeCountdown, shared by size and full-screen requests.
constexpr int32_t kChangeFrames = 10;

// Gate for Window_Center and Window_SetPosition. Window_EnsureOnMonitor passes through it too,
// because it moves the window with Window_SetPosition.
bool CanMove() {
    return g_Window.handle != nullptr && !g_Window.fullscreen && !g_RunnerOptions.wallpaper;
}

// The pointer shape a cursor value selects; false for a value that selects none.
bool CursorShape(int32_t value, PlatformCursor* shape) {
    switch (value) {
    case 0:
    case -2:
        *shape = PlatformCursor::Arrow;
        return true;
    case -1:
    case -5:
        *shape = PlatformCursor::None;
        return true;
    case -3:
        *shape = PlatformCursor::Cross;
        return true;
    case -4:
        *shape = PlatformCursor::IBeam;
        return true;
    case -6:
        *shape = PlatformCursor::SizeNESW;
        return true;
    case -7:
        *shape = PlatformCursor::SizeNS;
        return true;
    case -8:
        *shape = PlatformCursor::SizeNWSE;
        return true;
    case -9:
        *shape = PlatformCursor::SizeWE;
        return true;
    case -10:
        *shape = PlatformCursor::UpArrow;
        return true;
    case -11:
        *shape = PlatformCursor::Wait;
        return true;
    case -12:
    case -21:
        *shape = PlatformCursor::Hand;
        return true;
    case -19:
        *shape = PlatformCursor::AppStarting;
        return true;
    case -22:
        *shape = PlatformCursor::SizeAll;
        return true;
    default:
        // Both ends belong to the range, so -13 and -18 select the "no" shape. The gap at -20 and
        // positive values fall through to false, and *shape is then left unwritten.
        if (value <= -13 && value >= -18) {
            *shape = PlatformCursor::No;
            return true;
        }
        return false;
    }
}

// The distance between the closest points of two rectangles (0 when they touch or overlap).
int64_t Distance(const WindowMonitor& a, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t dx = right < a.left ? a.left - right : (left > a.right ? left - a.right : 0);
    const int64_t dy = bottom < a.top ? a.top - bottom : (top > a.bottom ? top - a.bottom : 0);
    // The result is the square of the distance, which is enough for comparing: gaps of 30 and 40
    // give 2500, not 50. The 64-bit type leaves room for squares that int32 could not hold.
    return dx * dx + dy * dy;
}

} // namespace

void Window_EnumerateMonitors() {
    WindowState& window = g_Window;
    window.monitorCount = 0;
    window.primaryMonitor = 0;
    const int count = PlatformDisplay_Count();
    // Displays beyond WINDOW_MONITOR_MAX are dropped, since monitors has no room for them.
    for (int i = 0; i < count && window.monitorCount < WINDOW_MONITOR_MAX; ++i) {
        PlatformRect bounds{};
        // A display whose bounds cannot be read takes no slot, so an index into monitors can be
        // lower than the platform's index for the same display.
        if (!PlatformDisplay_GetBounds(i, &bounds)) continue;
        window.monitors[window.monitorCount++] =
            WindowMonitor{bounds.left, bounds.top, bounds.right, bounds.bottom};
    }
}

void Window_Center() {
    WindowState& window = g_Window;
    if (!CanMove()) return;
    // Displays come and go while the game runs: the list of now.
    Window_EnumerateMonitors();
    // With no display there is no rectangle to centre in, and monitors[primaryMonitor] would be a
    // stale entry.
    if (window.monitorCount == 0) return;
    const WindowMonitor& display = window.monitors[window.primaryMonitor];
    int top = 0, left = 0, bottom = 0, right = 0;
    PlatformWindow_GetFrame(window.handle, &top, &left, &bottom, &right);
    int width = 0, height = 0;
    PlatformWindow_GetClientSize(window.handle, &width, &height);
    const int32_t outerWidth = width + left + right;
    const int32_t outerHeight = height + top + bottom;
    // The outer window is centred, then the left border is added because the platform call
    // positions the client area. On a display from 0 to 1920, a client width of 800 with borders
    // of 8 gives an outer width of 816, (1920 - 816) / 2 = 552, and x = 560.
    const int32_t x = display.left + (display.right - display.left - outerWidth) / 2 + left;
    const int32_t y = display.top + (display.bottom - display.top - outerHeight) / 2 + top;
    PlatformWindow_SetClientPosition(window.handle, x, y);
}

void Window_SetPosition(int32_t x, int32_t y) {
    if (!CanMove()) return;
    PlatformWindow_SetClientPosition(g_Window.handle, x, y);
}

void Window_SetSize(int32_t width, int32_t height) {
    WindowState& window = g_Window;
    if (width < 1 || height < 1) return;
    // Recorded ahead of the checks below, so the request is kept even when there is no window yet
    // or it is full screen.
    window.requestedWidth = width;
    window.requestedHeight = height;
    if (window.handle == nullptr) return;
    int currentWidth = 0, currentHeight = 0;
    PlatformWindow_GetClientSize(window.handle, &currentWidth, &currentHeight);
    // Compared with the window's real client size, not with the previous request, so repeating the
    // present size starts no countdown.
    if (currentWidth == width && currentHeight == height) return;
    if (window.fullscreen) return;
    // A countdown of 0 or 5 becomes 10. One of 1 is about to run out and stays, and one above 10
    // is not shortened.
    if (window.changeCountdown <= kChangeFrames && window.changeCountdown != 1)
        window.changeCountdown = kChangeFrames;
    window.changed = true;
    // The size has to be pending before applyPendingSize, which takes no size of its own.
    GR_D3D_SetPendingWindowSize(width, height);
    Runner_Graphics().applyPendingSize();
}

void Window_SetFullscreen(bool on) {
    WindowState& window = g_Window;
    if (window.fullscreen == on) return;
    // Read before the switch is requested, while the back buffer still has its windowed size.
    // Leaving full screen does not overwrite the saved values.
    if (on) Runner_Graphics().backBufferSize(&window.savedWidth, &window.savedHeight);
    window.fullscreen = on;
    GR_D3D_SetFullScreen(on);
    // Set without the test that Window_SetSize makes: even a countdown of 1 or one above 10 starts
    // again at 10.
    window.changeCountdown = kChangeFrames;
}

void Window_SetCaption(const char* caption) {
    WindowState& window = g_Window;
    // The copy first: a refused one (raised, or answered with null) leaves the caption as it was.
    char* copy = VM_StrDup(caption != nullptr ? caption : "");
    if (copy == nullptr) return;
    // Freed only once the copy exists, so a caller may pass g_Window.caption itself.
    MemoryManager_Free(window.caption);
    window.caption = copy;
    // Without a window the caption is still stored; only the platform call is left out.
    if (window.handle != nullptr)
        PlatformWindow_SetCaption(window.handle, window.caption ? window.caption : "");
}

void Window_SetCursor(int32_t value) {
    g_Window.cursor = value;
    PlatformCursor shape;
    // The shape is uninitialised until CursorShape returns true, so that test must come before its
    // use. The value stored above stays even when the pointer is not changed.
    if (!CursorShape(value, &shape) || (g_Options.bits & OPTION_SHOW_CURSOR) == 0) return;
    PlatformWindow_SetCursor(shape);
}

void Window_SetVisible(bool visible) {
    if (g_Window.handle != nullptr) PlatformWindow_SetVisible(g_Window.handle, visible);
}

void Window_SetShowBorder(bool show) {
    if (g_Window.handle != nullptr) PlatformWindow_SetBordered(g_Window.handle, show);
}

void Window_SetStayOnTop(bool onTop) {
    if (g_Window.handle != nullptr) PlatformWindow_SetAlwaysOnTop(g_Window.handle, onTop);
}

void Window_SetSizeable(bool sizeable) {
    if (g_Window.handle != nullptr) PlatformWindow_SetResizable(g_Window.handle, sizeable);
}

void Window_Default() {
    // Size first, because Window_Center reads the client size back from the window and would
    // otherwise place it by the old one.
    Window_SetSize(g_Window.baseWidth, g_Window.baseHeight);
    Window_Center();
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    // Without the focus test the game could pull the pointer away while the user works in another
    // window.
    if (g_Window.handle == nullptr || !PlatformWindow_HasFocus(g_Window.handle)) return;
    PlatformWindow_WarpMouse(g_Window.handle, x, y);
}

void Window_EnsureOnMonitor() {
    WindowState& window = g_Window;
    if (window.handle == nullptr) return;
    Window_EnumerateMonitors();
    if (window.monitorCount == 0) return;
    int32_t left = 0, top = 0;
    PlatformWindow_GetClientPosition(window.handle, &left, &top);
    // The size comes from the recorded client size in g_Window, whereas the position was just read
    // from the platform.
    const int32_t width = window.clientWidth, height = window.clientHeight;
    const int32_t right = left + width, bottom = top + height;
    int nearest = 0;
    int64_t nearestDistance = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < window.monitorCount; ++i) {
        const WindowMonitor& monitor = window.monitors[i];
        // Strict comparisons: a window that only touches a display's edge shows nothing there and
        // counts as off it. One overlapping pixel is enough to leave the window where it is.
        if (right > monitor.left && left < monitor.right && bottom > monitor.top && top < monitor.bottom)
            return;
        const int64_t distance = Distance(monitor, left, top, right, bottom);
        // On a tie the earlier display wins, which favours the primary one at index 0.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
        }
    }
    const WindowMonitor& monitor = window.monitors[nearest];
    int32_t x = left, y = top;
    // Each axis is corrected by itself, and one that already overlaps the display keeps its
    // coordinate. A window 800 wide at left = 2000, beside a display from 0 to 1920, gets x = 1920
    // - 800 = 1120.
    if (right <= monitor.left)
        x = monitor.left;
    else if (left >= monitor.right)
        x = monitor.right - width;
    if (bottom <= monitor.top)
        y = monitor.top;
    else if (top >= monitor.bottom)
        y = monitor.bottom - height;
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set here as well, since Window_SetSize returns before setting it when the client size
    // already matches.
    window.changed = true;
}

int32_t Display_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>* numbers) {
    numbers->clear();
    const int count = PlatformDisplay_Count();
    int32_t displays = 0;
    // Asks the platform directly, so neither the g_Window list nor its WINDOW_MONITOR_MAX limit
    // applies.
    for (int i = 0; i < count; ++i) {
        PlatformRect bounds{};
        if (!PlatformDisplay_GetBounds(i, &bounds)) continue;
        const bool overlaps = x2 > bounds.left && x1 < bounds.right && y2 > bounds.top && y1 < bounds.bottom;
        if (overlaps) {
            // The overlap is the larger of the left and top edges and the smaller of the right and
            // bottom ones. For (100, 100)-(2000, 500) on a 1920 x 1080 display at the origin that
            // is 100, 100, 1920, 500.
            numbers->push_back(x1 > bounds.left ? x1 : bounds.left);
            numbers->push_back(y1 > bounds.top ? y1 : bounds.top);
            numbers->push_back(x2 < bounds.right ? x2 : bounds.right);
            numbers->push_back(y2 < bounds.bottom ? y2 : bounds.bottom);
        } else {
            // Zeros keep the stride at eight numbers for each display, so a reader can step
            // through the list by index.
            numbers->insert(numbers->end(), 4, 0.0);
        }
        numbers->push_back(bounds.left);
        numbers->push_back(bounds.top);
        numbers->push_back(bounds.right);
        numbers->push_back(bounds.bottom);
        ++displays;
    }
    return displays;
}
