/*
 * Opens and closes the main window and fills g_Window to match. Creation picks a size from the
 * game, the header flags and the primary display, opens the window hidden, then reads back what
 * the platform really gave. Message handling, caption, pointer and full screen follow, since they
 * need the handle. Destruction goes the other way, and a null handle is how the rest of the code
 * knows there is no window.
 */
#include "runner/window/window_create.h"

#include "base/console/console.h"
#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"
#include "loader/game_options.h"
#include "loader/general_header.h"
#include "platform/window/window.h"
#include "runner/state/runner_options.h"
#include "runner/state/window_state.h"
#include "runner/window/message_pump.h"
#include "runner/window/window_commands.h"
#include "runner/window/window_proc.h"
#include "runtime/state/loaded_game.h"

#include <string>

// Works in two steps, the second on the result of the first. With keepAspect, 3200 x 3200 for a
// screen of 1600 x 800 and no frame first becomes 1600 x 1600 and then 800 x 800. A size that
// already fits is left alone; nothing is enlarged.
void Window_FitToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight,
                        int32_t frameHeight, bool keepAspect) {
    if (*width > screenWidth) {
        if (keepAspect) {
            const float ratio = static_cast<float>(screenWidth) / static_cast<float>(*width);
            *height = static_cast<int32_t>(static_cast<float>(*height) * ratio);
        }
        *width = screenWidth;
    }
    const int32_t room = screenHeight - frameHeight;
    if (room < *height) {
        if (keepAspect) {
            const float ratio = static_cast<float>(room) / static_cast<float>(*height);
            *width = static_cast<int32_t>(static_cast<float>(*width) * ratio);
        }
        *height = room;
    }
}

void Window_CreateMain(int32_t width, int32_t height) {
    WindowState& window = g_Window;
    const uint32_t flags = g_GeneralHeader.windowFlags;
    const bool wallpaper = g_RunnerOptions.wallpaper;
    Window_EnumerateMonitors();

    int32_t originX = 0, originY = 0;
    // Without a display the screen counts as the game's own size, so the fit changes nothing and
    // the window is placed at (0, 0).
    int32_t screenWidth = width, screenHeight = height;
    if (window.monitorCount > 0) {
        const WindowMonitor& primary = window.monitors[window.primaryMonitor];
        originX = primary.left;
        originY = primary.top;
        screenWidth = primary.right - primary.left;
        screenHeight = primary.bottom - primary.top;
        if (wallpaper) {
            width = screenWidth;
            height = screenHeight;
            window.gameWidth = width;
            window.gameHeight = height;
        }
    }
    // The frame is the window manager's, unknown until the window exists: the fit leaves no room for it.
    const bool borderless = (flags & WINDOW_FLAG_BORDERLESS) != 0 || wallpaper;
    Window_FitToScreen(&width, &height, screenWidth, screenHeight, 0, (flags & WINDOW_FLAG_KEEP_ASPECT) != 0);
    // Keeps the fitted size as the windowed one before the switch to full screen below can change
    // the window.
    if ((flags & WINDOW_FLAG_FULLSCREEN) != 0 || wallpaper) {
        window.windowedWidth = width;
        window.windowedHeight = height;
    }
    LoaderConsole().Output("AdjustWindowRectEx\n");
    PlatformWindowPlacement placement;
    placement.positioned = true;
    // Half of the spare space on either side, from the display's own origin: a width of 1280 on a
    // 1920 wide display at 0 gives x = 320.
    placement.x = originX + (screenWidth - width) / 2;
    placement.y = originY + (screenHeight - height) / 2;
    placement.borderless = borderless;
    // Wallpaper mode makes the window borderless, so it also overrules the resizable flag.
    placement.resizable = (flags & WINDOW_FLAG_RESIZABLE) != 0 && !borderless;
    // Shown with the first frame presented (the splash, else the first frame of the game).
    placement.hidden = true;
    LoaderConsole().Output("RegisterClassEx\n");
    LoaderConsole().Output("CreateWindowEx\n");
    std::string error;
    window.handle = PlatformWindow_Open("", width, height, &error, placement);
    // The function returns nothing, so a caller learns of the failure from the null handle. The
    // fields set below keep their earlier values.
    if (window.handle == nullptr) {
        ReleaseConsole().Output("Failed to create mainwindow\n%s\n", error.c_str());
        return;
    }
    window.destroyed = false;
    // Read back instead of reusing width and height, because the window system may grant another
    // size. The game and outer sizes below build on this one.
    PlatformWindow_GetClientSize(window.handle, &window.clientWidth, &window.clientHeight);
    // The header's size, not the fitted one: Window_Default goes back to it.
    window.baseWidth = static_cast<int32_t>(g_GeneralHeader.width);
    window.baseHeight = static_cast<int32_t>(g_GeneralHeader.height);
    window.gameWidth = window.clientWidth;
    window.gameHeight = window.clientHeight;
    int top = 0, left = 0, bottom = 0, right = 0;
    PlatformWindow_GetFrame(window.handle, &top, &left, &bottom, &right);
    window.windowWidth = window.clientWidth + left + right;
    window.windowHeight = window.clientHeight + top + bottom;
    window.focus = PlatformWindow_HasFocus(window.handle);
    // Attached after the size and focus fields are filled, so Window_Proc does not start out with
    // stale ones.
    Runner_SetMainWindow(window.handle, Window_Proc);

    const char* caption = g_LoadedGame.displayName;
    // An empty display name counts as missing. Should the game name be null too, Window_SetCaption
    // turns it into an empty caption.
    if (caption == nullptr || *caption == '\0') caption = g_LoadedGame.gameName;
    Window_SetCaption(caption);
    const bool showCursor =
        (flags & WINDOW_FLAG_SHOW_CURSOR) != 0 && (g_Options.bits & OPTION_SHOW_CURSOR) != 0;
    // The stored 0 and -1 are the cursor values for arrow and none. Window_SetCursor would not do
    // here: it skips the platform call when the option is off, and the pointer has to be hidden
    // then.
    window.cursor = showCursor ? 0 : -1;
    PlatformWindow_SetCursor(showCursor ? PlatformCursor::Arrow : PlatformCursor::None);
    if ((flags & WINDOW_FLAG_FULLSCREEN) != 0 || wallpaper) {
        // Wallpaper mode alone also gets here but leaves fullscreen false. The switch is made at
        // once, without the countdown that Window_SetFullscreen starts.
        window.fullscreen = (flags & WINDOW_FLAG_FULLSCREEN) != 0;
        if (window.fullscreen) PlatformWindow_SetFullScreen(window.handle, true);
        window.lastSizeFullscreen = window.fullscreen;
    }
}

void Window_Destroy() {
    WindowState& window = g_Window;
    // Done before the handle test, so a caption stored while no window existed is released too.
    // Clearing the pointer stops a later Window_SetCaption from freeing it again.
    MemoryManager_Free(window.caption);
    window.caption = nullptr;
    if (window.handle == nullptr) return;
    // Unregistered before closing, so the registration does not outlive the window it names.
    Runner_SetMainWindow(nullptr, nullptr);
    PlatformWindow_Close(window.handle);
    window.handle = nullptr;
    window.destroyed = true;
}

void Window_BringToFront() {
    if (g_Window.handle != nullptr) PlatformWindow_BringToFront(g_Window.handle);
}
